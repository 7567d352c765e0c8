/*
 * Paints three settings pages from layout records computed beforehand; apart from a few fallback
 * boxes and the receipt preview's inner rows, it takes positions as they stand. Each painter draws
 * its header first, then the rows inside a clip, so that scrolled content cannot run over the
 * header. Drawing order decides what lies on top: closed drop-downs are drawn before open ones,
 * because an open list must cover the controls around it. Each clip pushed on the canvas is popped
 * within the same function. The state is only read.
 */
#include "core/settings_window/page_painters.h"

#include "core/settings_controls/drop_down.h"
#include "core/settings_window/control_ids.h"
#include "core/settings_window/field_painter.h"
#include "core/settings_window/painter.h"
#include "core/util/text.h"

namespace zlv::settingswin {
namespace {

// The receipt preview's ruler and lines share this format and the same left edge, so the ruler's
// positions match the characters below it.
constexpr ui::TextFormat kMonospace{11.0f, ui::kFontWeightNormal, false, false, false, ui::FontFamily::Monospace};

// Drops empty texts and rectangles that do not count, so the pages can pass optional hints and
// notes without testing them first.
void text(ui::Canvas& canvas, std::u16string_view t, const ui::TextFormat& format, const RectF& r, ui::Color c,
          const ui::TextStyle& style) {
    if (t.empty() || !r.counts()) return;
    canvas.drawText(t, format, r, c, style);
}

// Called before the page's clip is pushed, with positions that depend only on the content area, so
// the header stays put while the rows scroll.
void pageHeader(ui::Canvas& canvas, const RectF& content, std::u16string_view title, std::u16string_view subtitle,
                const ui::ThemePalette& p) {
    text(canvas, title, ui::kHeadingFormat, {content.left + 16, content.top + 14, content.right - 16, content.top + 38},
         p.textPrimary, ui::kLeadingCentred);
    text(canvas, subtitle, ui::kBodyFormat, {content.left + 16, content.top + 40, content.right - 16, content.top + 72},
         p.textSecondary, ui::kLeadingTopWrapped);
}

// Borrows the items: the pointer leads into the window state or to the static empty list in
// listOf, and is meant for use within one paint.
struct ListData {
    const std::vector<std::u16string>* items;
    std::int32_t selected;
};

ListData listOf(const SettingsWindowState& s, std::int32_t id) {
    // Static, so that the pointer returned for an id without items stays valid after the call.
    static const std::vector<std::u16string> none;
    const auto it = s.dropDownItems.find(id);
    if (it == s.dropDownItems.end()) return {&none, -1};
    std::int32_t selected = it->second.selected;
    // For the language and theme lists the window state's own index replaces the one stored with
    // the items. An id without an entry has already returned with -1.
    if (id == ctl::kLanguageList) selected = s.languageIndex;
    if (id == ctl::kThemeList) selected = s.themeIndex;
    return {&it->second.items, selected};
}

// Draws the box and, while it is open, its list in the same call, so the moment of the call
// decides what the list covers. The state has one highlighted row, shared by all lists.
void dropDown(ui::Canvas& canvas, const SettingsWindowState& s, const ControlLayout& c) {
    if (c.id == 0) return;
    const ListData d = listOf(s, c.id);
    SettingsPainter::drawDropDown(canvas, c, *d.items, d.selected, s.dropDownHighlight, s.palette, s.chrome.content,
                                  rowHeightForControl(c.id));
}

// The drop-downs of a page: closed ones in place, the open one last.
void dropDowns(ui::Canvas& canvas, const SettingsWindowState& s, std::initializer_list<const ControlLayout*> lists,
               bool openOnly) {
    for (const ControlLayout* c : lists) {
        // Callers run this twice, first with openOnly false and then true, so each box is drawn
        // once.
        if (c->listOpen == openOnly) dropDown(canvas, s, *c);
    }
}

// The label takes the control's top and bottom, so it lines up with a control that grew taller. A
// control that was not laid out gets no label. The width of 124 must match kLabelWidth in the
// Folders layout.
void labelBeside(ui::Canvas& canvas, float left, const ControlLayout& c, std::u16string_view label,
                 const ui::ThemePalette& p) {
    if (!c.rect.counts()) return;
    SettingsPainter::drawLabel(canvas, left, 124, c.rect.top, c.rect.bottom, label, p);
}

}  // namespace

// The clip covers just the scrolling part. The drop-down boxes wait until all rows are drawn,
// while their labels are painted along with the rows.
void paintFoldersPage(ui::Canvas& canvas, const SettingsWindowState& s, const SettingsTextMeasurer& measurer) {
    const FoldersPageLayout& l = s.foldersPage;
    const ui::ThemePalette& p = s.palette;
    const RectF& content = s.chrome.content;
    pageHeader(canvas, content, l.titleText, l.subtitleText, p);
    canvas.pushClip(l.viewportRect);
    const auto heading = [&](std::u16string_view t, const RectF& r) {
        text(canvas, t, ui::kBodySemiboldFormat, r, p.textPrimary, ui::kLeadingCentred);
    };
    // Folder fields ask for their value to be shown and short fields do not; the value is the path
    // already shortened to the field's width.
    const auto folderRow = [&](std::u16string_view label, const ControlLayout& field, const ControlLayout& button) {
        labelBeside(canvas, l.labelLeft, field, label, p);
        SettingsPainter::drawTextInput(canvas, field, p, true, measurer);
        SettingsPainter::drawButton(canvas, button, p, false);
    };
    const auto shortRow = [&](std::u16string_view label, const ControlLayout& field, std::u16string_view hint,
                              const RectF& hintRect) {
        labelBeside(canvas, l.labelLeft, field, label, p);
        SettingsPainter::drawTextInput(canvas, field, p, false, measurer);
        text(canvas, hint, ui::kBodyFormat, hintRect, p.textMuted, ui::kLeadingTopWrapped);
    };
    heading(l.jobsHeading, l.jobsHeadingRect);
    folderRow(l.inputFolderLabel, l.inputFolderField, l.inputFolderBrowse);
    shortRow(l.inputMaskLabel, l.inputMaskField, l.inputMaskHint, l.maskHintRect);
    heading(l.resultsHeading, l.resultsHeadingRect);
    folderRow(l.outputFolderLabel, l.outputFolderField, l.outputFolderBrowse);
    shortRow(l.outputExtensionLabel, l.outputExtensionField, l.outputExtensionHint, l.extensionHintRect);
    SettingsPainter::drawCheckBox(canvas, l.appendDateTimeBox, p);
    // Must build the string just as the layout measured it. Without an example nothing is drawn,
    // but the layout still keeps the row's height free.
    if (!l.exampleText.empty()) {
        text(canvas, l.exampleLabel + u"  " + l.exampleText, ui::kBodyFormat, l.exampleRect, p.textSecondary,
             ui::kLeadingTopWrapped);
    }
    heading(l.errorsHeading, l.errorsHeadingRect);
    folderRow(l.errorFolderLabel, l.errorFolderField, l.errorFolderBrowse);
    // This hint is the error folder's path, cut to one line by the layout; when it is empty, the
    // rectangle is zero and nothing is drawn.
    text(canvas, l.errorFolderField.hintText, ui::kBodyFormat, l.errorFolderCaptionRect, p.textMuted,
         ui::kLeadingTopWrapped);
    labelBeside(canvas, l.labelLeft, l.successActionList, l.successActionLabel, p);
    labelBeside(canvas, l.labelLeft, l.failureActionList, l.failureActionLabel, p);
    heading(l.logsHeading, l.logsHeadingRect);
    labelBeside(canvas, l.labelLeft, l.logLevelList, l.logLevelLabel, p);
    folderRow(l.logFolderLabel, l.logFolderField, l.logFolderBrowse);
    // Naming the list keeps its array of pointers alive for both calls below.
    const std::initializer_list<const ControlLayout*> lists = {&l.successActionList, &l.failureActionList,
                                                               &l.logLevelList};
    dropDowns(canvas, s, lists, false);
    // A closed box drawn after this would cut into the open list: an open success list can reach
    // over the failure box below it. The clip is still set, so the list ends at the viewport's
    // edge.
    dropDowns(canvas, s, lists, true);
    canvas.popClip();
    // Drawn after the clip is popped, because the track starts 4 below the content top, well above
    // the viewport's start at 74.
    if (l.scrollBarVisible) {
        canvas.fillRoundedRect(l.scrollTrackRect, 3, 3, p.subtleFill);
        canvas.fillRoundedRect(l.scrollThumbRect, 3, 3, p.textMuted);
    }
}

// Paints in layers: the clipped form, the preview, the two check boxes, then an open list over all
// of them.
void paintReceiptPage(ui::Canvas& canvas, const SettingsWindowState& s, const SettingsTextMeasurer& measurer) {
    const ReceiptPageLayout& l = s.receiptPage;
    const ui::ThemePalette& p = s.palette;
    const RectF& content = s.chrome.content;
    const RectF pageClip{content.left + 8, content.top + 74, content.right - 8, content.bottom - 8};
    pageHeader(canvas, content, l.title, l.subtitle, p);

    // Uses the layout's own clip if it has one, else the page area below the header with a margin
    // of 8 at the sides and bottom.
    canvas.pushClip(l.contentClipRect.counts() ? l.contentClipRect : pageClip);
    labelBeside(canvas, l.labelX, l.unitModeBox, l.unitModeLabel, p);
    // An open box is left out here and drawn at the very end; drawn now, its list would be clipped
    // and then covered by later controls.
    if (!l.unitModeBox.listOpen) dropDown(canvas, s, l.unitModeBox);
    labelBeside(canvas, l.labelX, l.defaultUnitField, l.defaultUnitLabel, p);
    SettingsPainter::drawTextInput(canvas, l.defaultUnitField, p, false, measurer);
    labelBeside(canvas, l.labelX, l.drawerImpulseField, l.drawerImpulseLabel, p);
    SettingsPainter::drawTextInput(canvas, l.drawerImpulseField, p, false, measurer);
    text(canvas, l.cashierCaption, ui::kBodySemiboldFormat, l.cashierCaptionRect, p.textPrimary,
         ui::kLeadingTopWrapped);
    text(canvas, l.cashierHint, ui::kBodyFormat, l.cashierHintRect, p.textMuted, ui::kLeadingTopWrapped);
    SettingsPainter::drawButton(canvas, l.editLinesButton, p, false);
    text(canvas, l.characterLimitText, ui::kBodyFormat, l.characterLimitRect, p.textMuted, ui::kLeadingTopWrapped);
    SettingsPainter::drawTextInput(canvas, l.qrDataField, p, false, measurer);
    labelBeside(canvas, l.labelX, l.qrSizeBox, l.qrSizeLabel, p);
    if (!l.qrSizeBox.listOpen) dropDown(canvas, s, l.qrSizeBox);
    text(canvas, l.charactersRemainingText, ui::kBodyFormat, l.charactersRemainingRect, p.textMuted,
         ui::kLeadingTopWrapped);
    text(canvas, l.nonAsciiNote, ui::kBodyFormat, l.nonAsciiNoteRect, p.textMuted, ui::kLeadingTopWrapped);
    text(canvas, l.promoOrderLabel, ui::kBodyFormat, l.promoOrderLabelRect, p.textSecondary, ui::kLeadingTopWrapped);
    if (l.promoOrderBox.rect.counts() && !l.promoOrderBox.listOpen) dropDown(canvas, s, l.promoOrderBox);
    text(canvas, l.promoOrderHint, ui::kBodyFormat, l.promoOrderHintRect, p.textMuted, ui::kLeadingTopWrapped);
    canvas.popClip();

    if (l.previewRect.counts()) {
        const RectF& r = l.previewRect;
        canvas.fillRoundedRect(r, 6, 6, p.controlBackground);
        canvas.strokeRoundedRect(r, 6, 6, p.border, 1);
        const float x = r.left + 8;
        // Measured at the width the notice is drawn with, the box less 8 on either side, so the
        // height fits the wrapped text.
        const float noticeHeight = measurer.wrappedTextHeight(l.preview.notice, (r.right - 8) - x);
        // The notice sets the start of all that follows. With the box top at 100, a 14-high notice
        // puts the limit text at 126, the ruler at 144 and the lines at 157; without one they move
        // up to 112, 130 and 143.
        const float h = l.preview.notice.empty() ? 0 : std::max(14.0f, noticeHeight);
        text(canvas, l.preview.notice, ui::kBodyFormat, {x, r.top + 8, r.right - 8, r.top + 8 + h}, p.warning,
             ui::kLeadingTopWrapped);
        const float limitTop = r.top + 8 + h + 4;
        text(canvas, l.preview.characterLimitText, ui::kBodyFormat, {x, limitTop, r.right - 8, limitTop + 16},
             p.textMuted, ui::kLeadingCentred);
        const float rulerTop = limitTop + 18;
        text(canvas, l.preview.ruler, kMonospace, {x, rulerTop, r.right - 8, rulerTop + 13}, p.textMuted,
             ui::kLeadingCentred);
        const float linesTop = rulerTop + 13;
        // Lines that do not fit are cut 6 above the box's lower edge, so they cannot run over its
        // border.
        canvas.pushClip({r.left, linesTop, r.right, r.bottom - 6});
        float y = linesTop;
        for (const std::string& line : l.preview.lines) {
            // The lines are stored as UTF-8 and decoded for drawing. An empty line draws nothing,
            // but y still moves on by 13, so blank receipt lines keep their place.
            text(canvas, core::decodeUtf8(line), kMonospace, {x, y, r.right - 8, y + 13}, p.textPrimary,
                 ui::kLeadingCentred);
            y += 13;
        }
        canvas.popClip();
    }

    // The check boxes use the page clip even where the form had a narrower one, so they remain
    // visible outside the form's clip.
    canvas.pushClip(pageClip);
    SettingsPainter::drawCheckBox(canvas, l.advertisingCheck, p);
    SettingsPainter::drawCheckBox(canvas, l.qrCheck, p);
    canvas.popClip();
    // No clip is set any more, so an open list may reach over the preview and past the form's
    // edges.
    for (const ControlLayout* c : {&l.unitModeBox, &l.qrSizeBox, &l.promoOrderBox}) {
        if (c->listOpen) dropDown(canvas, s, *c);
    }
}

void paintApplicationPage(ui::Canvas& canvas, const SettingsWindowState& s, const SettingsTextMeasurer& measurer) {
    const ApplicationPageLayout& l = s.applicationPage;
    const ui::ThemePalette& p = s.palette;
    const RectF& content = s.chrome.content;
    // The fallback boxes have the same numbers as pageHeader, so the header sits where it does on
    // the other pages if the layout gave no rectangle.
    const RectF title = l.titleRect.counts()
                            ? l.titleRect
                            : RectF{content.left + 16, content.top + 14, content.right - 16, content.top + 38};
    const RectF subtitle = l.subtitleRect.counts()
                               ? l.subtitleRect
                               : RectF{content.left + 16, content.top + 40, content.right - 16, content.top + 72};
    text(canvas, l.titleText, ui::kHeadingFormat, title, p.textPrimary, ui::kLeadingCentred);
    text(canvas, l.subtitleText, ui::kBodyFormat, subtitle, p.textSecondary, ui::kLeadingTopWrapped);
    // Starts 8 below whichever subtitle box was chosen, so a taller subtitle pushes the clip down.
    // With the fallback that is 80 below the content top.
    canvas.pushClip({content.left + 8, subtitle.bottom + 8, content.right - 8, content.bottom - 8});

    // The controls are found by position: 0 language, 1 theme, 2 to 6 check boxes, 7 the notify
    // field, 8 to 12 check boxes. A change to the layout's order must be made here too.
    const ControlLayout& language = l.controls[0];
    const ControlLayout& theme = l.controls[1];
    labelBeside(canvas, l.labelLeft, language, l.languageLabel, p);
    if (!language.listOpen) dropDown(canvas, s, language);
    labelBeside(canvas, l.labelLeft, theme, l.themeLabel, p);
    if (!theme.listOpen) dropDown(canvas, s, theme);
    for (std::size_t i = 2; i <= 6; ++i) SettingsPainter::drawCheckBox(canvas, l.controls[i], p);
    const ControlLayout& notify = l.controls[7];
    if (l.notifyLabelRect.counts()) {
        SettingsPainter::drawLabel(canvas, l.notifyLabelRect.left, l.notifyLabelRect.right - l.notifyLabelRect.left,
                                   l.notifyLabelRect.top, l.notifyLabelRect.bottom, l.notifyLabel, p);
    } else {
        // Without its own rectangle the label fills the space left of the field, less a gap of 8
        // and at least 40 wide: with labels at 16 and the field at 148 it gets 124.
        SettingsPainter::drawLabel(canvas, l.labelLeft, std::max(40.0f, notify.rect.left - l.labelLeft - 8),
                                   notify.rect.top, notify.rect.bottom, l.notifyLabel, p);
    }
    SettingsPainter::drawTextInput(canvas, notify, p, false, measurer);
    text(canvas, notify.hintText, ui::kBodyFormat, l.notifyNoteRect, p.textMuted, ui::kLeadingTopWrapped);
    for (std::size_t i = 8; i <= 12; ++i) SettingsPainter::drawCheckBox(canvas, l.controls[i], p);
    // Pairs controls 9 to 12 with note rectangles 0 to 3. Control 8 gets no note from this loop.
    for (std::size_t i = 0; i < 4; ++i) {
        text(canvas, l.controls[9 + i].hintText, ui::kBodyFormat, l.switchNoteRects[i], p.textMuted,
             ui::kLeadingTopWrapped);
    }
    text(canvas, l.startupNote, ui::kBodyFormat, l.startupNoteRect, p.textMuted, ui::kLeadingTopWrapped);
    // Drawn after all rows, so an open language list covers the theme box and the check boxes
    // below. Unlike on the receipt page the clip still holds, so the list is cut at the page's
    // edge.
    if (language.listOpen) dropDown(canvas, s, language);
    if (theme.listOpen) dropDown(canvas, s, theme);
    canvas.popClip();
}

}  // namespace zlv::settingswin
