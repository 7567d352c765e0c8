#pragma once
// The advertising lines editor that covers the Receipt appearance page: its
// laid-out model (title, Back, hint, one row per line with its field,
// counter and ten icon buttons, Add line with the line counter, and the
// promotion preview), the layout and the painting.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/settings_window/control_layout.h"
#include "core/settings_window/receipt_preview.h"
#include "core/settings_window/settings_window_host.h"
#include "ui/canvas.h"
#include "ui/theme_palette.h"

namespace zlv::settingswin {

struct AdvertisingEditorContent;

struct AdvertisingEditorRow {
    std::int32_t lineIndex = 0;
    RectF rowRect;
    RectF numberRect;
    std::u16string numberText;
    ControlLayout textField;  // 108 + lineIndex
    RectF counterRect;
    std::u16string counter;
    bool counterOver = false;
    bool counterEmpty = false;
    std::array<ControlLayout, 10> buttons;  // 118 + 10 × lineIndex + kind

    bool operator==(const AdvertisingEditorRow&) const = default;
};

struct AdvertisingEditorModel {
    RectF contentRect;
    std::u16string title;
    std::u16string hint;
    std::u16string lineCountText;
    std::u16string maximumText;
    std::u16string previewTitle;
    std::u16string emptyPreviewText;
    std::array<std::u16string, 10> buttonLabels;
    RectF titleRect, hintRect;
    ControlLayout backButton;  // 106
    ControlLayout addButton;   // 107
    RectF lineCountRect;
    std::vector<AdvertisingEditorRow> rows;
    RectF listRect;
    float listContentHeight = 0, listScrollMax = 0, listScroll = 0;
    RectF previewRect;
    float previewContentHeight = 0, previewScrollMax = 0, previewScroll = 0;
    PromoPreviewModel promoPreview;

    bool operator==(const AdvertisingEditorModel&) const = default;
};

AdvertisingEditorModel layoutAdvertisingEditor(const RectF& content, const AdvertisingEditorContent& c,
                                               const SettingsTextMeasurer& measure);

struct EditorInteraction {
    std::int32_t hoveredControl = 0;
    std::int32_t focusedControl = 0;
    bool keyboardCues = false;
};
void paintAdvertisingEditor(ui::Canvas& canvas, const AdvertisingEditorModel& model, const ui::ThemePalette& palette,
                            const EditorInteraction& interaction);
void drawScrollThumb(ui::Canvas& canvas, const RectF& track, float contentHeight, float scroll,
                     const ui::ThemePalette& palette);
void drawPromoPreview(ui::Canvas& canvas, const AdvertisingEditorModel& model, const ui::ThemePalette& palette);
void drawButtonTooltip(ui::Canvas& canvas, std::u16string_view text, const RectF& anchor,
                       const AdvertisingEditorModel& model, const ui::ThemePalette& palette);

// The control of the editor under a point, or 0.
std::int32_t hitTestAdvertisingEditor(const AdvertisingEditorModel& model, float x, float y);

}  // namespace zlv::settingswin
