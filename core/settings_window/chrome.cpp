/*
 * Computes the rectangles of the window's shared frame, decides what the Start/Stop button offers,
 * and paints both. The functions keep no state: the caller passes the layout, texts, button model
 * and interaction into paintChrome, which measures nothing itself. The status line therefore has
 * to be chosen and measured before computeChromeLayout runs, because its height moves the status
 * block. Text that wraps only at blanks can first go through breakRunsWiderThan, so that long
 * paths fit the column.
 */
#include "core/settings_window/chrome.h"

#include <algorithm>

#include "core/shell/main_window_texts.h"
#include "ui/text_catalog.h"

namespace zlv::settingswin {

SettingsChromeLayout computeChromeLayout(float w, float h, float statusTextHeight, float saveWidth, float cancelWidth) {
    SettingsChromeLayout c;
    c.sidebar = {0, 0, 184, h - 56};
    c.sidebarTitle = {0, 0, 184, 44};
    c.titleText = {10, 0, 174, 44};
    c.content = {196, 12, w - 12, h - 60};
    c.bottomBand = {0, h - 56, w, h};
    // Items are 34 high with a step of 40, so the first spans 54 to 88 and the fifth 214 to 248.
    for (std::size_t k = 0; k < c.navItem.size(); ++k) {
        const float top = 54.0f + 40.0f * static_cast<float>(k);
        c.navItem[k] = {10, top, 174, top + 34};
    }
    // Save is placed from the right edge and Cancel from Save's left edge, so a wider Save label
    // pushes Cancel left. With w = 800 and both 96 wide, Save spans 688 to 784 and Cancel 584 to
    // 680.
    const float save = std::max(96.0f, saveWidth), cancel = std::max(96.0f, cancelWidth);
    c.saveButton = {w - 16 - save, h - 42, w - 16, h - 14};
    c.cancelButton = {c.saveButton.left - 8 - cancel, h - 42, c.saveButton.left - 8, h - 14};

    // b is the lowest edge the block may use, e the separator, f and g the button row, l the
    // bottom of the text. For h = 600 they are 536, 455, 468, 496 and 530, which leaves 32 for the
    // text. For h = 360 the row shrinks to 273 to 296 and the text box has no height, since l
    // falls back to g + 2.
    const float b = h - 64;
    float e = std::max(260.0f, h - 145);
    float f = e + 13;
    float g = (f + 28 <= b) ? f + 28 : std::max(b, f);
    float l = (b < g + 2) ? g + 2 : std::min(b, g + 34);
    // A status line longer than the two lines the block leaves for it: the
    // box grows down to the bottom band's margin, then the whole block moves
    // up, no higher than 260 (the last navigation item ends at 248).
    if (statusTextHeight > l - (g + 2) && b > g + 2) {
        // With h = 600 and a text 60 high, lack is 498 + 60 - 536 = 22, so e, f and g move up by
        // 22 and the text spans 476 to 536. A negative lack means that growing downwards is
        // enough, and the clamp then leaves the block in place.
        const float lack = g + 2 + statusTextHeight - b;
        const float shift = std::clamp(lack, 0.0f, std::max(0.0f, e - 260.0f));
        e -= shift;
        f -= shift;
        g -= shift;
        l = std::min(b, g + 2 + statusTextHeight);
    }
    // Centres the 10 high dot on the button row, after any shift so that it follows the row.
    const float m = f + (g - f - 10) / 2;
    c.statusSeparator = {10, e, 174, e + 1};
    c.statusArea = {10, e, 174, std::max(l, g)};
    c.statusRow = {10, f, 174, g};
    c.statusDot = {10, m, 20, m + 10};
    c.startStopButton = {28, f, 174, g};
    c.statusText = {10, g + 2, 174, l};
    return c;
}

std::u16string breakRunsWiderThan(std::u16string_view text, float width,
                                  const std::function<float(std::u16string_view)>& measure) {
    std::u16string out;
    std::size_t start = 0;
    // The bound includes text.size() so that an empty last run, after a trailing blank or in an
    // empty text, still passes through substr legally; the next start then ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(u" \n", start);
        if (end == std::u16string_view::npos) end = text.size();
        std::u16string_view run = text.substr(start, end - start);
        // Each pass removes at least one unit, even when a single unit is wider than the line, so
        // the loop ends.
        while (run.size() > 1 && measure(run) > width) {
            std::size_t fits = 1;
            while (fits < run.size() && measure(run.substr(0, fits + 1)) <= width) ++fits;
            // The separator stays at the end of the upper line. If ten units of "C:\data\reports"
            // fit, the last backslash among them is at index 7, so the cut is 8 and "reports"
            // starts the next line. A separator at index 0 is ignored, as it would leave a line
            // holding nothing else.
            std::size_t cut = run.substr(0, fits).find_last_of(u"\\/._-");
            cut = cut == std::u16string_view::npos || cut == 0 ? fits : cut + 1;
            out.append(run.substr(0, cut));
            out += u'\n';
            run.remove_prefix(cut);
        }
        out.append(run);
        if (end < text.size()) out += text[end];
        start = end + 1;
    }
    return out;
}

// The order of the tests sets the priority. Armed processing can be stopped whatever else is true,
// and a start in progress disables the button even with unsaved changes. Unsaved changes come
// before the application status, so the button stays enabled then and the blocker text is not
// shown. Only a ready start leaves the status line empty.
StartStopButtonModel startStopButtonText(bool processingArmed, bool unsavedChanges, bool appStatusOk,
                                         std::string_view appStatusText, std::string_view language,
                                         bool processingStarting, std::string_view appStatusDetail) {
    StartStopButtonModel model;
    if (processingArmed) {
        model.isStop = true;
        model.enabled = true;
        model.label = ui::uiText(14, language);
        return model;
    }
    model.label = ui::uiText(12, language);
    if (processingStarting) {
        model.statusLine = ui::uiText(227, language);
    } else if (unsavedChanges) {
        model.enabled = true;
        model.saveFirst = true;
        model.statusLine = ui::uiText(264, language);
    } else if (appStatusOk) {
        model.enabled = true;
    } else {
        model.statusLine = shell::startBlockerText(appStatusText, language, appStatusDetail);
    }
    return model;
}

}  // namespace zlv::settingswin

#include "core/settings_window/control_ids.h"
#include "core/settings_window/painter.h"

namespace zlv::settingswin {

ChromeTexts chromeTexts(std::string_view language) {
    ChromeTexts t;
    for (std::size_t k = 0; k < t.navigation.size(); ++k) {
        // The catalogue ids have to stay consecutive and in page order: page 3 takes text 179.
        t.navigation[k] = ui::uiText(176 + static_cast<ui::UiTextId>(k), language);
    }
    t.cancel = ui::uiText(36, language);
    t.save = ui::uiText(35, language);
    return t;
}

namespace {

ControlLayout chromeButton(std::int32_t id, const RectF& rect, std::u16string label, bool enabled,
                           const ChromeInteraction& in) {
    ControlLayout b;
    b.id = id;
    b.rect = rect;
    b.label = std::move(label);
    b.enabled = enabled;
    b.hovered = in.hoveredControl == id;
    b.pressed = in.pressedControl == id;
    // Focus shows only while keyboard cues are on, whereas hover and press show regardless.
    b.focused = in.keyboardCues && in.focusedControl == id;
    return b;
}

}  // namespace

// Later calls paint over earlier ones, so each background comes before what lies on it; the bottom
// band in particular has to be filled before Cancel and Save.
void paintChrome(ui::Canvas& canvas, const SettingsChromeLayout& c, const ui::ThemePalette& p, const ChromeTexts& texts,
                 std::int32_t currentPage, bool saveEnabled, const ChromeInteraction& in,
                 const StartStopButtonModel& startStop) {
    canvas.clear(p.windowBackground);
    canvas.fillRect(c.sidebar, p.navigationBackground);
    canvas.fillRect(c.sidebarTitle, p.brand);
    canvas.drawText(u"Zelvane", ui::kBodySemiboldFormat, c.titleText, p.textOnBrand, ui::kLeadingCentred);
    canvas.fillRect({c.sidebar.right - 1, c.sidebar.top + 44, c.sidebar.right, c.sidebar.bottom - 8}, p.subtleFill);
    for (std::size_t k = 0; k < c.navItem.size(); ++k) {
        const RectF& item = c.navItem[k];
        const std::int32_t id = ctl::kNavFirst + static_cast<std::int32_t>(k);
        // currentPage is a zero-based index, while hover and focus carry control ids starting at
        // kNavFirst. The selected look wins over hover.
        const bool selected = static_cast<std::int32_t>(k) == currentPage;
        if (selected) {
            canvas.fillRoundedRect(item, 6, 6, p.navigationSelected);
            // Drawn after the rounded fill, so the straight bar covers its left corners.
            canvas.fillRect({item.left, item.top, item.left + 8, item.bottom}, p.brand);
        } else if (in.hoveredControl == id) {
            canvas.fillRoundedRect(item, 6, 6, p.controlHover);
        }
        canvas.drawText(texts.navigation[k], ui::kBodyFormat, {item.left + 16, item.top, item.right - 8, item.bottom},
                        selected ? p.focusRing : p.textSecondary, ui::kLeadingCentred);
        if (in.keyboardCues && in.focusedControl == id) SettingsPainter::drawFocusRing(canvas, item, p);
    }
    canvas.fillRect(c.statusSeparator, p.subtleFill);
    // Half the width as corner radius turns the square into a circle. The colour follows isStop,
    // so a disabled Start and an enabled one show the same muted dot.
    const float dotRadius = (c.statusDot.right - c.statusDot.left) / 2;
    canvas.fillRoundedRect(c.statusDot, dotRadius, dotRadius, startStop.isStop ? p.success : p.textMuted);
    SettingsPainter::drawButton(
        canvas, chromeButton(ctl::kStartStop, c.startStopButton, startStop.label, startStop.enabled, in), p, false);
    if (!startStop.statusLine.empty()) {
        // The layout made the box as tall as the line needs (within the
        // column); whatever still does not fit stays inside the status area.
        canvas.pushClip(c.statusArea);
        canvas.drawText(startStop.statusLine, ui::kBodyFormat, c.statusText, p.textMuted, ui::kLeadingTopWrapped);
        canvas.popClip();
    }
    canvas.fillRoundedRect(c.content, 8, 8, p.navigationBackground);
    canvas.strokeRoundedRect(c.content, 8, 8, p.border, 1.0f);
    canvas.fillRect(c.bottomBand, p.navigationBackground);
    canvas.fillRect({c.bottomBand.left + 12, c.bottomBand.top, c.bottomBand.right - 12, c.bottomBand.top + 1},
                    p.subtleFill);
    SettingsPainter::drawButton(canvas, chromeButton(ctl::kCancel, c.cancelButton, texts.cancel, true, in), p, false);
    ControlLayout save = chromeButton(ctl::kSave, c.saveButton, texts.save, saveEnabled, in);
    save.primary = true;
    SettingsPainter::drawButton(canvas, save, p, false);
}

}  // namespace zlv::settingswin
