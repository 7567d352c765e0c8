/*
 * Checks that payloads posted as raw pointers in window messages are freed when the settings
 * window goes away. The first test fills the thread's queue through two windows, drains it once
 * and looks at what is left. The others cover notifying with no window open and freeing a single
 * message by its id.
 */
#include "app/settings_gui/settings_messages.h"

#include <gtest/gtest.h>

#include "app/settings_gui/settings_window.h"

namespace zlv::settingsgui {
namespace {

int g_freed = 0;
constexpr UINT kTestPayloadMessage = WM_APP + 40;

HWND makeWindow() {
    // A message-only window is never shown, yet its posts still land in the creating thread's
    // queue.
    return CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                           nullptr);
}

TEST(SettingsMessages, ClosingDrainsEveryPendingPayloadOfTheThread) {
    registerSettingsPayloadMessage(kTestPayloadMessage, [](LPARAM p) {
        ++g_freed;
        delete reinterpret_cast<int*>(p);
    });
    HWND a = makeWindow();
    HWND b = makeWindow();
    ASSERT_TRUE(a && b);
    g_freed = 0;
    ASSERT_TRUE(PostMessageW(a, kTestPayloadMessage, 0, reinterpret_cast<LPARAM>(new int(1))));
    ASSERT_TRUE(PostMessageW(b, kTestPayloadMessage, 0, reinterpret_cast<LPARAM>(new int(2))));
    ASSERT_TRUE(PostMessageW(a, kMsgAppStatus, 1, reinterpret_cast<LPARAM>(new AppStatusMessage{"ok", ""})));
    // Fails the test if the drain calls the completion instead of just discarding it.
    auto* done = new std::function<void()>([] { FAIL() << "a late completion must not run"; });
    ASSERT_TRUE(PostMessageW(b, kMsgWorkerDone, 0, reinterpret_cast<LPARAM>(done)));
    ASSERT_TRUE(PostMessageW(a, kMsgBusy, 1, 0));
    ASSERT_TRUE(PostMessageW(a, WM_APP + 7, 0, 0));  // not ours: stays queued

    drainSettingsMessages();

    // One int per window; the status and completion payloads don't pass through this counter.
    EXPECT_EQ(g_freed, 2);
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_APP + 40, WM_APP + 50, PM_NOREMOVE));
    // Taking the message off also keeps it out of later tests on this thread.
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_APP + 7, WM_APP + 7, PM_REMOVE));
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST(SettingsMessages, NotifiersDoNothingWithoutAWindow) {
    ASSERT_EQ(settingsWindowHandle(), nullptr);
    notifySettingsWindowStatus(true, "ok", "");
    notifySettingsWindowFolderCheck(true, "ok", "");
    notifySettingsWindowBusy(true, false);
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_APP + 40, WM_APP + 50, PM_NOREMOVE));
}

TEST(SettingsMessages, FreeingAMessageOutsideTheTableIsRefused) {
    EXPECT_FALSE(freeSettingsPayload(WM_APP + 7, 0));
    EXPECT_TRUE(freeSettingsPayload(kMsgAppStatus, reinterpret_cast<LPARAM>(new AppStatusMessage{"a", "b"})));
}

}  // namespace
}  // namespace zlv::settingsgui
