/*
 * Lays out the Folders page and finds the control under a point. The layout pass first fixes the
 * columns, then runs a cursor y down the page: each row takes its top from y, measures its own
 * height and moves y on, so a wrapped label pushes down everything below it. The scroll offset is
 * taken off the starting y, so the rectangles are already in window positions and painting and hit
 * tests use them as they are. The page height comes from where y ends, and the scroll bar from
 * that height. Nothing is kept between calls; the caller brings the scroll offset with each one.
 */
#include "core/settings_window/folders_page.h"

#include <algorithm>

#include "core/settings_window/control_ids.h"
#include "core/settings_window/page_layout_basics.h"
#include "core/settings_window/settings_window_host.h"
#include "core/settings_controls/text_elision.h"

namespace zlv::settingswin {
namespace {

// The header does not scroll: the viewport starts 74 below the content top, just under the
// subtitle box, which the painter ends at 72.
constexpr float kHeader = 74;
// The painter draws labels with a width of 124 written out there. Change both together, or the
// label wraps to another height than was measured here.
constexpr float kLabelWidth = 124;
constexpr float kBrowseWidth = 96;
constexpr float kShortFieldWidth = 160;
constexpr float kHeadingHeight = 18;

struct Columns {
    float left = 0, rowRight = 0, fieldLeft = 0, fieldRight = 0, fieldWidth = 0, browseWidth = kBrowseWidth;
};

// Places one row at a time. Most methods take y by reference and leave it at the next row, gap
// included; folderRow takes a copy and returns the bare height, so its caller adds the gap. The
// columns are copied in, so they must be final before a Pass is built, and the measurer must
// outlive it.
class Pass {
public:
    Pass(const SettingsTextMeasurer& measurer, const Columns& cols) : m_(measurer), c_(cols) {}

    float wrapped(std::u16string_view text, float width) const { return wrappedHeight(m_, text, width); }
    // The returned function holds this Pass by pointer, so it must not be kept longer than the
    // Pass.
    TextWidthFn widthFn() const {
        return [this](std::u16string_view t) { return m_.textWidth(t); };
    }

    // Adds no gap: the first row starts right at the heading's bottom edge.
    RectF heading(float& y) {
        const RectF r{c_.left, y, c_.rowRight, y + kHeadingHeight};
        y += kHeadingHeight;
        return r;
    }

    // A folder field with its Browse button; returns the row height.
    float folderRow(float y, std::int32_t fieldId, std::int32_t buttonId, const std::u16string& text,
                    const std::u16string& label, const std::u16string& browse, ControlLayout& field,
                    ControlLayout& button) {
        // The 16 is the inset of 8 on either side that insetTextRect takes off, so the path is
        // shortened to the width the text really has.
        const std::u16string shown = elideFolderPath(text, c_.fieldWidth - 16, widthFn());
        // The path is elided to one line: the field is one line tall, however
        // the measurer would wrap what is left of a long path.
        const float h = std::max({wrapped(u"Ag", c_.fieldWidth - 16) + 8, wrapped(label, kLabelWidth), 32.0f});
        // Centres the 28-high button on the row: with h = 40 it starts at y + 6.
        const float top = y + (h - 28) / 2;
        button = makeControl(buttonId, ControlKind::Button, {c_.rowRight - c_.browseWidth, top, c_.rowRight, top + 28});
        button.label = browse;
        field = makeControl(fieldId, ControlKind::TextField, {c_.fieldLeft, y, c_.fieldRight, y + h});
        field.textRect = insetTextRect(field.rect);
        field.valueText = shown;
        // Keeps the full path beside the shortened one. The error folder's copy is replaced later
        // by its caption text.
        field.hintText = text;
        return h;
    }

    // A 160-wide field with its hint line below.
    void shortRow(float& y, std::int32_t id, const std::u16string& text, const std::u16string& label,
                  const std::u16string& hint, ControlLayout& field, RectF& hintRect) {
        // The value wraps at 144, the field's 160 less the 16 of insets, so unlike a folder path a
        // long value makes the field taller.
        const float h = std::max({wrapped(text, 144) + 8, wrapped(label, kLabelWidth), 32.0f});
        field = makeControl(id, ControlKind::TextField, {c_.fieldLeft, y, c_.fieldLeft + kShortFieldWidth, y + h});
        field.textRect = insetTextRect(field.rect);
        field.valueText = text;
        y += h;
        captionLine(y, hint, hintRect);
    }

    // Puts a text 2 below the row and leaves 6 after it: from y = 100 a 14-high text takes 102 to
    // 116 and y becomes 122. An empty text gets a zero rectangle and only the gap of 6, so y
    // becomes 106.
    void captionLine(float& y, const std::u16string& text, RectF& rect) {
        if (text.empty()) {
            rect = {};
            y += 6;
            return;
        }
        const float h = wrapped(text, c_.rowRight - c_.fieldLeft);
        rect = {c_.fieldLeft, y + 2, c_.rowRight, y + 2 + h};
        y += 2 + h + 6;
    }

    // The box runs to the right edge of the row, across the column that Browse buttons use in
    // folder rows. Only the closed box is placed; an open list takes no room in the layout.
    void dropDown(float& y, std::int32_t id, const std::u16string& label, const std::u16string& value,
                  ControlLayout& list) {
        const float h = std::max(32.0f, wrapped(label, kLabelWidth));
        list = makeControl(id, ControlKind::DropDown, {c_.fieldLeft, y, c_.rowRight, y + h});
        list.valueText = value;
        y += h + 6;
    }

private:
    const SettingsTextMeasurer& m_;
    Columns c_;
};

}  // namespace

// Hit tests walk this order and take the first match. Keep it the same as in the const version
// below.
std::array<ControlLayout*, 14> FoldersPageLayout::controls() {
    return {&inputFolderBrowse, &outputFolderBrowse, &errorFolderBrowse, &logFolderBrowse,     &successActionList,
            &failureActionList, &logLevelList,       &appendDateTimeBox, &inputFolderField,    &outputFolderField,
            &errorFolderField,  &logFolderField,     &inputMaskField,    &outputExtensionField};
}

std::array<const ControlLayout*, 14> FoldersPageLayout::controls() const {
    return {&inputFolderBrowse, &outputFolderBrowse, &errorFolderBrowse, &logFolderBrowse,     &successActionList,
            &failureActionList, &logLevelList,       &appendDateTimeBox, &inputFolderField,    &outputFolderField,
            &errorFolderField,  &logFolderField,     &inputMaskField,    &outputExtensionField};
}

FoldersPageLayout layoutFoldersPage(const RectF& content, const FoldersPageInputs& in,
                                    const SettingsTextMeasurer& measurer) {
    FoldersPageLayout p;
    Columns c;
    // With content from 0 to 600 and a Browse width of 96: left 16, rowRight 584, fieldLeft 148,
    // fieldRight 480, fieldWidth 332. The Browse width has to be known before the field's right
    // edge.
    c.left = content.left + 16;
    c.rowRight = content.right - 16;
    c.fieldLeft = c.left + kLabelWidth + 8;
    // 96 wide, or wider where the bold label needs its 12 DIP either side.
    c.browseWidth = std::max(kBrowseWidth, measurer.semiboldTextWidth(in.browseLabel) + 24);
    c.fieldRight = c.rowRight - c.browseWidth - 8;
    c.fieldWidth = c.fieldRight - c.fieldLeft;
    p.labelLeft = c.left;
    p.labelWidth = kLabelWidth;
    p.fieldLeft = c.fieldLeft;
    p.rowRight = c.rowRight;
    p.fieldWidth = c.fieldWidth;
    p.shortFieldWidth = kShortFieldWidth;
    p.headerHeight = kHeader;
    p.viewportRect = {content.left, content.top + kHeader, content.right, content.bottom};
    p.exampleText = in.exampleText;
    p.titleText = in.title;
    p.subtitleText = in.subtitle;
    p.jobsHeading = in.jobsHeading;
    p.resultsHeading = in.resultsHeading;
    p.errorsHeading = in.errorsHeading;
    p.logsHeading = in.logsHeading;
    p.inputFolderLabel = in.inputFolderLabel;
    p.inputMaskLabel = in.inputMaskLabel;
    p.outputFolderLabel = in.outputFolderLabel;
    p.outputExtensionLabel = in.outputExtensionLabel;
    p.appendDateTimeLabel = in.appendDateTimeLabel;
    p.exampleLabel = in.exampleLabel;
    p.errorFolderLabel = in.errorFolderLabel;
    p.successActionLabel = in.successActionLabel;
    p.failureActionLabel = in.failureActionLabel;
    p.logFolderLabel = in.logFolderLabel;
    p.logLevelLabel = in.logLevelLabel;
    p.inputMaskHint = in.inputMaskHint;
    p.outputExtensionHint = in.outputExtensionHint;

    Pass pass(measurer, c);
    const float s = in.scroll;
    // Scrolling by 50 with the content top at 0 starts the rows at 24 instead of 74, partly behind
    // the header, where the painter's clip cuts them off.
    float y = content.top + kHeader - s;

    p.jobsHeadingRect = pass.heading(y);
    y += pass.folderRow(y, ctl::kInputFolderField, ctl::kBrowseInput, in.inputFolder.text, in.inputFolderLabel,
                        in.browseLabel, p.inputFolderField, p.inputFolderBrowse) +
         6;
    pass.shortRow(y, ctl::kInputMaskField, in.inputMask.text, in.inputMaskLabel, in.inputMaskHint, p.inputMaskField,
                  p.maskHintRect);

    p.resultsHeadingRect = pass.heading(y);
    // The output and error Browse ids are counted from kBrowseInput, so these three ids must stay
    // consecutive.
    y += pass.folderRow(y, ctl::kOutputFolderField, ctl::kBrowseInput + 1, in.outputFolder.text, in.outputFolderLabel,
                        in.browseLabel, p.outputFolderField, p.outputFolderBrowse) +
         6;
    pass.shortRow(y, ctl::kOutputExtensionField, in.outputExtension.text, in.outputExtensionLabel,
                  in.outputExtensionHint, p.outputExtensionField, p.extensionHintRect);

    {
        // The label is measured 26 narrower than the row, but the control's rectangle spans the
        // whole row, so a click on the label hits the check box too.
        const float h = pass.wrapped(in.appendDateTimeLabel, c.rowRight - c.fieldLeft - 18 - 8);
        p.appendDateTimeBox = makeControl(ctl::kAppendDateTimeSwitch, ControlKind::CheckBox,
                                          {c.fieldLeft, y, c.rowRight, y + std::max(h, 22.0f)});
        p.appendDateTimeBox.label = in.appendDateTimeLabel;
        p.appendDateTimeBox.checked = in.appendDateTime;
        y += std::max(h, 22.0f) + 6;
    }
    {
        // The painter builds the same string, two spaces included. If the two differ, the measured
        // height no longer fits the drawn text.
        const std::u16string line = in.exampleLabel + u"  " + in.exampleText;
        const float h = std::max(16.0f, pass.wrapped(line, c.rowRight - c.fieldLeft));
        p.exampleRect = {c.fieldLeft, y, c.rowRight, y + h};
        y += h + 6;
    }

    p.errorsHeadingRect = pass.heading(y);
    // No gap is added here, because the caption follows directly and brings its own spacing.
    y += pass.folderRow(y, ctl::kErrorFolderField, ctl::kBrowseInput + 2, in.errorFolder.text, in.errorFolderLabel,
                        in.browseLabel, p.errorFolderField, p.errorFolderBrowse);
    // Must come after folderRow, which has just stored the full path in hintText. The caption may
    // be as wide as field and button together, so it can show more of the path than the field
    // does.
    p.errorFolderField.hintText = elideTextEnd(in.errorFolder.text, c.rowRight - c.fieldLeft, pass.widthFn());
    if (p.errorFolderField.hintText.empty()) {
        p.errorFolderCaptionRect = {};
        y += 6;
    } else {
        // The caption is already cut to one line, so the height of a sample line is enough.
        const float h = pass.wrapped(u"Ag", c.rowRight - c.fieldLeft);
        p.errorFolderCaptionRect = {c.fieldLeft, y + 2, c.rowRight, y + 2 + h};
        y += 2 + h + 6;
    }
    pass.dropDown(y, ctl::kSuccessActionList, in.successActionLabel, in.successActionText, p.successActionList);
    pass.dropDown(y, ctl::kFailureActionList, in.failureActionLabel, in.failureActionText, p.failureActionList);

    p.logsHeadingRect = pass.heading(y);
    pass.dropDown(y, ctl::kLogModeList, in.logLevelLabel, in.logLevelText, p.logLevelList);
    y += pass.folderRow(y, ctl::kLogFolderField, ctl::kBrowseLog, in.logFolder.text, in.logFolderLabel, in.browseLabel,
                        p.logFolderField, p.logFolderBrowse) +
         6;

    // Adding the scroll back makes the height independent of the scroll position. With content top
    // 0, scroll 50 and y ending at 524, the content is 500 high and the page 586; in a window area
    // of 400 that gives a maxScroll of 186.
    p.contentHeight = y + s - (content.top + kHeader);
    p.totalHeight = p.contentHeight + kHeader + 12;
    const float visible = content.bottom - content.top;
    p.maxScroll = std::max(0.0f, p.totalHeight - visible);
    p.scrollBarVisible = p.maxScroll > 0.5f;
    // Beyond this point maxScroll is above 0.5, so the division by it below is defined. Without a
    // bar both scroll rectangles stay at their defaults.
    if (!p.scrollBarVisible) return p;

    p.scrollTrackRect = {content.right - 10, content.top + 4, content.right - 4, content.bottom - 4};
    const float track = (content.bottom - 4) - (content.top + 4);
    // The thumb takes the share of the track that the visible part has of the page, but at least
    // 24 to stay easy to grab. With 400 of 586 visible and a track of 392 it is about 268 high,
    // and at scroll 50 of 186 it starts about 33 below the track's top. A scroll between 0 and
    // maxScroll keeps it inside the track.
    const float thumb = std::max(24.0f, visible / std::max(1.0f, p.totalHeight) * track);
    const float thumbTop = content.top + 4 + s / p.maxScroll * (track - thumb);
    p.scrollThumbRect = {content.right - 10, thumbTop, content.right - 4, thumbTop + thumb};
    return p;
}

std::int32_t hitTestFoldersPage(const FoldersPageLayout& layout, std::int32_t openDropDown, float x, float y) {
    if (openDropDown == ctl::kSuccessActionList || openDropDown == ctl::kFailureActionList ||
        openDropDown == ctl::kLogModeList) {
        // An id of 0 marks a record that was not laid out. A miss here falls through to the full
        // list, so the other controls can still be hit while a list is open.
        for (const ControlLayout* c : {&layout.successActionList, &layout.failureActionList, &layout.logLevelList}) {
            if (c->id != 0 && c->rect.contains(x, y)) return c->id;
        }
    }
    for (const ControlLayout* c : layout.controls()) {
        if (c->id != 0 && c->rect.contains(x, y)) return c->id;
    }
    return 0;
}

}  // namespace zlv::settingswin
