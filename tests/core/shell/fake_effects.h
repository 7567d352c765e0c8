#pragma once
// ShellEffects for tests: answers message boxes from a script, records
// everything else and runs workers at once on the calling thread.

#include <deque>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/shell/shell_effects.h"
#include "core/shell/tray_icon.h"

namespace zlv::shell::test {

// The notification area: succeeds unless told to fail; remembers the icon.
class FakeTrayShell : public TrayShell {
public:
    bool failAdd = false;
    bool failModify = false;
    bool failVersion = false;
    std::uint32_t failError = 0x80004005u;
    std::set<std::int32_t> missingGroups;  // groups whose icon does not load
    std::vector<std::string> calls;        // "add", "modify", "version", "remove"
    bool present = false;                  // the shell holds the icon
    std::int32_t shownIcon = 0;
    std::u16string shownTip;

    std::int32_t loadIcon(std::int32_t group) override {
        if (!missingGroups.count(group)) return group;
        return missingGroups.count(kIconApplication) ? 0 : kIconApplication;
    }
    bool add(const TrayIcon& icon) override {
        calls.push_back("add");
        if (failAdd || present) return fail();
        present = true;
        return show(icon);
    }
    bool modify(const TrayIcon& icon) override {
        calls.push_back("modify");
        if (failModify || !present) return fail();
        return show(icon);
    }
    bool setVersion4(const TrayIcon&) override {
        calls.push_back("version");
        return failVersion ? fail() : ok();
    }
    bool remove(const TrayIcon&) override {
        calls.push_back("remove");
        present = false;
        return ok();
    }
    std::uint32_t lastError() const override { return error_; }

private:
    bool show(const TrayIcon& icon) {
        shownIcon = icon.icon;
        shownTip = icon.tip;
        return ok();
    }
    bool ok() {
        error_ = 0;
        return true;
    }
    bool fail() {
        error_ = failError;
        return false;
    }
    std::uint32_t error_ = 0;
};

// The Run value in memory.
class FakeAutostart : public platform::IWindowsAutostartAdapter {
public:
    explicit FakeAutostart(std::vector<std::string>& journal, std::u16string& value)
        : journal_(journal), value_(value) {}
    bool isEnabled() override { return !value_.empty(); }
    bool enable(std::u16string_view command, std::string& error) override {
        error.clear();
        journal_.push_back("enable");
        value_ = std::u16string(command);
        return true;
    }
    bool disable(std::string& error) override {
        error.clear();
        journal_.push_back("disable");
        value_.clear();
        return true;
    }

private:
    std::vector<std::string>& journal_;
    std::u16string& value_;
};

class FakeEffects : public ShellEffects {
public:
    std::deque<std::int32_t> answers;  // next box results; 2 when empty
    std::vector<ui::MessageBoxSpec> boxes;
    std::vector<std::u16string> notices;
    std::vector<std::string> logLines;
    int invalidations = 0;
    int relayouts = 0;
    bool visible = true;
    bool windowPresent = true;
    bool minimised = false;
    bool enabled = true;
    int destroyCalls = 0;
    std::map<ShellTimer, int> runningTimers;     // timer -> starts minus stops
    FakeTrayShell* tray = nullptr;               // none: no notification area
    std::map<std::u16string, bool> personalize;  // missing values read as light
    bool backdropResult = true;
    std::vector<bool> frameThemes;  // the dark flag of each call
    // Settings writes: failWrite refuses with writeError; each write is kept.
    bool failWrite = false;
    std::string writeError = "failed to open config for writing: x";
    std::vector<core::AppSettings> writtenSettings;
    std::vector<std::string> autostartCalls;  // "enable" or "disable"
    std::u16string runValue;                  // the Run value the fake adapter keeps
    std::u16string exePath = u"C:\\Program Files\\Zelvane\\Zelvane.exe";
    std::filesystem::path folder;  // programFolder(); empty by default
    core::FixedClock fixedClock;
    EstimatingTextMeasurer estimating;

    // Runs while the next box is up (as a tray command the box's message
    // loop dispatches), once.
    std::function<void()> whileNextBoxIsUp;
    std::int32_t showMessageBox(const ui::MessageBoxSpec& spec) override {
        boxes.push_back(spec);
        if (auto during = std::exchange(whileNextBoxIsUp, nullptr)) during();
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
    void startTimer(ShellTimer t, std::chrono::milliseconds) override { runningTimers[t] = 1; }
    void stopTimer(ShellTimer t) override { runningTimers[t] = 0; }
    bool isWindowVisible() const override { return visible; }
    void showWindow() override { visible = true; }
    void hideToTray() override { visible = false; }
    bool failWorkers = false;  // runWorker reports that no thread could start
    // Workers wait in `deferred` until runDeferredWorkers, as a thread
    // whose result has not been posted yet.
    bool deferWorkers = false;
    std::vector<std::pair<std::function<void()>, std::function<void()>>> deferred;
    bool runWorker(std::function<void()> work, std::function<void()> done) override {
        if (failWorkers) return false;
        if (deferWorkers) {
            deferred.emplace_back(std::move(work), std::move(done));
            return true;
        }
        work();
        done();
        return true;
    }
    // Runs the workers waiting now (not those their completions start).
    void runDeferredWorkers() {
        auto now = std::move(deferred);
        deferred.clear();
        for (auto& [work, done] : now) {
            work();
            done();
        }
    }
    std::vector<app::BridgeEvent> postedEvents;
    void postBridgeEvent(const app::BridgeEvent& e) override { postedEvents.push_back(e); }
    const core::Clock& clock() const override { return fixedClock; }
    const TextMeasurer& measurer() const override { return estimating; }
    void log(std::string_view line) override {
        std::lock_guard<std::mutex> g(logMutex);
        logLines.emplace_back(line);
    }
    void postLogLine(std::string line) override { log(line); }

    bool windowExists() const override { return windowPresent; }
    bool isWindowMinimised() const override { return minimised; }
    bool isWindowEnabled() const override { return enabled; }
    void minimiseWindow() override { minimised = true; }
    void restoreWindow() override {
        visible = true;
        minimised = false;
    }
    void destroyWindow() override { ++destroyCalls; }
    TrayShell* trayShell() override { return tray; }
    bool readPersonalizeFlag(std::u16string_view name) const override {
        const auto it = personalize.find(std::u16string(name));
        return it == personalize.end() ? true : it->second;
    }
    bool applyWindowFrameTheme(bool dark) override {
        frameThemes.push_back(dark);
        return backdropResult;
    }
    bool saveSettingsFile(const std::filesystem::path&, const core::AppSettings& s, std::string& error) override {
        if (failWrite) {
            error = writeError;
            return false;
        }
        writtenSettings.push_back(s);
        return true;
    }
    std::unique_ptr<platform::IWindowsAutostartAdapter> autostartAdapter() override {
        return std::make_unique<FakeAutostart>(autostartCalls, runValue);
    }
    std::u16string executablePath() const override { return exePath; }
    std::filesystem::path programFolder() const override { return folder; }

    // Lines that begin with the prefix.
    std::vector<std::string> linesStartingWith(std::string_view prefix) const {
        std::vector<std::string> out;
        for (const auto& l : logLines) {
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        }
        return out;
    }

    mutable std::mutex logMutex;

    std::vector<std::filesystem::path> openedFolders;
    void openFolder(const std::filesystem::path& path) override { openedFolders.push_back(path); }
};

}  // namespace zlv::shell::test
