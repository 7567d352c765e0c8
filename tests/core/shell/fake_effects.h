#pragma once
// ShellEffects for tests: answers message boxes from a script, records
// everything else and runs workers at once on the calling thread.

#include <deque>
#include <string>
#include <vector>

#include "core/shell/shell_effects.h"

namespace zlv::shell::test {

class FakeEffects : public ShellEffects {
public:
    std::deque<std::int32_t> answers;  // next box results; 2 when empty
    std::vector<ui::MessageBoxSpec> boxes;
    std::vector<std::u16string> notices;
    std::vector<std::string> logLines;
    std::vector<SettingsNotice> settingsNotices;
    int invalidations = 0;
    int relayouts = 0;
    int trayUpdates = 0;
    bool visible = true;
    core::FixedClock fixedClock;
    EstimatingTextMeasurer estimating;

    std::int32_t showMessageBox(const ui::MessageBoxSpec& spec) override {
        boxes.push_back(spec);
        if (answers.empty()) return ui::kMessageBoxCancel;
        const std::int32_t a = answers.front();
        answers.pop_front();
        return a;
    }
    void notify(std::u16string_view title, std::u16string_view text, bool) override {
        notices.push_back(std::u16string(title) + u"|" + std::u16string(text));
    }
    void invalidate() override { ++invalidations; }
    void relayout() override { ++relayouts; }
    void updateTray() override { ++trayUpdates; }
    void startTimer(ShellTimer, std::chrono::milliseconds) override {}
    void stopTimer(ShellTimer) override {}
    bool isWindowVisible() const override { return visible; }
    void showWindow() override { visible = true; }
    void hideToTray() override { visible = false; }
    void notifySettingsWindow(SettingsNotice n) override { settingsNotices.push_back(n); }
    void runWorker(std::function<void()> work, std::function<void()> done) override {
        work();
        done();
    }
    const core::Clock& clock() const override { return fixedClock; }
    const TextMeasurer& measurer() const override { return estimating; }
    void log(std::string_view line) override { logLines.emplace_back(line); }
    std::vector<std::filesystem::path> openedFolders;
    void openFolder(const std::filesystem::path& folder) override { openedFolders.push_back(folder); }
};

}  // namespace zlv::shell::test
