#pragma once
// The message box drawn by its host window as a card over the dimmed client
// area: its state, its geometry and how keys, clicks and the wheel act on
// it. The Win32 layer runs the nested loop, hides the child windows and
// paints; everything it decides comes from here.

#include <cstdint>
#include <string>
#include <vector>

#include "core/shell/main_window_layout.h"
#include "ui/message_box_spec.h"

namespace zlv::shell {

struct MessageOverlayState {
    bool active = false;
    std::u16string title;
    std::u16string text;
    std::vector<ui::MessageBoxButton> buttons;
    bool brandHeader = false;
    bool compact = false;
    std::int32_t focusIndex = 0;
    std::int32_t result = ui::kMessageBoxCancel;
    RectF clientRect;
    RectF cardRect;
    std::vector<RectF> buttonRects;
    float scrollOffset = 0;
    float maxScroll = 0;

    // The buttons as a spec, for the derived default and cancel ids.
    ui::MessageBoxSpec buttonSpec() const;
};

struct MessageOverlayLayout {
    RectF cardRect;
    RectF titleRect;
    RectF bodyRect;
    std::vector<RectF> buttonRects;
    float bodyHeight = 0;
    float maxScroll = 0;
};

// `oneButtonPerRow`: every button takes a row of its own, the card's full
// width (for a label too wide for the usual places).
MessageOverlayLayout layoutMessageOverlay(float width, float height, float textHeight, bool showTitle, bool brandHeader,
                                          std::int32_t buttonCount, bool compact, bool oneButtonPerRow = false);

// A spec ready to show: a box without buttons gets one "OK" (1, default
// and cancel). False when there is nothing to show (no title and no text).
bool prepareMessageBoxSpec(ui::MessageBoxSpec& spec);

// Makes the overlay show `spec` (moved from). False when the overlay is
// already active: boxes never nest, and the caller returns the box's
// dismiss result.
bool beginMessageOverlay(MessageOverlayState& state, ui::MessageBoxSpec&& spec);

enum class OverlayKey : std::int32_t { Tab, Space, Escape, Enter, C, Other };

// The outcome of one key for the host: whether to repaint and the text to
// put on the clipboard (empty: nothing).
struct OverlayKeyOutcome {
    bool invalidate = false;
    std::u16string clipboardText;
};

// Every key is swallowed while the overlay is active. Enter always chooses
// the default button, Space the focused one, Escape the cancel id; an id of
// 0 chosen by Enter or Escape keeps the box open. Ctrl+C copies the texts.
OverlayKeyOutcome overlayKeyDown(MessageOverlayState& state, OverlayKey key, bool shift, bool ctrl);

// A button release at a client point in DIPs (left and top inclusive, right
// and bottom exclusive); true when it chose a button.
bool overlayClick(MessageOverlayState& state, float x, float y);

// One wheel movement (120 per notch) scrolls the body by 32 per notch;
// true when the body can scroll (the host repaints).
bool overlayWheel(MessageOverlayState& state, std::int32_t wheelDelta);

// The Ctrl+C text: title, a blank line and the text; only the title when
// the text is empty or the same; only the text without a title.
std::u16string overlayClipboardText(const std::u16string& title, const std::u16string& text);

}  // namespace zlv::shell
