/*
 * Lays out the application page from top to bottom and finds the control under a point. A running
 * y starts below the subtitle, shifted by the scroll offset, and moves down by each row's height
 * and gap. Rows take the next slot of a fixed id table as they are created, so the order of the
 * calls decides which id a row gets and must follow that table. Hit testing reads nothing but the
 * finished layout and the id of the open list.
 */
#include "core/settings_window/application_page.h"

#include <algorithm>

#include "core/settings_window/control_ids.h"
#include "core/settings_window/page_layout_basics.h"
#include "core/settings_window/settings_window_host.h"

namespace zlv::settingswin {
namespace {

// The page's controls in layout order hold consecutive ids: the language
// and theme lists, five switches, the notification delay, four switches.
constexpr std::array<std::int32_t, 13> kIds = [] {
    std::array<std::int32_t, 13> ids{};
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = ctl::kLanguageList + static_cast<std::int32_t>(i);
    return ids;
}();
// Stops the build if the ids are renumbered so that a row would get the wrong control.
static_assert(kIds[1] == ctl::kThemeList && kIds[2] == ctl::kFirstApplicationSwitch &&
              kIds[7] == ctl::kNotifyAfterField && kIds.back() == ctl::kLastApplicationSwitch);

}  // namespace

// Id 0 marks a slot that was never filled, so asking for 0 finds nothing.
const ControlLayout* ApplicationPageLayout::find(std::int32_t id) const {
    for (const ControlLayout& c : controls) {
        if (c.id == id && id != 0) return &c;
    }
    return nullptr;
}

// Casting the const away is sound because this overload runs on an object that is not const.
ControlLayout* ApplicationPageLayout::find(std::int32_t id) {
    return const_cast<ControlLayout*>(static_cast<const ApplicationPageLayout*>(this)->find(id));
}

ApplicationPageLayout layoutApplicationPage(const RectF& content, const ApplicationPageInputs& in,
                                            const SettingsTextMeasurer& measurer) {
    ApplicationPageLayout p;
    const float left = content.left + 16;
    const float right = content.right - 16;
    p.labelLeft = left;
    p.labelWidth = 124;
    p.controlLeft = left + 124 + 8;
    p.titleText = in.title;
    p.subtitleText = in.subtitle;
    p.languageLabel = in.languageLabel;
    p.themeLabel = in.themeLabel;
    p.notifyLabel = in.notifyLabel;
    p.startupNote = in.startupNote;
    p.titleRect = {left, content.top + 14, right, content.top + 38};
    p.subtitleRect = {left, content.top + 40, right,
                      content.top + 40 + std::max(18.0f, wrappedHeight(measurer, in.subtitle, right - left))};

    // Only what lies below the subtitle scrolls; the title and subtitle rects leave the offset
    // out.
    float y = p.subtitleRect.bottom + 8 - in.scroll;
    std::size_t slot = 0;
    // Fills the next slot at the current y but does not move y, so the caller has to. The returned
    // reference stays valid because the slots are a fixed array.
    const auto row = [&](ControlKind kind) -> ControlLayout& {
        ControlLayout& c = p.controls[slot];
        c = ControlLayout{};
        c.id = kIds[slot];
        c.kind = kind;
        c.rect = {p.controlLeft, y, right, y + 32};
        ++slot;
        return c;
    };

    // A check box row as tall as its caption's lines beside the box (18 + 8
    // DIP), at least one control's height; the next row 6 below it.
    const auto checkRow = [&](const std::u16string& caption) -> ControlLayout& {
        ControlLayout& c = row(ControlKind::CheckBox);
        c.label = caption;
        // The lower bound of 1 keeps the wrapping width positive when the page is very narrow. A
        // caption 50 high gives a row of 50, and the next row starts 56 below this one's top.
        const float h = std::max(32.0f, wrappedHeight(measurer, caption, std::max(1.0f, right - p.controlLeft - 26)));
        c.rect.bottom = y + h;
        y += h + 6;
        return c;
    };

    row(ControlKind::DropDown).valueText = in.languageValue;
    y += 38;
    row(ControlKind::DropDown).valueText = in.themeValue;
    y += 38;
    for (const ApplicationSwitchRow& s : in.trayStartup) checkRow(s.caption).checked = s.checked;

    {
        // The field takes 80 at the right edge, with a gap of 8 before it. The label may wrap to
        // several lines, and the field is centred on it: a label 52 high puts the field 10 below
        // the row's top.
        const float labelRight = right - 88;
        const float labelWidth = std::max(40.0f, labelRight - left);
        const float h = std::max(32.0f, wrappedHeight(measurer, in.notifyLabel, labelWidth));
        ControlLayout& field = p.controls[slot];
        field = ControlLayout{};
        field.id = kIds[slot++];
        field.kind = ControlKind::TextField;
        const float top = y + (h - 32) / 2;
        field.rect = {right - 80, top, right, top + 32};
        field.textRect = {right - 72, top + 4, right - 8, top + 28};
        field.valueText = in.notifyField.text;
        field.hintText = in.notifyNote;
        p.notifyLabelRect = {left, y, labelRight, y + h};
        y += h + 6;
        if (!in.notifyNote.empty()) {
            p.notifyNoteRect = {p.controlLeft, y, right,
                                y + wrappedHeight(measurer, in.notifyNote, right - p.controlLeft)};
            y = p.notifyNoteRect.bottom + 6;
        }
    }

    {
        // This has to come after the delay field, since it takes slot 8 and with it id 93.
        checkRow(in.errorNotifications.caption).checked = in.errorNotifications.checked;
        if (!in.startupNote.empty()) {
            p.startupNoteRect = {left, y, right, y + wrappedHeight(measurer, in.startupNote, right - left)};
            y = p.startupNoteRect.bottom + 6;
        }
    }

    for (std::size_t i = 0; i < in.logSwitches.size(); ++i) {
        const ApplicationSwitchRow& s = in.logSwitches[i];
        ControlLayout& c = checkRow(s.caption);
        c.checked = s.checked;
        c.enabled = true;
        c.hintText = s.note;
        // An empty note keeps its default rect and takes no space.
        if (!s.note.empty()) {
            p.switchNoteRects[i] = {left, y, right, y + wrappedHeight(measurer, s.note, right - left)};
            y = p.switchNoteRects[i].bottom + 6;
        }
    }

    // The offset was subtracted from y at the start, so adding it back gives a height that does
    // not depend on how far the page is scrolled.
    p.contentHeight = y + in.scroll - content.top + 12;
    return p;
}

std::int32_t hitTestApplicationPage(const ApplicationPageLayout& layout, std::int32_t openDropDown, float x, float y) {
    // Both boxes are tried whichever of the two lists is open.
    if (openDropDown == ctl::kLanguageList || openDropDown == ctl::kThemeList) {
        for (std::size_t i = 0; i < 2; ++i) {
            const ControlLayout& c = layout.controls[i];
            if (c.id != 0 && c.rect.contains(x, y)) return c.id;
        }
    }
    for (const ControlLayout& c : layout.controls) {
        if (c.id != 0 && c.rect.contains(x, y)) return c.id;
    }
    return 0;
}

}  // namespace zlv::settingswin
