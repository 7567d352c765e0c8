#pragma once
// The drawing kit of the settings window: focus rings, buttons, labels,
// check boxes, the twelve vector icons and the icon buttons of the
// advertising lines editor, drawn on the portable canvas with the
// renderer's three formats (body 400/13, semibold 600/13, heading 600/15).

#include <cstdint>
#include <string_view>

#include "core/settings_window/control_layout.h"
#include "core/settings_window/settings_window_host.h"
#include "ui/canvas.h"
#include "ui/theme_palette.h"

namespace zlv::settingswin {

enum class VectorIcon : std::int32_t {
    Bold = 0,
    Italic = 1,
    DoubleHeight = 2,
    Underline = 3,
    AlignLeft = 4,
    AlignCenter = 5,
    AlignRight = 6,
    MoveUp = 7,
    MoveDown = 8,
    Delete = 9,
    AddLine = 10,
    Back = 11,
};

namespace SettingsPainter {

void drawFocusRing(ui::Canvas& canvas, const RectF& rect, const ui::ThemePalette& palette);
void drawButton(ui::Canvas& canvas, const ControlLayout& button, const ui::ThemePalette& palette, bool forcePrimary);
void drawLabel(ui::Canvas& canvas, float left, float width, float top, float bottom, std::u16string_view text,
               const ui::ThemePalette& palette);
void drawCheckBox(ui::Canvas& canvas, const ControlLayout& box, const ui::ThemePalette& palette);
// Nothing for a number outside 0..11.
void drawVectorIcon(ui::Canvas& canvas, std::int32_t icon, const RectF& rect, ui::Color colour);
void drawIconToolButton(ui::Canvas& canvas, const ControlLayout& button, std::int32_t icon,
                        const ui::ThemePalette& palette);
void drawIconTextButton(ui::Canvas& canvas, const ControlLayout& button, std::int32_t icon,
                        const ui::ThemePalette& palette);

}  // namespace SettingsPainter

// Measures as the settings window lays out: the body format at 13 DIP
// through a canvas's measurer, wrapped heights at least 14.
class CanvasSettingsTextMeasurer : public SettingsTextMeasurer {
public:
    explicit CanvasSettingsTextMeasurer(const ui::TextMeasurer& measurer) : measurer_(measurer) {}
    float textWidth(std::u16string_view text) const override;
    float semiboldTextWidth(std::u16string_view text) const override;
    float wrappedTextHeight(std::u16string_view text, float width) const override;

private:
    const ui::TextMeasurer& measurer_;
};

// The exchange log block of the Testing page: a title and the last six
// entries, oldest first; 72 DIP of room for the empty state.
struct ExchangeLogBlockLayout {
    RectF block;
    RectF title;
    std::vector<RectF> entries;  // for the last min(6, n) entries, oldest first
};
ExchangeLogBlockLayout layoutExchangeLogBlock(const SettingsTextMeasurer& measurer, std::u16string_view title,
                                              const std::vector<std::u16string>& entryTexts, float left, float top,
                                              float right);

// "Planned — not available yet" (556) for a connection type other than
// serial (0) and TCP (1), else empty.
std::u16string connectionTypeNotice(std::int32_t connectionType, std::string_view language);

namespace pagepaint {

// A text in its rectangle, only when both are not empty.
void text(ui::Canvas& canvas, std::u16string_view text, const ui::TextFormat& format, const RectF& rect,
          ui::Color colour, const ui::TextStyle& style);

}  // namespace pagepaint

}  // namespace zlv::settingswin
