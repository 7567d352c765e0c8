/*
 * Turns the state of the testing console page into positioned controls and carries user input back
 * to the console model. layoutCheckPanel drives it: field texts and connection facts go into the
 * model, a view is built from the model, and layoutTestingPage places that view as one running
 * column with the receipt panel beside it. The finished layout is stored in the window state,
 * where hit tests and enabled checks read it. Edits travel the other way, from text fields and
 * drop-downs into the model, and have to arrive there before the next layoutCheckPanel, which
 * refreshes the lists from the model.
 */
#include "core/settings_window/testing_console_page.h"

#include <algorithm>
#include <utility>

#include "core/settings_window/connection_check.h"
#include "core/settings_window/control_ids.h"
#include "core/settings_window/diagnostics_report.h"
#include "core/settings_window/painter.h"
#include "core/util/text.h"
#include "ui/text_catalog.h"

namespace zlv::settingswin {

namespace {

// Places an empty field; its text and its enabled and focus flags come later, when markControl
// copies the TextInputState with the same id. The text is inset by 8 at the sides and 3 above and
// below, so a 28 high field has 22 for its text.
ControlLayout field(std::int32_t id, RectF r) {
    ControlLayout c;
    c.id = id;
    c.kind = ControlKind::TextField;
    c.rect = r;
    c.textRect = {r.left + 8, r.top + 3, r.right - 8, r.bottom - 3};
    c.isTextField = true;
    return c;
}

// Carries just the text of the closed box and the number of items. The items themselves reach the
// open list through s.dropDown(id), which layoutCheckPanel fills after the layout.
ControlLayout dropDown(std::int32_t id, RectF r, std::u16string value, bool enabled, std::size_t count) {
    ControlLayout c;
    c.id = id;
    c.kind = ControlKind::DropDown;
    c.rect = r;
    c.valueText = std::move(value);
    c.enabled = enabled;
    c.itemCount = static_cast<std::int32_t>(count);
    return c;
}

// Takes look, state and hint from the view's row, so the rule for when an action is possible stays
// in the view. layoutCheckPanel may still disable the button afterwards while the model is busy.
ControlLayout actionButton(std::int32_t id, const app::ServiceConsoleRow& row, RectF r) {
    ControlLayout c;
    c.id = id;
    c.kind = row.emphasized ? ControlKind::PrimaryRowButton : ControlKind::Button;
    c.rect = r;
    c.label = row.label;
    c.enabled = row.enabled;
    c.primary = row.selected;
    c.hintText = row.reason;
    return c;
}

// Leaves kind and enabled at the ControlLayout defaults; layoutCheckPanel sets the enabled flag of
// the check and report buttons once the layout is done.
ControlLayout plainButton(std::int32_t id, std::u16string label, RectF r) {
    ControlLayout c;
    c.id = id;
    c.rect = r;
    c.label = std::move(label);
    return c;
}

// A negative index, an index past the end and an empty list all give the fallback, so a box can be
// laid out before its list has items or a selection.
std::u16string itemOr(const std::vector<std::u16string>& items, std::int32_t index, std::u16string fallback) {
    if (index >= 0 && static_cast<std::size_t>(index) < items.size()) return items[static_cast<std::size_t>(index)];
    return fallback;
}

// Leaves 12 on each side of the label: a label 60 wide needs 84. The floor of 28 equals the button
// height, so a very short label does not give a button narrower than it is high.
float consoleButtonWidth(std::u16string_view label, const SettingsTextMeasurer& m) {
    return std::max(28.0f, m.semiboldTextWidth(label) + 24);
}

// Two action buttons on one row, or one under the other.
float buttonPair(ControlLayout& first, std::int32_t id1, const app::ServiceConsoleRow& r1, ControlLayout& second,
                 std::int32_t id2, const app::ServiceConsoleRow& r2, float a, float b, float y,
                 const SettingsTextMeasurer& m) {
    const float w1 = consoleButtonWidth(r1.label, m), w2 = consoleButtonWidth(r2.label, m);
    if (b - a >= w1 + 8 + w2) {
        // The spare width is split evenly, so both buttons grow by the same amount. With 300 to
        // fill and needs of 100 and 80, s is (300 - 100 - 8 - 80) / 2 = 56: the buttons become 156
        // and 136 wide, with 8 between them.
        const float s = (b - a - w1 - 8 - w2) / 2;
        first = actionButton(id1, r1, {a, y, a + w1 + s, y + 28});
        second = actionButton(id2, r2, {a + w1 + s + 8, y, b, y + 28});
        return y + 36;
    }
    // Stacked buttons take the full width each. The returned y lies 8 below the lower button, the
    // same gap as in the one-row case, so callers need not know which form was chosen.
    first = actionButton(id1, r1, {a, y, b, y + 28});
    second = actionButton(id2, r2, {a, y + 36, b, y + 64});
    return y + 72;
}

// A hint rectangle at y when the text is not empty; returns the next y.
float hint(RectF& rect, const std::u16string& text, float x0, float v, float y, float width, float after,
           const SettingsTextMeasurer& m) {
    // With no text the rectangle keeps its initial value and not even the gap is added, so
    // whatever follows moves up.
    if (text.empty()) return y;
    const float h = m.wrappedTextHeight(text, width);
    rect = {x0, y, v, y + h};
    return y + h + after;
}

// Copies the window's live interaction state into a freshly laid out control. Id 0 stands for "no
// control" in the state, so a control without an id must not match it; otherwise it would look
// hovered whenever nothing is.
void markControl(ControlLayout& c, const SettingsWindowState& s) {
    c.hovered = c.id != 0 && s.hoveredControl == c.id;
    c.pressed = c.id != 0 && s.pressedControl == c.id;
    c.focused = c.id != 0 && s.keyboardCues && s.focusedControl == c.id;
    if (c.kind == ControlKind::DropDown) c.listOpen = s.openDropDown == c.id;
    // This block comes last because it overrides the flags set above. A text field shows its focus
    // even without keyboard cues, and its enabled flag comes from its own edit state, not from the
    // layout.
    if (c.isTextField && s.textFields.has(c.id)) {
        c.editState = s.textFields.at(c.id);
        c.enabled = c.editState.enabled;
        c.focused = s.focusedControl == c.id;
        c.caretVisible = c.focused && s.caretVisible;
    }
}

// The pointers lead into p, so they are valid only while p stays where it is. The order is also
// the search order of the lookups below, where the first match wins. A control missing here gets
// no hover or focus marks and cannot be hit.
std::vector<ControlLayout*> pageControls(TestingPageLayout& p) {
    return {&p.nameField,
            &p.priceField,
            &p.quantityField,
            &p.departmentField,
            &p.vatBox,
            &p.unitBox,
            &p.textField,
            &p.correctionValueField,
            &p.adjustmentValueField,
            &p.correctionTypeBox,
            &p.correctionModeBox,
            &p.adjustmentTypeBox,
            &p.adjustmentModeBox,
            &p.sellButton,
            &p.applyButton,
            &p.onReceiptButton,
            &p.closeButton,
            &p.voidButton,
            &p.cashInButton,
            &p.cashOutButton,
            &p.payCashButton,
            &p.payCardButton,
            &p.checkButton,
            &p.xReportButton,
            &p.zReportButton,
            &p.cashAmountField,
            &p.paymentAmountField};
}

}  // namespace

bool testingPageControlEnabled(const TestingPageLayout& layout, std::int32_t id) {
    // The cast is needed because pageControls hands out mutable pointers; nothing is changed
    // through them here. An id that is not on the page counts as disabled.
    for (const ControlLayout* c : pageControls(const_cast<TestingPageLayout&>(layout))) {
        if (c->id == id) return c->enabled;
    }
    return false;
}

std::int32_t testingPageControlAt(const TestingPageLayout& layout, float x, float y) {
    TestingPageLayout& p = const_cast<TestingPageLayout&>(layout);
    // Controls scrolled out of the content area keep their rectangles above or below it, so this
    // check stops them from taking clicks meant for other parts of the window.
    if (!p.contentRect.contains(x, y)) return 0;
    for (ControlLayout* c : pageControls(p)) {
        // Action buttons are reported even when disabled, unlike the other controls. A returned id
        // therefore does not mean the control can act; testingPageControlEnabled answers that.
        const bool registerTest = isTestingActionControl(c->id);
        if ((c->enabled || registerTest) && c->rect.contains(x, y)) return c->id;
    }
    return 0;
}

// Membership depends on the numeric order of the ids. Renumbering, or adding an id inside either
// range, changes which controls are disabled while busy and which can be hit while disabled.
bool isTestingActionControl(std::int32_t id) {
    return (id >= ctl::kSellItem && id <= ctl::kOnReceipt) || (id >= ctl::kCloseReceipt && id <= ctl::kPayCard);
}
// An empty title measures 0 here, but receiptPanelHeight still reserves 14 for it, so each receipt
// row keeps room for a title line.
float receiptLineTitleHeight(std::u16string_view title, float width, const SettingsTextMeasurer& measurer) {
    if (title.empty()) return 0;
    return std::max(14.0f, measurer.wrappedTextHeight(title, width));
}

float receiptLineExtraHeight(std::u16string_view text, float width, const SettingsTextMeasurer& measurer) {
    if (text.empty()) return 0;
    const float wrapped = measurer.wrappedTextHeight(text, width);
    // Text that measures up to 14 is counted as a single line of 12; anything taller keeps its
    // measured height. So 14 gives 12, while two lines measuring 28 give 28.
    return wrapped > 14.0f ? wrapped : 12.0f;
}

// Relies on the field ids being numbered without strangers between the first and the last one.
bool isTestingSaleField(std::int32_t id) { return id >= ctl::kSaleNameField && id <= ctl::kAdjustmentValueField; }

// Passes one edited field to the model through its setter; ids without a case are ignored.
// buildTestingPageTexts covers the same nine fields in bulk, so a new field has to be added in
// both places.
void applyTestingSaleFieldText(app::ServiceConsoleModel& m, std::int32_t id, std::string_view t) {
    switch (id) {
        case ctl::kSaleNameField: m.setItemName(std::string(t)); break;
        case ctl::kSalePriceField: m.setItemPrice(std::string(t)); break;
        case ctl::kSaleQuantityField: m.setItemQuantity(std::string(t)); break;
        case ctl::kSaleDepartmentField: m.setDepartment(std::string(t)); break;
        case ctl::kReceiptTextField: m.setReceiptText(std::string(t)); break;
        case ctl::kCashAmountField: m.setCashAmountText(t); break;
        case ctl::kPaymentAmountField: m.setPaymentAmountText(std::string(t)); break;
        case ctl::kCorrectionValueField: m.setReceiptCorrectionText(t); break;
        case ctl::kAdjustmentValueField: m.setItemAdjustmentText(t); break;
        default: break;
    }
}

namespace {
void syncField(SettingsWindowState& s, std::int32_t id, const std::string& modelText) {
    TextInputState& f = s.textFields[id];
    // The model keeps UTF-8 and the field wide text, so they are compared as UTF-8. Equal texts
    // skip setText, which leaves the field's edit state alone.
    if (core::wideToUtf8(f.text) != modelText) f.setText(core::utf8ToWide(modelText));
}
}  // namespace

// Brings a payment amount changed in the model back into its field. This has to happen before the
// next layoutCheckPanel, which hands the field texts to the model again and would pass on the old
// amount.
void syncConsoleFieldA(SettingsWindowState& s) {
    syncField(s, ctl::kPaymentAmountField, s.consoleModel.paymentAmountText);
}
void syncConsoleFieldB(SettingsWindowState& s) {
    syncField(s, ctl::kCorrectionValueField, s.consoleModel.receiptCorrectionText);
}
void syncConsoleFieldC(SettingsWindowState& s) {
    syncField(s, ctl::kAdjustmentValueField, s.consoleModel.itemAdjustmentText);
}

app::ServiceConsoleInputs buildTestingPageTexts(const SettingsWindowState& s) {
    // Reads through at(), so an id without a field gives an empty string and the const state is
    // not changed.
    auto text = [&s](std::int32_t id) { return core::wideToUtf8(s.textFields.at(id).text); };
    app::ServiceConsoleInputs in;
    in.itemName = text(ctl::kSaleNameField);
    in.price = text(ctl::kSalePriceField);
    in.quantity = text(ctl::kSaleQuantityField);
    in.department = text(ctl::kSaleDepartmentField);
    in.receiptText = text(ctl::kReceiptTextField);
    in.cashAmount = text(ctl::kCashAmountField);
    in.paymentAmount = text(ctl::kPaymentAmountField);
    in.receiptCorrectionValue = text(ctl::kCorrectionValueField);
    in.itemAdjustmentValue = text(ctl::kAdjustmentValueField);
    return in;
}

// Copies the user's choice from the drop-down into the model. It has to run before the next
// layoutCheckPanel, which overwrites the list's selection with the model's index.
void applyConsoleDropDown(SettingsWindowState& s, std::int32_t id) {
    const std::int32_t selected = s.dropDown(id).selected;
    // A negative index means no selection and leaves the model as it was. The test must precede
    // the cast below, where -1 would turn into a huge unsigned number.
    if (selected < 0) return;
    app::ServiceConsoleModel& m = s.consoleModel;
    const auto index = static_cast<std::uint64_t>(selected);
    switch (id) {
        case ctl::kVatGroupList:
            // The list on screen may be older than the model's choices, so an index beyond the
            // current ones is dropped instead of stored.
            if (index < m.vatChoices.size()) m.selectedVatIndex = index;
            break;
        case ctl::kUnitList:
            if (index < m.unitNames.size()) m.selectedUnitIndex = index;
            break;
        case ctl::kCorrectionTypeList:
            m.receiptCorrectionKind =
                selected == 1 ? app::ReceiptCorrectionKind::Surcharge : app::ReceiptCorrectionKind::Discount;
            break;
        case ctl::kCorrectionModeList:
            m.receiptCorrectionValueType =
                selected == 1 ? app::AdjustmentValueType::Amount : app::AdjustmentValueType::Percent;
            break;
        case ctl::kAdjustmentTypeList:
            // This list starts with "none", so its indices are shifted against the receipt
            // correction list: 1 means discount here but surcharge there.
            m.itemAdjustmentKind = selected == 1   ? app::ItemAdjustmentKind::Discount
                                   : selected == 2 ? app::ItemAdjustmentKind::Surcharge
                                                   : app::ItemAdjustmentKind::None;
            break;
        case ctl::kAdjustmentModeList:
            m.itemAdjustmentValueType =
                selected == 1 ? app::AdjustmentValueType::Amount : app::AdjustmentValueType::Percent;
            break;
        default: break;
    }
}

void prependConsoleLogEntry(app::ServiceConsoleView& view, std::u16string text, app::ConsoleActivityKind kind) {
    // The row goes into the view only, not into the model. In the window's own view it lasts until
    // layoutCheckPanel builds the view anew.
    view.activityRows.insert(view.activityRows.begin(), app::ConsoleActivityRow{std::move(text), kind});
}

namespace {
void placeExchangeLog(TestingPageLayout& p, const app::ServiceConsoleView& view, float left, float top, float right,
                      const SettingsTextMeasurer& m) {
    std::vector<std::u16string> texts;
    // The block's height follows from these rows, so they must be complete before the layout;
    // layoutCheckPanel adds its placeholder row first for that reason.
    for (const app::ConsoleActivityRow& row : view.activityRows) texts.push_back(row.text);
    ExchangeLogBlockLayout block =
        settingswin::layoutExchangeLogBlock(m, view.exchangeLogLabel, texts, left, top, right);
    p.logBlockRect = block.block;
    p.logTitleRect = block.title;
    p.logEntryRects = std::move(block.entries);
}
// The status line, the three cards and the check and report buttons (in one
// row, or as many as fit); the top of what follows.
float placeTestingPageHead(TestingPageLayout& p, const app::ServiceConsoleView& v, float x0, float x1, float y,
                           const SettingsTextMeasurer& m) {
    const float W = x1 - x0;
    p.statusRect = {x0, y, x1, y + 28};
    y += 36;
    // Three equal cards with two gaps of 8. A width of 616 gives cards of 200 starting at 0, 208
    // and 416; the last one ends at x1 itself, so rounding cannot leave it short of the edge.
    const float c = (W - 16) / 3;
    p.deviceCardRect = {x0, y, x0 + c, y + 48};
    p.shiftCardRect = {x0 + c + 8, y, x0 + 2 * c + 8, y + 48};
    p.operatorCardRect = {x0 + 2 * c + 16, y, x1, y + 48};
    y += 56;

    const std::u16string& checkLabel = v.checkRegisterLabel;
    const float b33 = consoleButtonWidth(checkLabel, m), b38 = consoleButtonWidth(v.xReportLabel, m),
                b39 = consoleButtonWidth(v.zReportLabel, m);
    if (W >= b33 + 8 + b38 + 8 + b39) {
        // Each button gets its own need plus a third of the spare width. With W = 396 and needs of
        // 100, 80 and 80, k is 40 and the buttons are 140, 120 and 120 wide.
        const float k = (W - b33 - b38 - b39 - 16) / 3;
        p.checkButton = plainButton(ctl::kTestingCheck, checkLabel, {x0, y, x0 + b33 + k, y + 28});
        p.xReportButton =
            plainButton(ctl::kXReport, v.xReportLabel,
                        {p.checkButton.rect.right + 8, y, p.checkButton.rect.right + 8 + b38 + k, y + 28});
        p.zReportButton = plainButton(ctl::kZReport, v.zReportLabel, {p.xReportButton.rect.right + 8, y, x1, y + 28});
    } else {
        p.checkButton = plainButton(ctl::kTestingCheck, checkLabel, {x0, y, x1, y + 28});
        y += 36;
        // The check button already has a row of its own here; the two reports share the next row
        // if they fit and take one row each if not.
        if (W >= b38 + 8 + b39) {
            const float e = x0 + b38 + (W - b38 - b39 - 8) / 2;
            p.xReportButton = plainButton(ctl::kXReport, v.xReportLabel, {x0, y, e, y + 28});
            p.zReportButton = plainButton(ctl::kZReport, v.zReportLabel, {e + 8, y, x1, y + 28});
        } else {
            p.xReportButton = plainButton(ctl::kXReport, v.xReportLabel, {x0, y, x1, y + 28});
            y += 36;
            p.zReportButton = plainButton(ctl::kZReport, v.zReportLabel, {x0, y, x1, y + 28});
        }
    }
    // y is the top of the last button row, not its bottom. layoutTestingPage adds 38 to pass it:
    // 28 for the buttons and a gap of 10.
    return y;
}

// The test receipt panel's height, as the paint has it.
float receiptPanelHeight(const TestingPageLayout& p, const app::ServiceConsoleView& v, const SettingsTextMeasurer& m) {
    // The title and its rule (36), the rule above the totals (7), four
    // totals (64), the status line (20) and the bottom margin (9), as the
    // paint has them.
    float h = 136;
    // A line's title (its name, quantity and total) wraps inside the panel
    // rather than running out of it: its measured height, as the paint has it.
    const float titleWidth = p.receiptColumnRect.right - p.receiptColumnRect.left - 16;
    for (const app::ServiceConsoleLabels& line : v.receiptPanel.rows) {
        // A row with a one-line title and a one-line detail takes 6 + 14 + 2 + 12 = 34. One such
        // row makes 136 + 34 = 170, which the minimum below raises to 180; two make 204.
        h += 6 + std::max(14.0f, receiptLineTitleHeight(line.title, titleWidth, m));
        for (const std::u16string* text : {&line.detail, &line.vatText, &line.adjustmentText}) {
            if (!text->empty()) h += 2 + receiptLineExtraHeight(*text, titleWidth, m);
        }
        if (line.notSent) h += 14;
    }
    // Only one notice is counted: an unknown composition takes precedence over an incomplete one.
    if (v.receiptPanel.compositionUnknown) {
        h += 40;
    } else if (v.receiptPanel.compositionIncomplete) {
        h += 28;
    }
    return std::max(h, 180.0f);
}

// The page's scroll range and, when it scrolls, the bar.
void placeTestingPageScroll(TestingPageLayout& p, float s, float T, float B, float R) {
    const float viewport = B - T;
    p.maxScroll = std::max(0.0f, p.contentHeight - viewport);
    // An overflow of half a unit or less shows no bar, and the track and thumb rectangles then
    // keep their initial values.
    p.scrollbarVisible = p.maxScroll > 0.5f;
    if (p.scrollbarVisible) {
        p.scrollTrackRect = {R - 10, T + 4, R - 4, B - 4};
        const float track = p.scrollTrackRect.bottom - p.scrollTrackRect.top;
        // The thumb's share of the track equals the visible share of the page. A viewport of 400
        // on a page of 1600 gives a track of 392 and a thumb of 98; at scroll 600 of 1200 the
        // thumb starts 147 below the track's top. The minimum of 24 keeps it large enough to grab
        // on long pages.
        const float thumb = std::max(24.0f, viewport / std::max(1.0f, p.contentHeight) * track);
        const float top = p.scrollTrackRect.top + (p.maxScroll > 0 ? s / p.maxScroll * (track - thumb) : 0);
        p.scrollThumbRect = {p.scrollTrackRect.left, top, p.scrollTrackRect.right, top + thumb};
    }
}

}  // namespace

// Places everything in window coordinates for scroll position s, working downwards from one
// running y. Each block starts where the one before ended, so hints that appear or vanish move all
// that follows. s is used as given; the caller keeps it in range.
TestingPageLayout layoutTestingPage(const RectF& content, const app::ServiceConsoleView& v, float s,
                                    const SettingsTextMeasurer& m) {
    TestingPageLayout p;
    p.contentRect = content;
    const float L = content.left, T = content.top, R = content.right, B = content.bottom;
    const float x0 = L + 16, x1 = R - 16, W = x1 - x0;
    // Subtracting the scroll once at the start shifts the whole page, since every later position
    // derives from y.
    float y = T + 12 - s;
    y = placeTestingPageHead(p, v, x0, x1, y, m);
    y += 38;

    // The form takes 66 percent and the receipt 34 percent of the width, each less 4 for the gap
    // of 8 between them. With W = 600 that is 392 and 200.
    const float LW = 0.66f * W - 4, vRight = x0 + LW;
    // Kept because y runs on to the bottom of the form, while the receipt panel starts level with
    // the form's top.
    const float columnTop = y;
    p.formColumnRect = {x0, y, vRight, y};
    p.receiptColumnRect = {x1 - (0.34f * W - 4), y, x1, y};
    p.saleHeadingRect = {x0, y, vRight, y + 18};
    // The label column fits the widest of the four labels, but stops at LW - 80 so that the fields
    // beside it keep 72. The floor of 64 wins if the form is too narrow for both.
    const float lw = std::min(std::max(64.0f, LW - 80),
                              std::max({64.0f, m.textWidth(v.nameLabel), m.textWidth(v.priceLabel),
                                        m.textWidth(v.paymentAmountLabel), m.textWidth(v.cashAmountLabel)}));
    const float FL = x0 + lw + 8;
    p.nameField = field(ctl::kSaleNameField, {FL, y + 22, vRight, y + 50});
    p.priceField = field(ctl::kSalePriceField, {FL, y + 56, vRight, y + 84});
    const float m1 = x0 + (LW - 8) / 2, m2 = m1 + 8;
    float q = y + 92;
    p.quantityCaptionRect = {x0, q, m1, q + 16};
    p.departmentCaptionRect = {m2, q, vRight, q + 16};
    p.quantityField = field(ctl::kSaleQuantityField, {x0, q + 16, m1, q + 44});
    p.departmentField = field(ctl::kSaleDepartmentField, {m2, q + 16, vRight, q + 44});
    q += 52;
    p.vatCaptionRect = {x0, q, m1, q + 16};
    p.unitCaptionRect = {m2, q, vRight, q + 16};
    p.vatBox = dropDown(ctl::kVatGroupList, {x0, q + 16, m1, q + 44}, v.selectedVatText, v.hasVatChoices,
                        v.vatChoiceTexts.size());
    p.unitBox = dropDown(ctl::kUnitList, {m2, q + 16, vRight, q + 44}, v.selectedUnitText, v.hasUnitChoices,
                         v.unitChoiceTexts.size());

    float t = hint(p.vatHintRect, v.vatHint, x0, vRight, q + 52, LW, 6, m);
    p.adjustmentHeadingRect = {x0, t, vRight, t + 18};
    t += 22;
    // Three columns: the type list, the value and the mode list. A list is
    // as wide as its longest item needs (12 before it, 28 after it for the
    // arrow), the value takes what is left; the two rows share the columns.
    const auto widest = [&m](std::initializer_list<const std::vector<std::u16string>*> lists) {
        float w = 0;
        for (const auto* list : lists) {
            for (const std::u16string& item : *list) w = std::max(w, m.textWidth(item) + 40);
        }
        return w;
    };
    const float third = (LW - 16) / 3;
    // Both pairs of lists are measured together, so the adjustment and the correction row line up.
    // With LW = 406 a third is 130; if the type list needs 150, the value field is left with 406 -
    // 150 - 130 - 16 = 110.
    const float typeWidth = std::max(third, widest({&v.itemAdjustmentKinds, &v.receiptCorrectionKinds}));
    const float modeWidth = std::max(third, widest({&v.adjustmentValueTypes, &v.correctionValueTypes}));
    const float a1 = x0 + typeWidth, a3 = vRight - modeWidth, a2 = a3 - 8;
    p.adjustmentTypeCaptionRect = {x0, t, a1, t + 16};
    p.adjustmentValueCaptionRect = {a1 + 8, t, a2, t + 16};
    p.adjustmentModeCaptionRect = {a3, t, vRight, t + 16};
    t += 16;
    p.adjustmentTypeBox = dropDown(ctl::kAdjustmentTypeList, {x0, t, a1, t + 28},
                                   itemOr(v.itemAdjustmentKinds, v.itemAdjustmentKindIndex,
                                          v.itemAdjustmentKinds.empty() ? u"" : v.itemAdjustmentKinds.front()),
                                   true, v.itemAdjustmentKinds.size());
    p.adjustmentValueField = field(ctl::kAdjustmentValueField, {a1 + 8, t, a2, t + 28});
    p.adjustmentModeBox =
        dropDown(ctl::kAdjustmentModeList, {a3, t, vRight, t + 28},
                 itemOr(v.adjustmentValueTypes, v.adjustmentValueTypeIndex, u"%"), true, v.adjustmentValueTypes.size());
    p.sellButton = actionButton(ctl::kSellItem, v.sellRow, {x0, t + 36, vRight, t + 64});

    float f = hint(p.sellHintRect, v.sellHint, x0, vRight, t + 72, LW, 8, m);
    p.textHeadingRect = {x0, f, vRight, f + 18};
    f += 22;
    p.textField = field(ctl::kReceiptTextField, {x0, f, vRight, f + 28});
    const float b24 = consoleButtonWidth(v.printTextRow.label, m);
    // The button is 42 percent of the column, wider if its label needs it, but not wider than the
    // column. With LW = 392 that is about 165; a label needing 224 gets 224 and one needing 500
    // gets 392.
    p.onReceiptButton = actionButton(ctl::kOnReceipt, v.printTextRow,
                                     {x0, f + 34, x0 + std::min(std::max(0.42f * LW, b24), LW), f + 62});

    float g = f + 68;
    // hint() would add no gap for an empty text, so 4 are added here to keep the next heading 10
    // below the button.
    g = v.printTextHint.empty() ? g + 4 : hint(p.textHintRect, v.printTextHint, x0, vRight, g, LW, 8, m);
    p.correctionHeadingRect = {x0, g, vRight, g + 18};
    g += 22;
    p.correctionTypeCaptionRect = {x0, g, a1, g + 16};
    p.correctionValueCaptionRect = {a1 + 8, g, a2, g + 16};
    p.correctionModeCaptionRect = {a3, g, vRight, g + 16};
    g += 16;
    p.correctionTypeBox =
        dropDown(ctl::kCorrectionTypeList, {x0, g, a1, g + 28},
                 itemOr(v.receiptCorrectionKinds, v.receiptCorrectionKindIndex, v.receiptCorrectionLabel), true,
                 v.receiptCorrectionKinds.size());
    p.correctionValueField = field(ctl::kCorrectionValueField, {a1 + 8, g, a2, g + 28});
    p.correctionModeBox =
        dropDown(ctl::kCorrectionModeList, {a3, g, vRight, g + 28},
                 itemOr(v.correctionValueTypes, v.correctionValueTypeIndex, u"%"), true, v.correctionValueTypes.size());
    const float b23 = consoleButtonWidth(v.applyCorrectionRow.label, m);
    p.applyButton = actionButton(ctl::kApplyCorrection, v.applyCorrectionRow,
                                 {x0, g + 34, x0 + std::min(std::max(0.42f * LW, b23), LW), g + 62});

    float pp = hint(p.correctionHintRect, v.correctionHint, x0, vRight, g + 68, LW, 8, m);
    p.paymentHeadingRect = {x0, pp, vRight, pp + 18};
    pp += 22;
    p.paymentAmountField = field(ctl::kPaymentAmountField, {FL, pp, vRight, pp + 28});
    // From here y is the running bottom of the form again; buttonPair may use one row or two, so
    // the next position has to come from its result.
    y = buttonPair(p.payCashButton, ctl::kPayCash, v.payCashRow, p.payCardButton, ctl::kPayCard, v.payCardRow, x0,
                   vRight, pp + 34, m);
    y = hint(p.paymentHintRect, v.paymentHint, x0, vRight, y, LW, 8, m);
    p.receiptHeadingRect = {x0, y, vRight, y + 18};
    y = buttonPair(p.closeButton, ctl::kCloseReceipt, v.closeReceiptRow, p.voidButton, ctl::kVoidReceipt,
                   v.voidReceiptRow, x0, vRight, y + 22, m);
    y = hint(p.receiptHintRect, v.closeHint, x0, vRight, y, LW, 8, m);
    p.cashHeadingRect = {x0, y, vRight, y + 18};
    p.cashAmountField = field(ctl::kCashAmountField, {FL, y + 22, vRight, y + 50});
    y = buttonPair(p.cashInButton, ctl::kCashIn, v.cashInRow, p.cashOutButton, ctl::kCashOut, v.cashOutRow, x0, vRight,
                   y + 56, m);
    y = hint(p.cashHintRect, v.cashOperationHint, x0, vRight, y, LW, 8, m);
    p.formColumnRect.bottom = y;

    const float h = receiptPanelHeight(p, v, m);
    // The panel reaches at least to the bottom of the form and grows past it when the receipt
    // needs more room. receiptPanelHeight relies on the left and right edges of the receipt column
    // set above.
    p.receiptBoxRect = {p.receiptColumnRect.left, columnTop, p.receiptColumnRect.right,
                        columnTop + std::max(y - columnTop, h)};
    p.receiptColumnRect.bottom = p.receiptBoxRect.bottom;

    placeExchangeLog(p, v, x0, std::max(p.receiptBoxRect.bottom, y) + 10, x1, m);
    // Adding s back cancels the scroll, so the height is the same at every position. With T = 100,
    // a log ending at 1300 unscrolled and at 1100 with s = 200 gives 1216 both times.
    p.contentHeight = p.logBlockRect.bottom + s - T + 16;
    placeTestingPageScroll(p, s, T, B, R);
    return p;
}

// Rebuilds the page from the current state; the steps depend on each other. The model has to be
// complete before the view is built, and the view, with its log row, before the layout is
// measured. Marks and busy flags come last because the layout is a new object each time.
void layoutCheckPanel(SettingsWindowModel& model) {
    SettingsWindowState& s = model.state;
    app::ServiceConsoleModel& console = s.consoleModel;
    console.loadInputs(buildTestingPageTexts(s));
    console.processingStopped = !s.processingArmed && !s.processingStarting;
    // A successful check counts as connected only while the edited settings still name the same
    // endpoint, so pointing them at another one ends the connected state without a new check.
    console.connected = s.checkedEndpointConfig && sameEndpoint(*s.checkedEndpointConfig, s.editedSettings);
    // Works on a copy and fills only the gaps: a model name or operator number the console already
    // has takes precedence over the checked endpoint and the settings.
    app::ThreeTextRecord info = console.deviceInfo;
    if (info.deviceModel.empty()) info.deviceModel = s.checkedEndpoint.model;
    if (info.operatorNumber == 0) info.operatorNumber = s.editedSettings.datecsOperatorNo;
    console.setDeviceEndpoint(info);
    s.consoleView = app::buildServiceConsoleView(console, s.language());
    // An empty log gets one row, so the block is not blank: the visible check message, or else a
    // neutral catalog text. Success is tested before warning, so a successful message with a
    // warning shows as success.
    if (s.consoleView.activityRows.empty()) {
        if (s.checkMessageVisible) {
            const ui::SettingsCheckMessage& m = s.checkMessage;
            prependConsoleLogEntry(s.consoleView, joinCheckMessageText(m),
                                   m.success   ? app::ConsoleActivityKind::Success
                                   : m.warning ? app::ConsoleActivityKind::Neutral
                                               : app::ConsoleActivityKind::Failure);
        } else {
            prependConsoleLogEntry(s.consoleView, ui::uiText(372, s.language()), app::ConsoleActivityKind::Neutral);
        }
    }
    const RectF content = s.chrome.content;
    // The first pass only measures. Its height does not depend on the scroll, so the scroll can be
    // limited with it before the second pass gives the positions that are kept.
    const TestingPageLayout measured = layoutTestingPage(content, s.consoleView, 0, model.measurer());
    s.pageContentHeight[3] = measured.contentHeight;
    float& scroll = s.pageScroll[3];
    // The page may have become shorter since the last scroll, for example when a hint vanished.
    // With a height of 1216 and 500 visible, a scroll of 800 is pulled back to 716. A page that
    // fits entirely goes back to 0.
    scroll = scroll < 0 ? 0 : std::min(scroll, std::max(0.0f, measured.contentHeight - (content.bottom - content.top)));
    s.testingPage = layoutTestingPage(content, s.consoleView, scroll, model.measurer());

    // Makes the model the source of both items and selection. A choice made in a list but not yet
    // passed on by applyConsoleDropDown is lost here.
    auto copyList = [&s](std::int32_t id, const std::vector<std::u16string>& items, std::int32_t index) {
        DropDownData& d = s.dropDown(id);
        d.items = items;
        d.selected = index;
    };
    const app::ServiceConsoleView& v = s.consoleView;
    copyList(ctl::kVatGroupList, v.vatChoiceTexts, v.selectedVatIndex);
    copyList(ctl::kUnitList, v.unitChoiceTexts, v.selectedUnitIndex);
    copyList(ctl::kCorrectionTypeList, v.receiptCorrectionKinds, v.receiptCorrectionKindIndex);
    copyList(ctl::kCorrectionModeList, v.correctionValueTypes, v.correctionValueTypeIndex);
    copyList(ctl::kAdjustmentTypeList, v.itemAdjustmentKinds, v.itemAdjustmentKindIndex);
    copyList(ctl::kAdjustmentModeList, v.adjustmentValueTypes, v.adjustmentValueTypeIndex);

    TestingPageLayout& p = s.testingPage;
    const bool notBusy = !model.busy();
    const std::string lang = s.language();
    p.checkButton.label = ui::uiText(624, lang);
    p.xReportButton.label = ui::uiText(367, lang);
    p.zReportButton.label = ui::uiText(368, lang);
    for (ControlLayout* c : {&p.checkButton, &p.xReportButton, &p.zReportButton}) c->enabled = notBusy;
    for (ControlLayout* c : pageControls(p)) {
        // Being busy only takes away the enabled flag; when idle, a button that the view's row
        // disabled stays disabled.
        if (isTestingActionControl(c->id) && !notBusy) c->enabled = false;
        // Runs for every control on each rebuild, since the new layout has no hover, press, focus
        // or text state of its own.
        markControl(*c, s);
    }
}

}  // namespace zlv::settingswin
