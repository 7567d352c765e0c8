#pragma once
// Drawing the message box overlay over its host's client area (last in
// every paint of a host window). Stores the card and button rectangles of
// this paint in the state, which the clicks then hit-test.

#include "core/shell/message_overlay.h"
#include "ui/canvas.h"
#include "ui/text_measurer.h"
#include "ui/theme_palette.h"

namespace zlv::shell {

// The body style of a compact box: uniform 16 DIP lines and tab stops at
// max(0.48 × width, 160).
ui::TextStyle compactOverlayBodyStyle(float width);

// The client height in DIPs at which the active box shows its whole text
// without scrolling (0 when no box is shown); its host may grow to it.
float messageOverlayNeededHeight(const MessageOverlayState& state, const ui::TextMeasurer& measurer, float width);

// Draws the box; a body taller than the card scrolls with the wheel and
// shows a scroll bar in the card's right margin.
void paintMessageOverlay(ui::Canvas& canvas, const ui::ThemePalette& palette, MessageOverlayState& state, float width,
                         float height);

}  // namespace zlv::shell
