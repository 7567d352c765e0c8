/*
 * Stands in for the platform window behind the settings model, so tests need no real one. Its
 * public fields work in two directions: a test sets some beforehand, such as boxAnswers,
 * saveAnswer or workersFail, and reads others afterwards, such as boxes, timers or printed. Timers
 * are noted here but do not fire, and a worker and its completion both run inside runWorker.
 * destroyWindow and runWorker share the destroyed flag, which decides whether a completion still
 * runs.
 */
#pragma once
// A settings window host for tests: records what the model asks, answers
// boxes and dialogs from a script and runs workers at once.

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/settings_window/settings_window_host.h"

namespace zlv::settingswin::testing {

class FakeSettingsHost : public SettingsWindowHost {
public:
    float width = 700, height = 560, scale = 1.0f;
    std::int32_t invalidations = 0;
    std::map<SettingsTimer, std::chrono::milliseconds> timers;  // running timers
    // Keeps repeated starts in order, which the map above merges into one entry; stopTimer removes
    // nothing from here.
    std::vector<SettingsTimer> timerStarts;
    std::optional<std::chrono::milliseconds> blink = std::chrono::milliseconds(530);
    bool hasFocus = true;
    std::vector<ui::MessageBoxSpec> boxes;
    std::deque<std::int32_t> boxAnswers;  // empty: the box's default button
    std::u16string clipboard;
    std::optional<std::string> folderAnswer;
    std::optional<std::filesystem::path> saveAnswer;
    std::vector<std::u16string> printed;
    std::u16string title;
    std::vector<bool> frameThemes;  // the dark flags applied
    bool backdropAccepted = false;
    std::optional<std::uint32_t> appsLight;
    bool destroyed = false;
    core::FixedClock fixedClock;
    std::function<void()> onDestroy;  // the window procedure's WM_DESTROY

    void invalidate() override { ++invalidations; }
    float clientWidthDip() const override { return width; }
    float clientHeightDip() const override { return height; }
    float dpiScale() const override { return scale; }
    void startTimer(SettingsTimer t, std::chrono::milliseconds ms) override {
        // Starting a running timer again replaces its interval.
        timers[t] = ms;
        timerStarts.push_back(t);
    }
    void stopTimer(SettingsTimer t) override { timers.erase(t); }
    std::optional<std::chrono::milliseconds> caretBlinkTime() const override { return blink; }
    bool windowHasFocus() const override { return hasFocus; }
    void focusWindow() override {}
    void captureMouse() override {}
    void releaseMouse() override {}
    std::int32_t showMessageBox(const ui::MessageBoxSpec& spec) override {
        // Recorded before the answer is chosen, so boxes also holds those that fell back to the
        // default button. With answers {6, 7} the first box returns 6, the second 7 and a third
        // its default.
        boxes.push_back(spec);
        if (boxAnswers.empty()) return spec.defaultButtonId();
        const std::int32_t answer = boxAnswers.front();
        boxAnswers.pop_front();
        return answer;
    }
    void setClipboardText(std::u16string_view text) override { clipboard = std::u16string(text); }
    // An untouched clipboard reads as an empty text, not as nullopt.
    std::optional<std::u16string> clipboardText() override { return clipboard; }
    std::optional<std::string> browseForFolder(std::u16string_view, std::string_view) override { return folderAnswer; }
    std::u16string saveTitle;  // the title of the last save dialog
    std::optional<std::filesystem::path> chooseSaveFile(std::u16string_view t, std::u16string_view) override {
        saveTitle = std::u16string(t);
        return saveAnswer;
    }
    bool printText(std::u16string_view, std::u16string_view text) override {
        printed.emplace_back(text);
        return true;
    }
    void placeImeWindow(float, float) override {}
    void setWindowTitle(std::u16string_view t) override { title = std::u16string(t); }
    FrameThemeResult applyFrameTheme(bool dark) override {
        frameThemes.push_back(dark);
        return {true, true, backdropAccepted};
    }
    std::optional<std::uint32_t> appsUseLightTheme() const override { return appsLight; }
    void destroyWindow() override {
        // Set before the callback, so code reached from onDestroy already sees the window as gone.
        destroyed = true;
        if (onDestroy) onDestroy();
    }
    bool workersFail = false;
    // A false return means that neither function was called.
    bool runWorker(std::function<void()> work, std::function<void()> done) override {
        if (workersFail) return false;
        work();
        // The work may itself have led to destroyWindow; done is then dropped, but the result
        // stays true because the work did run.
        if (!destroyed) done();
        return true;
    }
    const core::Clock& clock() const override { return fixedClock; }

    bool timerRunning(SettingsTimer t) const { return timers.count(t) != 0; }
};

}  // namespace zlv::settingswin::testing
