// The Direct2D renderer and the message box host in a real window, under
// Wine in the Windows build.

#include <windows.h>

#include <commctrl.h>
#include <d2d1.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "app/win32/d2d_renderer.h"
#include "app/win32/message_box_host.h"
#include "core/shell/message_overlay_paint.h"
#include "ui/theme_palette.h"

namespace zlv::win32 {
namespace {

// A host window like the main window: paints the overlay last, gives the
// overlay its messages first, and runs `onPaint` after each paint.
struct HostWindow {
    HWND hwnd = nullptr;
    D2dWindowRenderer renderer;
    shell::MessageOverlayState overlay;
    std::function<void(HostWindow&)> afterPaint;
    std::function<void(HostWindow&)> onApp;

    static LRESULT CALLBACK proc(HWND h, UINT m, WPARAM w, LPARAM l) {
        auto* self = reinterpret_cast<HostWindow*>(::GetWindowLongPtrW(h, GWLP_USERDATA));
        if (self != nullptr) {
            if ((m == WM_KEYDOWN || m == WM_LBUTTONUP || m == WM_LBUTTONDOWN || m == WM_MOUSEMOVE) &&
                messageOverlayProc(h, m, w, l)) {
                return 0;
            }
            if (m == WM_PAINT) {
                PAINTSTRUCT ps;
                ::BeginPaint(h, &ps);
                if (self->renderer.beginDraw()) {
                    self->renderer.clear(ui::Color::rgb(245, 246, 248));
                    shell::paintMessageOverlay(self->renderer, ui::makeLightPalette(), self->overlay,
                                               self->renderer.width(), self->renderer.height());
                    self->renderer.endDraw();
                }
                ::EndPaint(h, &ps);
                if (self->afterPaint) self->afterPaint(*self);
                return 0;
            }
            if (m == WM_APP + 1 && self->onApp) {
                self->onApp(*self);
                return 0;
            }
        }
        return ::DefWindowProcW(h, m, w, l);
    }

    HostWindow() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &HostWindow::proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ZlvTestHost";
        ::RegisterClassW(&wc);
        hwnd = ::CreateWindowExW(0, L"ZlvTestHost", L"host", WS_POPUP | WS_VISIBLE, 50, 50, 480, 320, nullptr, nullptr,
                                 wc.hInstance, nullptr);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        renderer.init(hwnd);
        registerOverlayHost(hwnd, &renderer, &overlay);
    }
    ~HostWindow() {
        unregisterOverlayHost(hwnd);
        ::DestroyWindow(hwnd);
    }
    void key(WPARAM vk) const { ::PostMessageW(hwnd, WM_KEYDOWN, vk, 1); }
    void clickButton(std::size_t i) const {
        const auto& r = overlay.buttonRects.at(i);
        const float s = windowDpiScale(hwnd);
        ::PostMessageW(
            hwnd, WM_LBUTTONUP, 0,
            MAKELPARAM(static_cast<int>((r.left + r.right) / 2 * s), static_cast<int>((r.top + r.bottom) / 2 * s)));
    }
};

// One host for the tests that leave it as they found it: a window with a
// render target takes seconds to make under Wine.
HostWindow* g_shared = nullptr;
HostWindow& sharedHost() {
    if (g_shared == nullptr) g_shared = new HostWindow;  // lives until the process ends
    g_shared->afterPaint = nullptr;
    g_shared->onApp = nullptr;
    return *g_shared;
}

ui::MessageBoxSpec threeButtons() {
    return {
        u"Title", u"Which?", {{u"One", 101, true, false}, {u"Two", 102, false, false}, {u"Three", 103, false, true}}};
}

TEST(WindowDpiScale, NullWindowIsOne) { EXPECT_EQ(windowDpiScale(nullptr), 1.0f); }

TEST(D2dWindowRenderer, LostDeviceIsRecreatedAtTheNextPaint) {
    HostWindow w;
    D2dWindowRenderer& r = w.renderer;
    ASSERT_TRUE(r.hasTarget());
    EXPECT_EQ(r.targetsCreated(), 1);
    ASSERT_TRUE(r.beginDraw());
    r.clear(ui::Color::rgb(1, 2, 3));
    EXPECT_EQ(r.endDraw(), S_OK);

    ASSERT_TRUE(r.beginDraw());
    r.pushClip({0, 0, 10, 10});  // left pushed on purpose: endDraw pops it
    r.injectEndDrawResult(static_cast<HRESULT>(D2DERR_RECREATE_TARGET));
    EXPECT_EQ(r.endDraw(), static_cast<HRESULT>(D2DERR_RECREATE_TARGET));
    EXPECT_FALSE(r.hasTarget());
    EXPECT_EQ(r.endDraw(), E_FAIL);  // no target: nothing to end

    ASSERT_TRUE(r.beginDraw());
    EXPECT_EQ(r.targetsCreated(), 2);
    EXPECT_EQ(r.endDraw(), S_OK);
}

// A window that may stay hidden makes its target at the first paint, and
// again after it gave it up while out of sight.
TEST(D2dWindowRenderer, TargetWaitsForTheFirstPaint) {
    const HWND window = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 60, 60, 200, 100, nullptr, nullptr,
                                          ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    {
        D2dWindowRenderer r;
        ASSERT_TRUE(r.initFactories(window));
        EXPECT_TRUE(r.hasFactories());
        EXPECT_FALSE(r.hasTarget());
        EXPECT_EQ(r.targetsCreated(), 0);
        EXPECT_GT(r.textWidth(u"word", 13.0f, false), 10.0f);  // DirectWrite measures without a target
        for (int paint = 1; paint <= 2; ++paint) {
            ASSERT_TRUE(r.beginDraw()) << paint;
            r.clear(ui::Color::rgb(1, 2, 3));
            EXPECT_EQ(r.endDraw(), S_OK);
            EXPECT_EQ(r.targetsCreated(), paint);
            r.releaseGraphicsDevice();  // hidden
            EXPECT_FALSE(r.hasTarget());
            EXPECT_FALSE(r.hasFactories());
            EXPECT_TRUE(r.hasTextFactory());
            EXPECT_EQ(r.targetsDiscarded(), paint);
            EXPECT_GT(r.textWidth(u"word", 13.0f, false), 10.0f);
        }
        r.releaseGraphicsDevice();  // nothing left to give up
        EXPECT_EQ(r.targetsDiscarded(), 2);
    }
    ::DestroyWindow(window);
}

TEST(D2dWindowRenderer, MeasuresWithDirectWrite) {
    D2dWindowRenderer r;
    r.initFactories(nullptr);
    ASSERT_TRUE(r.hasFactories());
    EXPECT_EQ(r.wrappedTextHeight(u"", ui::kBodyFormat, 100, 0, ui::kLeadingTopWrapped), 0.0f);
    EXPECT_EQ(r.wrappedTextHeight(u"abc", ui::kBodyFormat, 0, 0, ui::kLeadingTopWrapped), 0.0f);
    const float one = r.wrappedTextHeight(u"word", ui::kBodyFormat, 300, 0, ui::kLeadingTopWrapped);
    const float many =
        r.wrappedTextHeight(u"word word word word word word", ui::kBodyFormat, 40, 0, ui::kLeadingTopWrapped);
    EXPECT_GT(one, 10.0f);
    EXPECT_GT(many, 3 * one);
    EXPECT_GT(r.textWidth(u"Входная папка", 13, true), r.textWidth(u"Входная", 13, true));
    EXPECT_GT(r.textWidth(u"abc", 13, true), r.textWidth(u"abc", 13, false) - 0.01f);
}

TEST(MessageBoxHost, KeysChooseButtons) {
    struct Case {
        std::vector<WPARAM> keys;
        std::int32_t expected;
    };
    const Case cases[] = {
        {{VK_RETURN}, 6},         {{VK_ESCAPE}, 7},
        {{VK_TAB, VK_SPACE}, 7},   // Tab moves the focus to No, Space takes it
        {{VK_TAB, VK_RETURN}, 6},  // Enter always takes the default
        {{'X', VK_SPACE}, 6},      // other keys are swallowed
    };
    HostWindow& w = sharedHost();
    for (const auto& c : cases) {
        for (WPARAM k : c.keys) w.key(k);
        EXPECT_EQ(askYesNo(w.hwnd, u"Question", u"Go on?", "en"), c.expected);
        EXPECT_EQ(lastMessageBoxPath(), MessageBoxPath::Overlay);
        EXPECT_FALSE(w.overlay.active);
    }
}

// A window that gave up its render target while hidden still shows the
// box as its overlay: the target is made again for it.
TEST(MessageBoxHost, OverlayAfterTheTargetWasGivenUp) {
    HostWindow& w = sharedHost();
    w.renderer.releaseGraphicsDevice();
    ASSERT_FALSE(w.renderer.hasTarget());
    w.key(VK_RETURN);
    EXPECT_EQ(askYesNo(w.hwnd, u"Question", u"Go on?", "en"), 6);
    EXPECT_EQ(lastMessageBoxPath(), MessageBoxPath::Overlay);
    EXPECT_TRUE(w.renderer.hasTarget());
}

TEST(MessageBoxHost, ClickOnAPaintedButton) {
    HostWindow& w = sharedHost();
    w.afterPaint = [](HostWindow& h) {
        if (h.overlay.active && h.overlay.buttonRects.size() == 3) h.clickButton(1);
    };
    EXPECT_EQ(showMessageBox(w.hwnd, threeButtons()), 102);
    // A click outside every button does not close the box.
    w.afterPaint = [](HostWindow& h) {
        if (!h.overlay.active) return;
        ::PostMessageW(h.hwnd, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
        h.key(VK_ESCAPE);
    };
    EXPECT_EQ(showMessageBox(w.hwnd, threeButtons()), 103);
}

TEST(MessageBoxHost, ASecondBoxWhileOneShowsReturnsItsDismissResult) {
    HostWindow& w = sharedHost();
    std::int32_t nested = -1;
    w.onApp = [&](HostWindow& h) {
        nested = askYesNo(h.hwnd, u"Again", u"Nested?", "en");
        h.key(VK_RETURN);
    };
    ::PostMessageW(w.hwnd, WM_APP + 1, 0, 0);
    EXPECT_EQ(showOkMessage(w.hwnd, u"First", u"Shown", "en"), 1);
    EXPECT_EQ(nested, 7);  // a Yes/No box's dismiss result
}

TEST(MessageBoxHost, QuitDuringTheNestedLoopIsPostedAgain) {
    HostWindow& w = sharedHost();
    ::PostQuitMessage(5);
    EXPECT_EQ(askYesNo(w.hwnd, u"Question", u"Go on?", "en"), 7);  // the cancel id
    MSG msg{};
    ASSERT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 5u);
    EXPECT_FALSE(w.overlay.active);
}

TEST(MessageBoxHost, EmptyBoxShowsNothing) {
    HostWindow& w = sharedHost();
    EXPECT_EQ(showMessageBox(w.hwnd, {u"", u"", {{u"No", 7, false, true}}}), 7);
    EXPECT_EQ(lastMessageBoxPath(), MessageBoxPath::None);
}

// Presses a button of the first system dialog of this process that shows.
class DialogPresser {
public:
    explicit DialogPresser(std::function<void(HWND)> press) {
        thread_ = std::thread([this, press] {
            for (int i = 0; i < 400 && !done_; ++i) {
                if (HWND d = findDialog()) {
                    ::Sleep(100);
                    press(d);
                    return;
                }
                ::Sleep(25);
            }
        });
    }
    ~DialogPresser() {
        done_ = true;
        thread_.join();
    }

private:
    static HWND findDialog() {
        struct S {
            HWND found = nullptr;
        } s;
        ::EnumWindows(
            [](HWND w, LPARAM p) -> BOOL {
                DWORD pid = 0;
                ::GetWindowThreadProcessId(w, &pid);
                wchar_t cls[32] = {};
                ::GetClassNameW(w, cls, 32);
                if (pid == ::GetCurrentProcessId() && std::wstring(cls) == L"#32770" && ::IsWindowVisible(w)) {
                    reinterpret_cast<S*>(p)->found = w;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&s));
        return s.found;
    }
    std::atomic<bool> done_{false};
    std::thread thread_;
};

TEST(MessageBoxHost, SystemPathWithoutAHost) {
    // Without an owner any registered host would take the box: none here.
    if (g_shared != nullptr) unregisterOverlayHost(g_shared->hwnd);
    {
        DialogPresser press([](HWND d) { ::PostMessageW(d, WM_COMMAND, IDNO, 0); });
        EXPECT_EQ(askYesNo(nullptr, u"Question", u"Go on?", "en"), 7);
        EXPECT_EQ(lastMessageBoxPath(), MessageBoxPath::SystemMessageBox);
    }
    {
        // Enter on the system box takes its default button, Yes.
        DialogPresser press([](HWND d) {
            HWND focus = ::GetDlgItem(d, IDYES);
            ::PostMessageW(focus ? focus : d, WM_KEYDOWN, VK_RETURN, 1);
            ::PostMessageW(focus ? focus : d, WM_KEYUP, VK_RETURN, static_cast<LPARAM>(0xC0000001));
        });
        EXPECT_EQ(askYesNo(nullptr, u"Question", u"Go on?", "en"), 6);
    }
    {
        DialogPresser press([](HWND d) { ::PostMessageW(d, WM_COMMAND, IDOK, 0); });
        EXPECT_EQ(showOkMessage(nullptr, u"", u"Notice", "en"), 1);
        EXPECT_EQ(lastMessageBoxPath(), MessageBoxPath::SystemMessageBox);
    }
    {
        // Yes and No in the other order, or three buttons: the task dialog.
        DialogPresser press([](HWND d) { ::SendMessageW(d, TDM_CLICK_BUTTON, 102, 0); });
        EXPECT_EQ(showMessageBox(nullptr, threeButtons()), 102);
        EXPECT_EQ(lastMessageBoxPath(), MessageBoxPath::TaskDialog);
    }
    if (g_shared != nullptr) registerOverlayHost(g_shared->hwnd, &g_shared->renderer, &g_shared->overlay);
}

TEST(MessageBoxHost, HostWithoutRenderTargetFallsBackToTheSystemBox) {
    HostWindow w;
    w.renderer.discardTarget();
    w.renderer.releaseDeviceResources();  // no factory: no target can be made
    DialogPresser press([](HWND d) { ::PostMessageW(d, WM_COMMAND, IDYES, 0); });
    EXPECT_EQ(askYesNo(w.hwnd, u"Question", u"Go on?", "en"), 6);
    EXPECT_EQ(lastMessageBoxPath(), MessageBoxPath::SystemMessageBox);
}

}  // namespace
}  // namespace zlv::win32
