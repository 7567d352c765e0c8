/*
 * Checks where the folders, application and receipt pages put their controls, using plain input
 * structures and no window. Three helpers supply a filled-in page each; a test lays it out,
 * changes a few fields and compares the second layout with the first. Most positions are given
 * relative to the content rectangle or to a neighbouring control, so a bare number such as 6 or 74
 * is the spacing under test. The receipt page needs two steps in order: layoutReceiptPage, then
 * placeReceiptPreview, which puts the preview panel and the clip rectangle into the same layout.
 */
#include <gtest/gtest.h>

#include "core/settings_window/application_page.h"
#include "core/settings_window/folders_page.h"
#include "core/settings_window/receipt_page.h"
#include "core/settings_window/settings_window_host.h"

namespace zlv::settingswin {
namespace {

// 492 x 488 DIP and not placed at 0,0, so a layout that left out the content's origin would fail.
const RectF kContent{196, 12, 688, 500};
const EstimatingSettingsTextMeasurer kMeasurer;

TextInputState field(std::u16string text) {
    TextInputState s;
    s.setText(text);
    return s;
}

// The folder paths are short enough to fit their fields; tests of shortening put in longer ones.
FoldersPageInputs folderInputs() {
    FoldersPageInputs in;
    in.title = u"Folders";
    in.jobsHeading = u"Jobs";
    in.resultsHeading = u"Results";
    in.errorsHeading = u"Errors";
    in.logsHeading = u"Logs";
    in.inputFolder = field(u"C:\\In");
    in.outputFolder = field(u"C:\\Out");
    in.errorFolder = field(u"C:\\Err");
    in.logFolder = field(u"C:\\Logs");
    in.inputMask = field(u"*.txt");
    in.outputExtension = field(u".out");
    in.browseLabel = u"Browse…";
    in.inputFolderLabel = u"Input folder";
    in.inputMaskHint = u"Which files to process. Example: *.txt";
    in.outputExtensionHint = u"Result file extension. Example: .out";
    in.exampleLabel = u"Result file example";
    in.exampleText = u"check001.out";
    in.appendDateTimeLabel = u"Add date and time to the result file name";
    return in;
}

TEST(FoldersPageLayout, RowsColumnsAndCaptionLines) {
    const FoldersPageLayout p = layoutFoldersPage(kContent, folderInputs(), kMeasurer);
    // 196 + 16 of padding + 124 for the label column + a gap of 8 = 344.
    EXPECT_EQ(p.fieldLeft, kContent.left + 16 + 124 + 8);
    // Counted from the right edge: 688 - 16 of padding - 96 for the button - a gap of 8 = 568.
    EXPECT_EQ(p.inputFolderField.rect.right, kContent.right - 16 - 96 - 8);
    // The page header takes 74 DIP, so the first heading starts at 12 + 74 = 86 and the first
    // field 18 lower, at 104.
    EXPECT_EQ(p.jobsHeadingRect.top, kContent.top + 74);
    EXPECT_EQ(p.inputFolderField.rect.top, kContent.top + 74 + 18);
    EXPECT_EQ(p.inputFolderBrowse.rect.right, kContent.right - 16);
    EXPECT_EQ(p.inputFolderBrowse.rect.bottom - p.inputFolderBrowse.rect.top, 28);
    EXPECT_EQ(p.inputMaskField.rect.right - p.inputMaskField.rect.left, 160);
    EXPECT_EQ(p.inputMaskField.rect.top, p.inputFolderField.rect.bottom + 6);
    EXPECT_EQ(p.maskHintRect.top, p.inputMaskField.rect.bottom + 2);
    // Here and below, counts() tells a rectangle that was laid out from one that was left out.
    EXPECT_TRUE(p.errorFolderCaptionRect.counts());
    EXPECT_EQ(p.errorFolderField.hintText, u"C:\\Err");
    EXPECT_EQ(p.appendDateTimeBox.kind, ControlKind::CheckBox);
    // Id 0 marks a control that was left out, as with the receipt page's promo box, so no control
    // of this page may have it.
    for (const ControlLayout* c : p.controls()) EXPECT_NE(c->id, 0);

    // An empty hint takes no room but its 6-DIP gap; no error folder: no caption line.
    FoldersPageInputs in = folderInputs();
    in.inputMaskHint.clear();
    in.errorFolder = field(u"");
    const FoldersPageLayout q = layoutFoldersPage(kContent, in, kMeasurer);
    EXPECT_FALSE(q.maskHintRect.counts());
    EXPECT_EQ(q.resultsHeadingRect.top, q.inputMaskField.rect.bottom + 6);
    EXPECT_FALSE(q.errorFolderCaptionRect.counts());
    // Without the caption line the next control moves up and keeps just the usual 6-DIP gap to the
    // field.
    EXPECT_EQ(q.successActionList.rect.top, q.errorFolderField.rect.bottom + 6);
}

// A folder field is one line tall whatever its path: a shortened path that
// the renderer's line breaking would still wrap (it breaks a little before
// the widths it reports add up) does not make the field taller than the others.
TEST(FoldersPageLayout, ALongPathKeepsTheFieldOneLineTall) {
    // Measures the wrapped height as if there were 24 DIP less room and leaves textWidth alone. A
    // path shortened to fit by textWidth can then still wrap by wrappedTextHeight, which is the
    // disagreement under test.
    struct EarlyBreaking : EstimatingSettingsTextMeasurer {
        float wrappedTextHeight(std::u16string_view text, float width) const override {
            return EstimatingSettingsTextMeasurer::wrappedTextHeight(text, width - 24);
        }
    } measurer;
    FoldersPageInputs in = folderInputs();
    in.errorFolder = field(u"C:\\Shop\\Data\\Olvetra\\Exchange\\Returned receipts\\Kept for the operator\\Today");
    const FoldersPageLayout p = layoutFoldersPage(kContent, in, measurer);
    ASSERT_NE(p.errorFolderField.valueText, in.errorFolder.text);  // shortened
    const auto height = [](const ControlLayout& c) { return c.rect.bottom - c.rect.top; };
    // The fixed value is needed beside the comparisons: if all the fields grew alike, the
    // comparisons alone would still hold.
    EXPECT_EQ(height(p.errorFolderField), 32);
    EXPECT_EQ(height(p.errorFolderField), height(p.inputFolderField));
    EXPECT_EQ(height(p.errorFolderField), height(p.logFolderField));
}

TEST(FoldersPageLayout, LongPathsAreShortenedAndThePageScrolls) {
    FoldersPageInputs in = folderInputs();
    const std::u16string deep = u"C:\\Shop\\Data\\Olvetra\\Exchange\\Incoming\\Today\\Morning";
    in.inputFolder = field(deep);
    // As wide as kContent but 288 DIP tall instead of 488, so the rows no longer fit.
    const RectF narrow{196, 12, 688, 300};
    const FoldersPageLayout p = layoutFoldersPage(narrow, in, kMeasurer);
    EXPECT_NE(p.inputFolderField.valueText, deep);
    // The end of the path has to survive the shortening, and the full path stays available in
    // hintText.
    EXPECT_NE(p.inputFolderField.valueText.find(u"...\\Today\\Morning"), std::u16string::npos);
    EXPECT_EQ(p.inputFolderField.hintText, deep);
    // The text has the field's width less 16 DIP of inner space; half a DIP is allowed for
    // rounding.
    EXPECT_LE(kMeasurer.textWidth(p.inputFolderField.valueText), p.fieldWidth - 16 + 0.5f);
    ASSERT_TRUE(p.scrollBarVisible);
    // The thumb keeps a minimum height, so it can still be grabbed on a long page.
    EXPECT_GE(p.scrollThumbRect.bottom - p.scrollThumbRect.top, 24);
    // contentHeight leaves out the 74-DIP header, and the total adds 12 DIP more.
    EXPECT_EQ(p.totalHeight, p.contentHeight + 74 + 12);

    // Scrolling moves the rows up by the offset and the thumb down. The content height must not
    // depend on the offset, or the scroll range would change during scrolling.
    in.scroll = 40;
    const FoldersPageLayout scrolled = layoutFoldersPage(narrow, in, kMeasurer);
    EXPECT_EQ(scrolled.inputFolderField.rect.top, p.inputFolderField.rect.top - 40);
    EXPECT_EQ(scrolled.contentHeight, p.contentHeight);
    EXPECT_GT(scrolled.scrollThumbRect.top, p.scrollThumbRect.top);

    const FoldersPageLayout wide = layoutFoldersPage({196, 12, 688, 900}, folderInputs(), kMeasurer);
    EXPECT_FALSE(wide.scrollBarVisible);
    EXPECT_FALSE(wide.scrollThumbRect.counts());
}

ApplicationPageInputs appInputs() {
    ApplicationPageInputs in;
    in.title = u"Application";
    in.subtitle = u"Language, theme, and window behaviour.";
    in.notifyLabel = u"Notify after (sec.)";
    in.notifyField = field(u"120");
    in.notifyNote = u"After Windows starts the register may answer late.";
    in.startupNote = u"By default the application starts with Windows.";
    // Each log switch gets a note, so a test can clear one and watch the rows below close up.
    for (auto& row : in.logSwitches) row.note = u"Off by default.";
    return in;
}

TEST(ApplicationPageLayout, RowsScrollNotesAndTheNotifyField) {
    const ApplicationPageLayout p = layoutApplicationPage(kContent, appInputs(), kMeasurer);
    EXPECT_EQ(p.controlLeft, kContent.left + 148);
    // The controls share both edges except for 92, the notify field: it is 80 DIP wide and ends at
    // the same 672, so it starts at 592 instead of 344.
    for (const ControlLayout& c : p.controls) {
        EXPECT_EQ(c.rect.right, kContent.right - 16) << c.id;
        if (c.id != 92) {
            EXPECT_EQ(c.rect.left, p.controlLeft) << c.id;
        }
    }
    // The first and last ids are pinned because tests address these controls by index, and a
    // reordered array would make them look at the wrong rows.
    EXPECT_EQ(p.controls[0].id, 85);
    EXPECT_EQ(p.controls[12].id, 97);
    EXPECT_EQ(p.controls[0].rect.top, p.subtitleRect.bottom + 8);
    EXPECT_EQ(p.controls[1].rect.top, p.controls[0].rect.top + 38);
    const ControlLayout* notify = p.find(92);
    ASSERT_NE(notify, nullptr);
    EXPECT_EQ(notify->rect.right - notify->rect.left, 80);
    EXPECT_EQ(notify->rect.bottom - notify->rect.top, 32);
    EXPECT_EQ(notify->hintText, u"After Windows starts the register may answer late.");
    EXPECT_TRUE(p.switchNoteRects[0].counts());

    ApplicationPageInputs in = appInputs();
    // The offset moves the rows but not the title, which stays outside the scrolled part.
    in.scroll = 100;
    const ApplicationPageLayout scrolled = layoutApplicationPage(kContent, in, kMeasurer);
    EXPECT_EQ(scrolled.titleRect, p.titleRect);
    EXPECT_EQ(scrolled.controls[4].rect.top, p.controls[4].rect.top - 100);
    EXPECT_EQ(scrolled.contentHeight, p.contentHeight);

    in = appInputs();
    in.logSwitches[0].note.clear();
    const ApplicationPageLayout noNote = layoutApplicationPage(kContent, in, kMeasurer);
    EXPECT_FALSE(noNote.switchNoteRects[0].counts());
    // With its note gone the row falls back to the 38-DIP step of a plain row. Note 0 belongs to
    // controls[9], so the gain shows in the position of controls[10].
    EXPECT_EQ(noNote.controls[10].rect.top, noNote.controls[9].rect.top + 38);

    // A label that wraps to two lines makes its row taller; the field stays centred on it.
    in = appInputs();
    // At the estimated 6.5 DIP a character this is 780 DIP, wider than the whole card, so it has
    // to wrap.
    in.notifyLabel = std::u16string(120, u'x');
    const ApplicationPageLayout wrapped = layoutApplicationPage(kContent, in, kMeasurer);
    const float h = wrapped.notifyLabelRect.bottom - wrapped.notifyLabelRect.top;
    EXPECT_GT(h, 32);
    const ControlLayout* f = wrapped.find(92);
    // Half of the height beyond the field's 32 DIP lies above it: a label 40 DIP tall would put
    // the field 4 DIP below the label's top.
    EXPECT_FLOAT_EQ(f->rect.top - wrapped.notifyLabelRect.top, (h - 32) / 2);
}

// Leaves both check boxes and the non-ASCII note at their defaults, so the base page has the
// advertising text and the QR code switched off and no note.
ReceiptPageInputs receiptInputs() {
    ReceiptPageInputs in;
    in.title = u"Receipt appearance";
    in.cashierCaption = u"Cashier name";
    in.cashierHint = u"Optional line on the receipt";
    in.advertisingLabel = u"Advertising text";
    in.printQrLabel = u"Print QR code";
    in.charactersRemainingText = u"Characters remaining: 279";
    in.characterLimitText = u"Character limit: 42 (default)";
    in.promoOrderLabel = u"Promo print order";
    in.promoOrderHint = u"Applies only to receipts that print both.";
    return in;
}

TEST(ReceiptPageLayout, EmptyTextsTakeNoRoomAndSwitchesEnableTheirControls) {
    const ReceiptPageLayout p = layoutReceiptPage(kContent, receiptInputs(), kMeasurer);
    EXPECT_EQ(p.advertisingCheck.rect.top, p.cashierHintRect.bottom + 6);
    // The line editor depends on the advertising check box, and the QR data and size on the QR
    // one. The unit mode box depends on neither and stays enabled.
    EXPECT_FALSE(p.editLinesButton.enabled);
    EXPECT_FALSE(p.qrDataField.enabled);
    EXPECT_FALSE(p.qrSizeBox.enabled);
    EXPECT_TRUE(p.unitModeBox.enabled);
    EXPECT_FALSE(p.nonAsciiNoteRect.counts());
    // The label follows the counter by 4 DIP when there is no note; with a note it follows that by
    // 6, as checked further down.
    EXPECT_EQ(p.promoOrderLabelRect.top, p.charactersRemainingRect.bottom + 4);
    EXPECT_EQ(p.promoOrderBox.rect.top, p.promoOrderLabelRect.bottom + 2);

    ReceiptPageInputs in = receiptInputs();
    in.cashierHint.clear();
    in.advertisingChecked = true;
    in.qrChecked = true;
    in.nonAsciiNote = u"Characters outside ASCII 32–127 will be dropped when printing.";
    const ReceiptPageLayout q = layoutReceiptPage(kContent, in, kMeasurer);
    // Leaving out the hint also changes the gap: 6 DIP below a hint, but 10 below the bare
    // caption.
    EXPECT_EQ(q.advertisingCheck.rect.top, q.cashierCaptionRect.bottom + 10);
    EXPECT_TRUE(q.editLinesButton.enabled);
    EXPECT_TRUE(q.qrDataField.enabled);
    EXPECT_TRUE(q.qrSizeBox.enabled);
    EXPECT_EQ(q.promoOrderLabelRect.top, q.nonAsciiNoteRect.bottom + 6);

    // An empty label drops the box together with it. The box then has id 0, the value
    // hitTestReceiptPage returns when nothing is hit.
    in.promoOrderLabel.clear();
    const ReceiptPageLayout r = layoutReceiptPage(kContent, in, kMeasurer);
    EXPECT_EQ(r.promoOrderBox.id, 0);
    EXPECT_FALSE(r.promoOrderBox.rect.counts());
}

TEST(ReceiptPagePreview, PanelHeightCapAndCheckSquares) {
    ReceiptPreviewDocument doc;
    doc.notice = u"Settings preview — not a fiscal receipt. Not for customers.";
    doc.lines.assign(3, std::string(42, ' '));
    // Not const, because placeReceiptPreview writes into it. The same layout is placed again below
    // with more lines, so a second call has to replace the first result completely.
    ReceiptPageLayout p = layoutReceiptPage(kContent, receiptInputs(), kMeasurer);
    placeReceiptPreview(p, kContent, doc, kMeasurer);
    EXPECT_EQ(p.previewRect.bottom, kContent.bottom - 16);
    EXPECT_EQ(p.previewRect.left, kContent.left + 16);
    // Content needs 13 x 4 + 18 + 38 = 108 (the notice wraps to one line).
    EXPECT_FLOAT_EQ(p.previewRect.bottom - p.previewRect.top, 108);
    // The rows are clipped 8 DIP above the panel, so they do not show through at its edge.
    EXPECT_EQ(p.contentClipRect.bottom, p.previewRect.top - 8);
    EXPECT_EQ(p.preview.lines.size(), 3u);

    // Many lines: at most 48% of the height below the page header.
    doc.lines.assign(60, std::string(42, ' '));
    // Below the header and above the bottom margin this card has 900 - 86 - 16 = 798 DIP, and 48%
    // of that is 383.04. Sixty lines of 13 DIP need 780 for themselves, so the cap applies.
    const RectF tall{196, 12, 688, 900};
    ReceiptPageLayout t = layoutReceiptPage(tall, receiptInputs(), kMeasurer);
    placeReceiptPreview(t, tall, doc, kMeasurer);
    EXPECT_FLOAT_EQ(t.previewRect.bottom - t.previewRect.top, (tall.bottom - (tall.top + 74) - 16) * 0.48f);
    // In the shorter card the QR check square pushes the panel down instead.
    placeReceiptPreview(p, kContent, doc, kMeasurer);
    // The cap alone would allow (500 - 86 - 16) x 0.48 = 191.04 DIP and put the top at 484 -
    // 191.04 = 292.96. The square takes precedence: it starts 7 DIP into the check box row, is 18
    // tall and keeps a gap of 8.
    EXPECT_FLOAT_EQ(p.previewRect.top, p.qrCheck.rect.top + 7 + 18 + 8);

    // A short window: the QR check square is never hidden, the panel keeps 72 DIP.
    const RectF shortContent{196, 12, 688, 330};
    ReceiptPageLayout s = layoutReceiptPage(shortContent, receiptInputs(), kMeasurer);
    placeReceiptPreview(s, shortContent, doc, kMeasurer);
    const float squareTop = s.qrCheck.rect.top + 7;
    // The height is a difference of two float edges, hence the small tolerance.
    EXPECT_GE(s.previewRect.bottom - s.previewRect.top, 72 - 0.01f);
    // Either the panel clears the square and its gap, or it is already down to 72 DIP and cannot
    // give way further; here that puts its top at 314 - 72 = 242.
    EXPECT_TRUE(s.previewRect.top >= squareTop + 18 + 8 || s.previewRect.top == s.previewRect.bottom - 72);
    // The clip may end 8 DIP above the panel as usual, but where that would cut into the square it
    // has to reach the square's bottom edge.
    EXPECT_GE(s.contentClipRect.bottom, std::min(squareTop + 18, s.previewRect.top - 8));
}

TEST(ReceiptPageHitTest, DisabledAndClippedControlsAreNotHit) {
    ReceiptPageLayout p = layoutReceiptPage(kContent, receiptInputs(), kMeasurer);
    ReceiptPreviewDocument doc;
    doc.lines.assign(3, std::string(42, ' '));
    // Has to come before the probes, since one of them aims at a point under the panel placed
    // here.
    placeReceiptPreview(p, kContent, doc, kMeasurer);
    const auto centre = [](const ControlLayout& c) {
        return std::pair{(c.rect.left + c.rect.right) / 2, (c.rect.top + c.rect.bottom) / 2};
    };
    auto [ux, uy] = centre(p.unitModeBox);
    // 75 is the id of the unit mode box. A result of 0 below stands for no hit, whether the
    // control is disabled or covered.
    EXPECT_EQ(hitTestReceiptPage(p, 0, ux, uy), 75);
    auto [ex, ey] = centre(p.editLinesButton);
    EXPECT_EQ(hitTestReceiptPage(p, 0, ex, ey), 0);                      // disabled
    EXPECT_EQ(hitTestReceiptPage(p, 0, ux, p.previewRect.top + 20), 0);  // under the preview panel
    // Looking up by id still finds a disabled control, unlike the hit test; an id that this layout
    // does not carry gives an empty optional.
    EXPECT_EQ(controlLayoutForId(p, 80)->enabled, false);
    EXPECT_FALSE(controlLayoutForId(p, 78).has_value());
}

TEST(ReceiptPageTexts, QrCounterAndNote) {
    // The counter counts down from what the register's QR request holds
    // (213 data bytes less "4", the size and three TABs): 208 characters at
    // sizes 3 to 9, 207 at size 10. Past it the count goes below 0 (Save
    // refuses such settings).
    EXPECT_EQ(qrCharactersRemainingText("", 5, "en"), u"Characters remaining: 208");
    // Size 10 is written with two digits and so costs one more byte: 213 - 1 - 2 - 3 = 207,
    // against 213 - 1 - 1 - 3 = 208 for a single digit.
    EXPECT_EQ(qrCharactersRemainingText("", 10, "en"), u"Characters remaining: 207");
    EXPECT_EQ(qrCharactersRemainingText(std::string(208, 'a'), 3, "en"), u"Characters remaining: 0");
    // The same text that exactly fills size 3 is one too long at size 10, and the count is not
    // held at 0.
    EXPECT_EQ(qrCharactersRemainingText(std::string(208, 'a'), 10, "en"), u"Characters remaining: -1");
    EXPECT_EQ(qrCharactersRemainingText(std::string(207, 'a'), 4, "en"), u"Characters remaining: 1");
    // Six bytes, of which a, b and c count: 208 - 3 = 205. The TAB and the two bytes of the
    // accented letter use up nothing.
    EXPECT_EQ(qrCharactersRemainingText("ab\tc\xC3\xA9", 5, "en"), u"Characters remaining: 205");
    EXPECT_TRUE(qrNonAsciiNote("", "en").empty());
    // Length alone can bring up the note: 279 plain letters do not, 280 do. This limit is separate
    // from the 208 that the counter starts from.
    EXPECT_TRUE(qrNonAsciiNote(std::string(279, 'a'), "en").empty());
    EXPECT_FALSE(qrNonAsciiNote(std::string(280, 'a'), "en").empty());
    // A single TAB or accented letter is enough for the note, however short the text; these are
    // also the characters that the counter leaves out.
    EXPECT_FALSE(qrNonAsciiNote("a\tb", "en").empty());
    EXPECT_FALSE(qrNonAsciiNote("caf\xC3\xA9", "en").empty());
}

}  // namespace
}  // namespace zlv::settingswin
