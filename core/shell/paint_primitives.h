#pragma once
// The main window's buttons, link buttons, icon buttons, caption band and
// centred counter numbers. They use fixed colours in both themes, but for
// the link buttons, drawn straight on the window's background.

#include <cstdint>
#include <string_view>

#include "core/shell/main_window_layout.h"
#include "ui/canvas.h"

namespace zlv::shell {

namespace fixed_colours {
inline constexpr ui::Color kAccentBlue = ui::Color::rgb(36, 71, 165);
inline constexpr ui::Color kLightBorder = ui::Color::rgb(227, 229, 234);  // also the disabled fill
inline constexpr ui::Color kWhite = ui::Color::rgb(255, 255, 255);
inline constexpr ui::Color kDarkText = ui::Color::rgb(20, 23, 28);
inline constexpr ui::Color kMutedText = ui::Color::rgb(91, 100, 112);
inline constexpr ui::Color kCaption = ui::Color::rgb(254, 114, 0);
inline constexpr ui::Color kCaptionPressed = ui::Color::rgb(224, 100, 0);
inline constexpr ui::Color kCaptionHovered = ui::Color::rgb(255, 135, 38);
// The dimming behind an overlay.
inline constexpr ui::Color kScrim{0.0f, 0.0f, 0.0f, 0.32f};
}  // namespace fixed_colours

enum class MainWindowIcon : std::int32_t { Settings = 0, Document = 1 };

void drawButton(ui::Canvas& canvas, const RectF& rect, std::u16string_view label, bool primary, bool enabled);
// A link button's label colours, from the theme: at rest and hovered (with
// its underline).
struct LinkColours {
    ui::Color text;
    ui::Color hovered;
};
void drawLinkButton(ui::Canvas& canvas, const RectF& rect, std::u16string_view label, bool hovered,
                    const LinkColours& colours);
void drawIconButton(ui::Canvas& canvas, const RectF& rect, MainWindowIcon icon, bool enabled);

// The caption band: clipped to `caption`, the minimise button in its
// pressed or hovered shade and the title to the left of it. Nothing at all
// when the caption rectangle is empty.
struct CaptionBandState {
    RectF caption;
    RectF minimiseButton;
    bool minimiseHovered = false;
    bool minimisePressed = false;
    std::u16string_view title;
};
void drawCaptionBar(ui::Canvas& canvas, float width, const CaptionBandState& state);

// A counter value centred in its rectangle, semibold 20 with tabular figures.
void drawCenteredNumber(ui::Canvas& canvas, std::u16string_view text, const RectF& rect, ui::Color colour);

}  // namespace zlv::shell
