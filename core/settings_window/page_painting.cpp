/*
 * Draws the connection page and the testing page from a const model, reading rectangles, texts and
 * field states as the layout pass left them, so that pass has to run first. The exception is the
 * receipt panel, where lines are measured and stacked while they are painted. Both pages push a
 * clip, draw their closed controls, paint an open drop-down list after everything else so that it
 * lies over its neighbours, and pop the clip again. Colours come from the palette held in the same
 * state, and a state value that needs changing for display is changed in a local copy.
 */
#include "core/settings_window/page_painting.h"

#include <algorithm>

#include "core/settings_window/connection_page_layout.h"
#include "core/settings_window/control_ids.h"
#include "core/settings_window/testing_console_page.h"
#include "core/settings_window/field_painter.h"
#include "core/settings_window/painter.h"
#include "core/shell/connection_test.h"

namespace zlv::settingswin::pagepaint {

namespace {

using ui::Color;
namespace SP = SettingsPainter;

// The result refers either into the state's map or to a function-local static empty list, so it
// stays valid after the return even for an id without an entry. A caller that wants to alter the
// texts has to copy the list first.
const std::vector<std::u16string>& itemsOf(const SettingsWindowState& s, std::int32_t id) {
    static const std::vector<std::u16string> none;
    const auto it = s.dropDownItems.find(id);
    return it == s.dropDownItems.end() ? none : it->second.items;
}

// An id without an entry gives -1, which is no valid item index, so a missing list and a list at
// its first item (0) stay distinct.
std::int32_t selectedOf(const SettingsWindowState& s, std::int32_t id) {
    const auto it = s.dropDownItems.find(id);
    return it == s.dropDownItems.end() ? -1 : it->second.selected;
}

// The device card's colour: an error after a failed contact, else the text colour.
Color cardColour(const SettingsWindowState& s) {
    // The result of an earlier check counts only once no check is running; during a new check the
    // card falls back to the plain text colour. The failure test comes first because the next line
    // relies on it.
    if (!s.checkRunning && s.checkedEndpoint.tested &&
        s.checkedEndpoint.status != shell::ConnectionTestStatus::Connected) {
        return s.palette.error;
    }
    // Reaching this line with a finished check means the status is Connected, so the warning
    // colour stands for a device that answered but has notFiscalized set.
    if (!s.checkRunning && s.checkedEndpoint.tested && s.checkedEndpoint.notFiscalized) return s.palette.warning;
    return s.palette.textPrimary;
}

}  // namespace

void paintConnectionPage(const SettingsWindowModel& model, ui::Canvas& c) {
    const SettingsWindowState& s = model.state;
    const SettingsTextMeasurer& m = model.measurer();
    const ConnectionPageLayout& pg = s.connectionPage;
    const ui::ThemePalette& p = s.palette;
    const RectF area = s.chrome.content;
    const float L = area.left, T = area.top, R = area.right, B = area.bottom;
    text(c, pg.titleText, ui::kHeadingFormat, {L + 16, T + 14, R - 16, T + 38}, p.textPrimary, ui::kLeadingCentred);
    text(c, pg.subtitleText, ui::kBodyFormat, {L + 16, T + 40, R - 16, T + 72}, p.textSecondary,
         ui::kLeadingTopWrapped);
    // The title and subtitle are drawn before the clip because they lie above its top edge: the
    // subtitle ends at T + 72 and the clip starts at T + 74. What follows is held 8 inside the
    // content area until popClip at the end, so an early return added in between would leave the
    // clip stack unbalanced.
    c.pushClip({L + 8, T + 74, R - 8, B - 8});
    SP::drawLabel(c, pg.labelX, 124, pg.connectionTypeBox.rect.top, pg.connectionTypeBox.rect.bottom,
                  pg.connectionTypeLabel, p);

    // The boxes of the serial and Bluetooth connections both pass through the loop below whatever
    // the current type is. Labels, buttons and address fields, in contrast, are chosen further
    // down by isSerial, isNetwork and isBluetooth.
    const ControlLayout* lists[] = {&pg.connectionTypeBox, &pg.comPortBox, &pg.baudRateBox, &pg.bluetoothDeviceBox,
                                    &pg.bluetoothBaudBox};
    const ControlLayout* openList = nullptr;
    auto paintList = [&](const ControlLayout& box) {
        // Items are copied because itemsOf returns the state's own list and the port names may be
        // shortened here for display; the state keeps the full names.
        std::vector<std::u16string> items = itemsOf(s, box.id);
        ControlLayout shown = box;
        if (box.id == ctl::kComPortList && pg.isSerial) {
            // The room for a port name is the box width less 40, with a floor of 8: a box 200 wide
            // leaves 160, while one 30 wide gives 8 instead of -10.
            const float width = std::max(box.rect.width() - 28 - 12, 8.0f);
            for (std::u16string& item : items) item = fitComPortLabel(item, width, model.measurer());
            // The closed box and its list items are fitted to the same width, so a long port name
            // is shortened alike in both places.
            shown.valueText = fitComPortLabel(box.valueText, width, model.measurer());
        }
        SP::drawDropDown(c, shown, items, selectedOf(s, box.id), s.dropDownHighlight, p, area, 32);
    };
    for (const ControlLayout* box : lists) {
        // An open list is kept for the end of the page, since anything painted after it would
        // cover its items. One pointer is enough: applyInteraction opens the box whose id equals
        // the single openDropDown value.
        if (box->listOpen) {
            openList = box;
            continue;
        }
        paintList(*box);
    }
    // At most one of these branches runs. When none of the three flags is set, the connection type
    // box, the two buttons, the status and the device card are still painted.
    if (pg.isSerial) {
        SP::drawLabel(c, pg.labelX, 124, pg.comPortBox.rect.top, pg.comPortBox.rect.bottom, pg.comPortLabel, p);
        SP::drawButton(c, pg.refreshComButton, p, false);
        SP::drawLabel(c, pg.labelX, 124, pg.baudRateBox.rect.top, pg.baudRateBox.rect.bottom, pg.baudRateLabel, p);
    } else if (pg.isNetwork) {
        SP::drawLabel(c, pg.labelX, 124, pg.hostField.rect.top, pg.hostField.rect.bottom, pg.hostLabel, p);
        // In octet mode the address is drawn as separate fields with dots between them, otherwise
        // as one host field. The label above is placed by hostField.rect in both modes, so the
        // layout has to fill that rectangle even when the octets are shown.
        if (pg.octetMode) {
            for (const ControlLayout& o : pg.octetFields) SP::drawTextInput(c, o, p, true, m);
            for (const RectF& d : pg.dotRects) {
                if (d.right > d.left) text(c, u".", ui::kBodySemiboldFormat, d, p.textPrimary, ui::kCentred);
            }
        } else {
            SP::drawTextInput(c, pg.hostField, p, true, m);
        }
        if (pg.colonRect.right > pg.colonRect.left)
            text(c, u":", ui::kBodySemiboldFormat, pg.colonRect, p.textPrimary, ui::kCentred);
        SP::drawTextInput(c, pg.portField, p, true, m);
    } else if (pg.isBluetooth) {
        SP::drawLabel(c, pg.labelX, 124, pg.bluetoothDeviceBox.rect.top, pg.bluetoothDeviceBox.rect.bottom,
                      pg.bluetoothDeviceLabel, p);
        SP::drawButton(c, pg.refreshBluetoothButton, p, false);
        SP::drawLabel(c, pg.labelX, 124, pg.bluetoothBaudBox.rect.top, pg.bluetoothBaudBox.rect.bottom,
                      pg.bluetoothBaudLabel, p);
    }
    SP::drawButton(c, pg.checkButton, p, false);
    SP::drawButton(c, pg.diagnosticsButton, p, false);
    text(c, pg.statusText, ui::kBodyFormat, pg.statusRect, p.textMuted, ui::kLeadingTopWrapped);
    // The card is copied because the state is const and its text colour depends on the last check.
    // The colour is worked out at each paint, so it needs no resetting when the check result
    // changes.
    ControlLayout card = pg.deviceCard;
    const Color colour = cardColour(s);
    card.hasTextColour = true;
    card.textColour = {colour.r, colour.g, colour.b, colour.a};
    SP::drawTextInput(c, card, p, true, m);
    // This comes after the status and the device card, which the list may overlap, and before
    // popClip, so the list is still cut at the edge of the page body.
    if (openList) paintList(*openList);
    c.popClip();
}

namespace {

// The caption takes a row 16 high starting 4 below the top, and the value gets the rest down to 4
// above the bottom. A card 44 high leaves the value 20, and one 24 high leaves it nothing, so a
// layout change has to keep cards well above that.
void infoCard(ui::Canvas& c, const RectF& r, std::u16string_view caption, std::u16string_view value,
              const ui::ThemePalette& p) {
    if (!r.counts()) return;
    c.fillRoundedRect(r, 6, 6, p.panelBackground);
    c.strokeRoundedRect(r, 6, 6, p.border, 1.0f);
    text(c, caption, ui::kBodyFormat, {r.left + 8, r.top + 4, r.right - 8, r.top + 20}, p.textMuted,
         ui::kLeadingCentred);
    text(c, value, ui::kBodySemiboldFormat, {r.left + 8, r.top + 20, r.right - 8, r.bottom - 4}, p.textPrimary,
         ui::kLeadingCentred);
}

// The label fills the space from the column's left edge to 8 before the field, so fields at
// different positions can share one label column. With the column at 20 and the field at 148 the
// label is 120 wide; with the field at 30 the floor of 8 replaces the computed 2.
void fieldWithLabel(ui::Canvas& c, const ControlLayout& f, float columnLeft, std::u16string_view label,
                    const ui::ThemePalette& p, const SettingsTextMeasurer& m) {
    SP::drawLabel(c, columnLeft, std::max(8.0f, f.rect.left - 8 - columnLeft), f.rect.top, f.rect.bottom, label, p);
    SP::drawTextInput(c, f, p, true, m);
}

// The test receipt: its lines, the totals and its state.
void paintTestReceipt(const SettingsWindowModel& model, ui::Canvas& c) {
    const SettingsWindowState& s = model.state;
    const TestingPageLayout& pg = s.testingPage;
    const app::ServiceConsoleView& v = s.consoleView;
    const ui::ThemePalette& p = s.palette;
    const RectF& box = pg.receiptBoxRect;
    if (box.counts()) {
        c.fillRoundedRect(box, 6, 6, p.panelBackground);
        c.strokeRoundedRect(box, 6, 6, p.border, 1.0f);
        const ui::ThemePalette& q = p;
        const app::ServiceConsoleReceiptPanel& rp = v.receiptPanel;
        const float x = box.left + 8, r = box.right - 8;
        // From here y is a running cursor: each part draws at y and then moves it down. With
        // box.top at 100 the title starts at 108, the rule lies at 128 and the next part starts at
        // 136. The cursor is not compared with box.bottom, so the height given to receiptBoxRect
        // has to cover the sum of these steps.
        float y = box.top + 8;
        text(c, rp.title, ui::kBodySemiboldFormat, {x, y, r, y + 16}, q.textPrimary, ui::kLeadingCentred);
        y += 20;
        c.fillRect({x, y, r, y + 1}, q.subtleFill);
        y += 8;
        // The unknown text wins when both flags are set. It reserves at least 32, the incomplete
        // text at least 16, and a longer wrapped text takes its measured height. The rows below
        // are painted in either case.
        if (rp.compositionUnknown || rp.compositionIncomplete) {
            const std::u16string& t = rp.compositionUnknown ? rp.compositionUnknownText : rp.compositionIncompleteText;
            const float h =
                std::max(rp.compositionUnknown ? 32.0f : 16.0f, model.measurer().wrappedTextHeight(t, r - x));
            text(c, t, ui::kBodyFormat, {x, y, r, y + h}, q.textMuted, ui::kLeadingTopWrapped);
            y += h + 8;
        }
        for (const app::ServiceConsoleLabels& line : rp.rows) {
            if (!line.title.empty()) {
                // A height above 14 means the title needs more than one line, so the style changes
                // to wrapping from the top; up to 14 it is centred on a single line. The same rule
                // holds for the extra lines below.
                const float h = receiptLineTitleHeight(line.title, r - x, model.measurer());
                text(c, line.title, ui::kBodyFormat, {x, y, r, y + h}, line.notSent ? q.textMuted : q.textPrimary,
                     h > 14 ? ui::kLeadingTopWrapped : ui::kLeadingCentred);
                y += h;
            }
            // These appear in the order detail, adjustment, status. An empty one takes no height,
            // so the following line moves up without leaving a gap.
            for (const std::u16string* extra : {&line.detail, &line.adjustmentText, &line.statusText}) {
                if (extra->empty()) continue;
                // A large total wraps inside the panel rather than being cut.
                const float h = receiptLineExtraHeight(*extra, r - x, model.measurer());
                text(c, *extra, ui::kBodyFormat, {x, y, r, y + h}, q.textMuted,
                     h > 14 ? ui::kLeadingTopWrapped : ui::kLeadingCentred);
                y += h;
            }
            y += 6;
        }
        c.fillRect({x, y, r, y + 1}, q.subtleFill);
        y += 6;
        // The lambda captures y by reference, so each call draws one row at the cursor and moves
        // it 16 down; the order of the calls is the order on screen. The label has a fixed column
        // of 90 and the value is aligned to the right edge of what remains.
        auto total = [&](std::u16string_view label, std::u16string_view value, Color colour) {
            text(c, label, ui::kBodyFormat, {x, y, x + 90, y + 14}, q.textSecondary, ui::kLeadingCentred);
            text(c, value, ui::kBodySemiboldFormat, {x + 90, y, r, y + 14}, colour, ui::kTrailingCentred);
            y += 16;
        };
        total(rp.totalLabel, rp.totalText, q.textPrimary);
        total(rp.paidLabel, rp.paidText, q.textPrimary);
        total(rp.dueLabel, rp.dueText, rp.dueNonZero ? q.warning : q.textPrimary);
        // The change row is left out while the change is zero, which moves the status line up by
        // 16. The amount due stays visible even at zero and merely loses its warning colour.
        if (rp.changeNonZero) total(rp.changeLabel, rp.changeText, q.textPrimary);
        if (!rp.statusText.empty()) {
            y += 4;
            // Cancelled is tested before closed, so a receipt with both flags set shows the
            // warning colour.
            const Color colour = rp.cancelled ? q.warning : rp.closed ? q.textSecondary : q.textPrimary;
            text(c, rp.statusLabel + u": " + rp.statusText, ui::kBodySemiboldFormat, {x, y, r, y + 16}, colour,
                 ui::kLeadingCentred);
        }
    }
}

// The exchange log, with the last check's result when the console has none of its own.
void paintExchangeLog(const SettingsWindowState& s, ui::Canvas& c) {
    const TestingPageLayout& pg = s.testingPage;
    const app::ServiceConsoleView& v = s.consoleView;
    const ui::ThemePalette& p = s.palette;
    if (pg.logBlockRect.counts()) {
        c.fillRoundedRect(pg.logBlockRect, 6, 6, p.panelBackground);
        c.strokeRoundedRect(pg.logBlockRect, 6, 6, p.border, 1.0f);
        text(c, v.exchangeLogLabel, ui::kBodySemiboldFormat, pg.logTitleRect, p.textSecondary, ui::kLeadingTopWrapped);
        // The newest rows are shown when there are more rows than rectangles: 10 rows and 6
        // rectangles start at row 4 and end at row 9. The comparison must precede the subtraction,
        // because these sizes are unsigned and 3 - 6 would wrap to a huge index. With fewer rows
        // than rectangles, the loop stops at the last row and the remaining rectangles stay blank.
        const std::size_t first =
            v.activityRows.size() > pg.logEntryRects.size() ? v.activityRows.size() - pg.logEntryRects.size() : 0;
        for (std::size_t i = 0; i < pg.logEntryRects.size() && first + i < v.activityRows.size(); ++i) {
            const app::ConsoleActivityRow& row = v.activityRows[first + i];
            const Color colour = row.kind == app::ConsoleActivityKind::Success   ? p.success
                                 : row.kind == app::ConsoleActivityKind::Failure ? p.error
                                                                                 : p.textMuted;
            text(c, row.text, ui::kBodyFormat, pg.logEntryRects[i], colour, ui::kLeadingTopWrapped);
        }
    }
}

}  // namespace

void paintTestingPage(const SettingsWindowModel& model, ui::Canvas& c) {
    const SettingsWindowState& s = model.state;
    const TestingPageLayout& pg = s.testingPage;
    const app::ServiceConsoleView& v = s.consoleView;
    const ui::ThemePalette& p = s.palette;
    const SettingsTextMeasurer& m = model.measurer();
    // The whole page, headings included, is clipped to contentRect, since its rectangles can lie
    // partly outside while it is scrolled. The matching popClip comes just before the scrollbar.
    c.pushClip(pg.contentRect);
    const RectF status{pg.statusRect.left + 8, pg.statusRect.top, pg.statusRect.right - 8, pg.statusRect.bottom};
    // An alert is told apart by its warning fill and semibold text and has no outline; the
    // ordinary status uses the same panel look as the cards.
    if (v.receiptStatusAlert) {
        c.fillRoundedRect(pg.statusRect, 6, 6, p.warningBackground);
        text(c, v.receiptStatusText, ui::kBodySemiboldFormat, status, p.warning, ui::kLeadingCentred);
    } else {
        c.fillRoundedRect(pg.statusRect, 6, 6, p.panelBackground);
        c.strokeRoundedRect(pg.statusRect, 6, 6, p.border, 1.0f);
        text(c, v.receiptStatusText, ui::kBodyFormat, status, p.textSecondary, ui::kLeadingCentred);
    }
    infoCard(c, pg.deviceCardRect, v.deviceLabel, v.deviceText, p);
    infoCard(c, pg.shiftCardRect, v.shiftLabel, v.shiftText, p);
    infoCard(c, pg.operatorCardRect, v.operatorLabel, v.operatorText, p);
    for (const ControlLayout* b : {&pg.checkButton, &pg.xReportButton, &pg.zReportButton})
        SP::drawButton(c, *b, p, false);
    // Each pair holds its own copy of the rectangle, and the braced list lives until the loop
    // ends, so the references r and t stay valid in the body. A new heading needs just one more
    // pair here.
    for (const auto& [r, t] :
         {std::pair{pg.saleHeadingRect, v.saleLabel}, std::pair{pg.adjustmentHeadingRect, v.itemAdjustmentLabel},
          std::pair{pg.textHeadingRect, v.textLabel}, std::pair{pg.correctionHeadingRect, v.receiptCorrectionLabel},
          std::pair{pg.paymentHeadingRect, v.paymentLabel}, std::pair{pg.receiptHeadingRect, v.receiptLabel},
          std::pair{pg.cashHeadingRect, v.cashOperationsLabel}}) {
        text(c, t, ui::kBodySemiboldFormat, r, p.textPrimary, ui::kLeadingCentred);
    }
    // One shared left edge for the labelled fields keeps their labels in line, although the fields
    // themselves may start at different positions.
    const float col = pg.formColumnRect.left;
    fieldWithLabel(c, pg.nameField, col, v.nameLabel, p, m);
    fieldWithLabel(c, pg.priceField, col, v.priceLabel, p, m);
    for (const auto& [r, t] :
         {std::pair{pg.quantityCaptionRect, v.quantityLabel}, std::pair{pg.departmentCaptionRect, v.departmentLabel},
          std::pair{pg.vatCaptionRect, v.vatLabel}, std::pair{pg.unitCaptionRect, v.unitLabel},
          std::pair{pg.adjustmentTypeCaptionRect, v.adjustmentTypeLabel},
          std::pair{pg.adjustmentValueCaptionRect, v.adjustmentValueLabel},
          std::pair{pg.adjustmentModeCaptionRect, v.adjustmentModeLabel},
          std::pair{pg.correctionTypeCaptionRect, v.correctionTypeLabel},
          std::pair{pg.correctionValueCaptionRect, v.correctionValueLabel},
          std::pair{pg.correctionModeCaptionRect, v.correctionModeLabel}}) {
        text(c, t, ui::kBodyFormat, r, p.textSecondary,
             ui::kLeadingCentredTrimmed);  // captions of half and third columns
    }
    SP::drawTextInput(c, pg.quantityField, p, true, m);
    SP::drawTextInput(c, pg.departmentField, p, true, m);
    const ControlLayout* lists[] = {
        &pg.vatBox,           &pg.unitBox, &pg.adjustmentTypeBox, &pg.adjustmentModeBox, &pg.correctionTypeBox,
        &pg.correctionModeBox};
    // First pass over the lists: closed boxes are drawn in their place with -1 as highlight,
    // because the highlighted row belongs to an open list. The open one is skipped here and drawn
    // by the second pass near the end.
    for (const ControlLayout* box : lists) {
        if (!box->listOpen)
            SP::drawDropDown(c, *box, itemsOf(s, box->id), selectedOf(s, box->id), -1, p, pg.contentRect, 28);
    }
    for (const ControlLayout* f : {&pg.adjustmentValueField, &pg.textField, &pg.correctionValueField}) {
        SP::drawTextInput(c, *f, p, true, m);
    }
    // The last argument forces the primary look whatever the button's own flag says; the cash
    // payment button gets the same. A disabled button still turns muted, since drawButton tests
    // enabled before it picks accent colours.
    SP::drawButton(c, pg.sellButton, p, true);
    SP::drawButton(c, pg.onReceiptButton, p, false);
    SP::drawButton(c, pg.applyButton, p, false);
    for (const auto& [r, t] :
         {std::pair{pg.sellHintRect, v.sellHint}, std::pair{pg.vatHintRect, v.vatHint},
          std::pair{pg.textHintRect, v.printTextHint}, std::pair{pg.correctionHintRect, v.correctionHint},
          std::pair{pg.paymentHintRect, v.paymentHint}, std::pair{pg.receiptHintRect, v.closeHint},
          std::pair{pg.cashHintRect, v.cashOperationHint}}) {
        text(c, t, ui::kBodyFormat, r, p.textMuted, ui::kLeadingTopWrapped);
    }
    fieldWithLabel(c, pg.paymentAmountField, col, v.paymentAmountLabel, p, m);
    SP::drawButton(c, pg.payCashButton, p, true);
    SP::drawButton(c, pg.payCardButton, p, false);
    SP::drawButton(c, pg.closeButton, p, false);
    SP::drawButton(c, pg.voidButton, p, false);
    fieldWithLabel(c, pg.cashAmountField, col, v.cashAmountLabel, p, m);
    SP::drawButton(c, pg.cashInButton, p, false);
    SP::drawButton(c, pg.cashOutButton, p, false);

    // The receipt and the log go before the open list, which may reach over them.
    paintTestReceipt(model, c);
    paintExchangeLog(s, c);
    // Second pass over the same array, now for the open list, with the state's highlight. It has
    // to stay the last drawing inside the clip.
    for (const ControlLayout* list : lists) {
        if (list->listOpen) {
            SP::drawDropDown(c, *list, itemsOf(s, list->id), selectedOf(s, list->id), s.dropDownHighlight, p,
                             pg.contentRect, 28);
        }
    }
    c.popClip();
    // The scrollbar is drawn after popClip so that contentRect does not cut it. The shared
    // indicator in paintSettingsWindow stays empty for this page, so there is no second bar.
    if (pg.scrollbarVisible) {
        c.fillRoundedRect(pg.scrollTrackRect, 3, 3, p.subtleFill);
        c.fillRoundedRect(pg.scrollThumbRect, 3, 3, p.textMuted);
    }
}

}  // namespace zlv::settingswin::pagepaint
