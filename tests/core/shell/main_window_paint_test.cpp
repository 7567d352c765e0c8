/*
 * Paints the main window, its cards, the message overlay and single controls onto a recording
 * canvas, then checks the recorded calls: fill colours at chosen points, texts inside rectangles
 * and the order of drawing. In the window tests idle() gives an input that the test changes,
 * paint() runs paintMainWindow and returns the canvas with the output, and most coordinates come
 * from the layout in that output. A moved control is therefore still found, while a changed
 * colour, text or order fails. The overlay and primitive tests call their drawing functions
 * directly, and the tooltip test computes a layout without painting.
 */
#include "core/shell/main_window_paint.h"

#include <gtest/gtest.h>

#include "core/shell/message_overlay_paint.h"
#include "core/shell/paint_primitives.h"
#include "tests/support/recording_canvas.h"
#include "tests/support/text_fit.h"
#include "ui/text_catalog.h"

namespace zlv::shell {
namespace {

using test::DrawCall;
using test::RecordingCanvas;

// Several expectations are tied to this size: the point (kW - 2, kH - 2) must stay bare
// background, and the overlay card is 388 wide because the window is 420. Tests whose cards need
// more room pass a height of 600 to paint().
constexpr float kW = 420, kH = 300;

// A point without a fill gives an empty optional and so false, which makes the test fail instead
// of reading a missing colour. The parameters are int so that the case tables can hold plain int
// arrays; the casts narrow them for sameRgb, so values must stay within 0 to 255.
bool rgbIs(const std::optional<ui::Color>& c, int r, int g, int b) {
    return c && c->sameRgb(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b));
}

// Keeps the canvas and the painter's output together by value, so a test can look up a rectangle
// in out.layout and probe the canvas at that place after paint() has returned.
struct Painted {
    explicit Painted(float h) : canvas(kW, h) {}
    RecordingCanvas canvas;
    MainWindowPaintOutput out;
};

// A null overlay paints the window alone. With an overlay, the painter also writes the card and
// button rectangles back into the caller's object, which is how the overlay test finds its
// buttons.
Painted paint(const MainWindowPaintInput& in, MessageOverlayState* overlay = nullptr, float height = kH) {
    Painted p(height);
    paintMainWindow(p.canvas, in, overlay, p.out);
    // An EXPECT and not an ASSERT: the fatal form returns without a value, so it does not compile
    // in a function that returns Painted.
    EXPECT_TRUE(p.canvas.balanced());
    return p;
}

// Sets just the language, theme and title and leaves the other fields at their defaults, which the
// tests rely on for a stopped window without cards. A new default in MainWindowPaintInput can
// therefore change what many of these tests paint.
MainWindowPaintInput idle(bool light = true) {
    MainWindowPaintInput in;
    in.language = "en";
    in.lightTheme = light;
    in.title = u"Zelvane";
    return in;
}

// The last text drawn inside a rectangle (its centre in the rectangle).
const DrawCall* textIn(const RecordingCanvas& c, const RectF& r) {
    // Walks backwards because a later call covers an earlier one, so the text found is the one on
    // top. A null result means that no text has its centre in the rectangle. The pointer refers
    // into c.calls: it must not be used after the canvas is gone or its calls are cleared.
    for (auto it = c.calls.rbegin(); it != c.calls.rend(); ++it) {
        if (it->kind == DrawCall::Kind::Text && r.contains(it->rect.centre().x, it->rect.centre().y)) return &*it;
    }
    return nullptr;
}

TEST(MainWindowPaint, RegionsAndColoursInBothThemes) {
    struct Case {
        bool light;
        int bg[3], dot[3];
    };
    // The caption band and the enabled start button are expected in the same colours for both
    // cases, so they are written out in the loop; the background and the dot differ by theme and
    // come from the table.
    const Case cases[] = {{true, {245, 246, 248}, {96, 103, 114}}, {false, {32, 32, 36}, {156, 162, 172}}};
    for (const auto& c : cases) {
        const Painted p = paint(idle(c.light));
        const MainWindowLayout& l = p.out.layout;
        EXPECT_TRUE(rgbIs(p.canvas.fillAt(100, 10), 254, 114, 0)) << c.light;  // caption band, fixed colour
        EXPECT_TRUE(rgbIs(p.canvas.fillAt(kW - 2, kH - 2), c.bg[0], c.bg[1], c.bg[2])) << c.light;
        const auto dot = l.statusDot.centre();
        EXPECT_TRUE(rgbIs(p.canvas.fillAt(dot.x, dot.y), c.dot[0], c.dot[1], c.dot[2])) << c.light;
        const auto start = l.startButton.centre();
        EXPECT_TRUE(rgbIs(p.canvas.fillAt(start.x, start.y), 36, 71, 165));  // primary, enabled
        EXPECT_EQ(textIn(p.canvas, l.startButton)->text, ui::uiText(12, "en"));
        EXPECT_EQ(textIn(p.canvas, l.statusTitle)->text, ui::uiText(3, "en"));
        EXPECT_EQ(textIn(p.canvas, l.captionBar)->text, u"Zelvane");
        EXPECT_TRUE(p.out.startButtonEnabled);
        EXPECT_FALSE(p.out.secondaryActionShown);
    }
}

// Shows which state wins when two apply. Work in progress decides the dot, the title and whether
// the button is enabled, while the button's label and startButtonIsStop follow armed alone. Armed
// and busy together thus give the busy dot and title 227, with the armed label 14 on a disabled
// button.
TEST(MainWindowPaint, StatusDotTitleAndStartButtonFollowTheState) {
    struct Case {
        const char* name;
        bool armed, admission;
        int dot[3];
        ui::UiTextId title, button;
        bool enabled;
    };
    const Case cases[] = {
        {"armed", true, false, {14, 138, 71}, 2, 14, true},
        {"busy", false, true, {161, 98, 7}, 227, 12, false},
        {"armed and busy", true, true, {161, 98, 7}, 227, 14, false},
    };
    for (const auto& c : cases) {
        MainWindowPaintInput in = idle();
        in.status.armed = c.armed;
        in.admissionInProgress = c.admission;
        in.advisoryCardKind = AdvisoryCardKind::OpenReceipt;  // never a secondary action while armed or busy
        const Painted p = paint(in);
        const auto& l = p.out.layout;
        EXPECT_TRUE(
            rgbIs(p.canvas.fillAt(l.statusDot.centre().x, l.statusDot.centre().y), c.dot[0], c.dot[1], c.dot[2]))
            << c.name;
        EXPECT_EQ(textIn(p.canvas, l.statusTitle)->text, ui::uiText(c.title, "en")) << c.name;
        EXPECT_EQ(textIn(p.canvas, l.startButton)->text, ui::uiText(c.button, "en")) << c.name;
        EXPECT_EQ(p.out.startButtonEnabled, c.enabled) << c.name;
        EXPECT_EQ(p.out.startButtonIsStop, c.armed) << c.name;
        const auto s = l.startButton.centre();
        // The enabled fill is checked in the theme test; here the grey fill confirms that the
        // button is also painted as disabled, and not merely reported so in the output.
        if (!c.enabled) {
            EXPECT_TRUE(rgbIs(p.canvas.fillAt(s.x, s.y), 227, 229, 234)) << c.name;
        }
        EXPECT_FALSE(p.out.secondaryActionShown) << c.name;
    }
}

TEST(MainWindowPaint, CountersAreRedOnlyForErrorsAndInterruptionsAboveZero) {
    // The values differ so that a swapped tile shows up: 5 finished, 4 succeeded, 1 failed and 0
    // failures before mutation. Just the third is expected in the error colour, since the fourth
    // is zero and the first two stay plain although they are above zero.
    MainWindowPaintInput in = idle(false);
    in.status.jobsFinished = 5;
    in.status.jobsSucceeded = 4;
    in.status.jobsFailed = 1;
    in.preMutationFailures = 0;
    const Painted p = paint(in);
    const ui::ThemePalette dark = ui::makeDarkPalette();
    const ui::Color expected[4] = {dark.textPrimary, dark.textPrimary, dark.error, dark.textPrimary};
    const char16_t* values[4] = {u"5", u"4", u"1", u"0"};
    for (std::size_t i = 0; i < 4; ++i) {
        const RectF& t = p.out.layout.counterTiles[i];
        // Limits the search to the top 26 units of the tile. Any other text lower in the tile has
        // its centre outside this strip, so it cannot be taken for the number.
        const DrawCall* number = textIn(p.canvas, {t.left, t.top, t.right, t.top + 26});
        ASSERT_NE(number, nullptr) << i;
        EXPECT_EQ(number->text, values[i]);
        EXPECT_EQ(number->colour, expected[i]) << i;
        EXPECT_TRUE(number->format.tabularFigures);
    }
    EXPECT_TRUE(rgbIs(expected[2], 255, 158, 150));
}

TEST(MainWindowPaint, SecondaryActionNarrowsTheStatusLines) {
    MainWindowPaintInput in = idle();
    in.advisoryCardKind = AdvisoryCardKind::OpenReceipt;
    const Painted p = paint(in);
    const RectF& start = p.out.layout.startButton;
    ASSERT_TRUE(p.out.secondaryActionShown);
    // The secondary button is 180 wide and ends 8 before the start button: from start.left - 188
    // to start.left - 8. The status title must then end another 8 further left, at start.left -
    // 196, or it would run into the button.
    EXPECT_EQ(p.out.secondaryActionRect, (RectF{start.left - 188, start.top, start.left - 8, start.bottom}));
    EXPECT_EQ(textIn(p.canvas, p.out.secondaryActionRect)->text, ui::uiText(272, "en"));
    const DrawCall* title = p.canvas.findText(ui::uiText(3, "en"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->rect.right, start.left - 196);
}

TEST(MainWindowPaint, BlockerAndAdvisoryCardsAndTheIndicator) {
    MainWindowPaintInput in = idle();
    // The block reason and the advisory are different codes on purpose. An advisory equal to the
    // blocker is dropped from the visible ones, and then there would be no second card to measure.
    in.blockReasonCode = "open_receipt";
    in.advisoryReasons = {"paper_or_cover"};
    in.staleClaimCount = 2;
    for (const bool hovered : {false, true}) {
        in.hover = hovered ? MainWindowHit::JobsPill : MainWindowHit::None;
        const Painted p = paint(in);
        const auto& l = p.out.layout;
        // The cards start 12 below whichever of the three blocks above reaches lowest, so a tall
        // device area pushes them down as much as a tall status title does. The advisory card
        // follows 6 below the blocker card.
        const float cardY = std::max({l.statusTitle.bottom, l.deviceArea.bottom, l.startButton.bottom}) + 12;
        EXPECT_EQ(l.blockerCard.top, cardY);
        EXPECT_EQ(l.advisoryCard.top, l.blockerCard.bottom + 6);
        EXPECT_TRUE(rgbIs(p.canvas.fillAt(30, cardY + 10), 253, 243, 224));               // blocker card
        EXPECT_TRUE(rgbIs(p.canvas.fillAt(30, l.advisoryCard.top + 10), 253, 243, 224));  // advisory card
        // The cards' texts are wrapped in their rows, which hold them.
        const DrawCall* advisory = p.canvas.findText(ui::uiText(266, "en"));
        ASSERT_NE(advisory, nullptr);
        EXPECT_TRUE(advisory->style.wrap);
        EXPECT_EQ(advisory->rect, l.advisoryRows[0]);
        EXPECT_NE(p.canvas.findText(ui::uiText(266, "en")), nullptr);
        ASSERT_TRUE(l.jobsPill.counts());
        EXPECT_TRUE(rgbIs(p.canvas.fillAt(l.jobsPill.left + 2, l.jobsPill.centre().y), 253, 243, 224));
        const auto strokes = p.canvas.ofKind(DrawCall::Kind::StrokeRoundedRect);
        // The pill's border is picked out by its exact rectangle, because other rounded outlines
        // are recorded on the same canvas. Hover is expected to change this border, while the fill
        // checked above stays the same in both passes.
        const auto pill = std::find_if(strokes.begin(), strokes.end(), [&](auto* s) { return s->rect == l.jobsPill; });
        ASSERT_NE(pill, strokes.end());
        EXPECT_TRUE(hovered ? (*pill)->colour.sameRgb(161, 98, 7) : (*pill)->colour.sameRgb(227, 229, 234));
        const DrawCall* pillText = textIn(p.canvas, l.jobsPill);
        ASSERT_NE(pillText, nullptr);
        EXPECT_NE(pillText->text.find(u"2"), std::u16string::npos);
    }
}

TEST(MainWindowPaint, BackdropClearsTransparent) {
    MainWindowPaintInput in = idle(false);
    in.backdropApplied = true;
    const Painted p = paint(in);
    // The clear has to be the first call, since a later one would wipe what was already drawn. Its
    // alpha of 0 is the point of the test: an opaque clear would cover the backdrop.
    ASSERT_FALSE(p.canvas.calls.empty());
    EXPECT_EQ(p.canvas.calls.front().kind, DrawCall::Kind::Clear);
    EXPECT_EQ(p.canvas.calls.front().colour.a, 0.0f);
}

// The kept job shared by the recovery card and unfinished list tests. Its file name, job id and
// register number reappear literally in the expected job line, so changing a value here means
// changing those strings too.
core::WaitingJobState preservedJob() {
    core::WaitingJobState w;
    w.reason = core::WaitingReason::FailureAfterPossibleOpenReceipt;
    w.originalInputName = "sale-17.txt";
    w.jobId = "job-1-1";
    w.expectedEcc = "DT000111";
    w.slipNumber = "42";
    return w;
}

TEST(MainWindowPaint, RecoveryCardOnAnotherRegisterDisablesItsCheck) {
    MainWindowPaintInput in = idle();
    in.recoveryCardShown = true;
    in.waitingJob = preservedJob();
    for (const bool mismatch : {false, true}) {
        // The job expects register DT000111. Connecting DT999999 must grey out the check button
        // and add the line that names the right register; with the matching number the button has
        // the primary fill and that line is absent.
        in.connectedEcc = mismatch ? "DT999999" : "DT000111";
        const Painted p = paint(in);
        ASSERT_TRUE(p.out.recoveryCardRect.counts());
        const auto c = p.out.recoveryCheckRect.centre();
        EXPECT_TRUE(mismatch ? rgbIs(p.canvas.fillAt(c.x, c.y), 227, 229, 234)
                             : rgbIs(p.canvas.fillAt(c.x, c.y), 36, 71, 165));
        EXPECT_EQ(p.canvas.findText(u"This job belongs to register\u00A0DT000111", true) != nullptr, mismatch);
        EXPECT_NE(p.canvas.findText(u"sale-17.txt  job-1-1  ECR\u00A0DT000111"), nullptr);
        const auto card = p.out.recoveryCardRect;
        EXPECT_TRUE(rgbIs(p.canvas.fillAt(card.left + 4, card.centre().y), 255, 255, 255));
        // The scrim is what fillAt returns at the window's corner, so it was drawn after the
        // background. The white card checked just before shows that the scrim does not cover the
        // card.
        EXPECT_EQ(*p.canvas.fillAt(2, kH - 2), fixed_colours::kScrim);  // over the background
    }
}

// The card's job line names the register by its short label in the
// card's own language, before its number.
TEST(MainWindowPaint, RecoveryCardJobLineLabelsTheRegisterInItsLanguage) {
    MainWindowPaintInput in = idle();
    in.recoveryCardShown = true;
    in.waitingJob = preservedJob();
    // A command code adds a line to the card: the catalogue text 569 followed by a colon and the
    // code.
    in.waitingJob->datecsCommandCode = "49";
    const std::pair<const char*, std::u16string_view> labels[] = {
        {"en", u"ECR"}, {"ro", u"ECC"}, {"ru", u"\u041A\u041A\u041C"}};
    for (const auto& [language, label] : labels) {
        in.language = language;
        const Painted p = paint(in);
        // The parts of the job line are separated by two spaces, but the label and the number are
        // joined by a no-break space, so that wrapping cannot part them.
        EXPECT_NE(p.canvas.findText(u"sale-17.txt  job-1-1  " + std::u16string(label) + u"\u00A0DT000111"), nullptr)
            << language;
        EXPECT_NE(p.canvas.findText(ui::uiText(569, language) + u": 49", true), nullptr) << language;
    }
}

// A kept job that does not stop processing: after a check without an
// answer the painted card says processing stays stopped only while it is.
TEST(MainWindowPaint, RecoveryCardSaysProcessingStaysStoppedOnlyWhileItIs) {
    MainWindowPaintInput in = idle();
    in.recoveryCardShown = true;
    in.waitingJob = preservedJob();
    // Overrides the shared job's reason and clears its register number, so this card does not
    // depend on which register is connected.
    in.waitingJob->reason = core::WaitingReason::ZReportRequired;
    in.waitingJob->reasonCode = "legacy_stale_claim";
    in.waitingJob->expectedEcc.clear();
    in.preservedCheckVerdict = app::PreservedReceiptVerdict::Undetermined;
    for (const bool armed : {false, true}) {
        in.status.armed = armed;
        const Painted p = paint(in, nullptr, 600);
        // The first check covers both directions: text 583 must be present while stopped and
        // absent while armed. The second then requires a replacement, text 786, when armed, so
        // simply leaving the sentence out would not pass.
        EXPECT_EQ(p.canvas.findText(ui::uiText(583, "en"), true) != nullptr, !armed) << armed;
        EXPECT_NE(p.canvas.findText(ui::uiText(armed ? 786 : 583, "en"), true), nullptr) << armed;
    }
}

TEST(MainWindowPaint, UnfinishedJobsListLiesOverTheRecoveryCard) {
    MainWindowPaintInput in = idle();
    in.recoveryCardShown = true;
    in.waitingJob = preservedJob();
    in.unfinishedJobs.shown = true;
    UnfinishedJobEntryView needsCard;
    needsCard.originalInputName = "sale-17.txt";
    needsCard.matchesWaitingJob = true;
    needsCard.datecsCommandCode = "49";
    needsCard.slipNumber = "42";
    needsCard.needsRecoveryCard = true;
    UnfinishedJobEntryView stale;
    stale.originalInputName = "old.txt";
    in.unfinishedJobs.entries = {needsCard, stale};
    in.unfinishedJobs.notice = u"cannot move";
    const Painted p = paint(in, nullptr, 600);
    ASSERT_EQ(p.out.unfinishedJobItemRects.size(), 2u);
    // Title 52 + two entries of 62, two details of the first, the notice, the buttons.
    EXPECT_FLOAT_EQ(p.out.unfinishedJobsCardRect.height(), 52 + 2 * (62 + 6) + 2 * 18 + 36 + 44);
    // Drawn after the recovery card: its fill wins at the common centre.
    const auto centre = p.out.unfinishedJobsCardRect.centre();
    EXPECT_TRUE(p.out.recoveryCardRect.contains(centre.x, centre.y));
    // The loop keeps the index of the last call made with each card's rectangle, and the
    // comparison shows that the list was drawn later. This works because the two cards have
    // different rectangles.
    std::size_t listFill = 0, recoveryFill = 0;
    for (std::size_t i = 0; i < p.canvas.calls.size(); ++i) {
        if (p.canvas.calls[i].rect == p.out.unfinishedJobsCardRect) listFill = i;
        if (p.canvas.calls[i].rect == p.out.recoveryCardRect) recoveryFill = i;
    }
    EXPECT_GT(listFill, recoveryFill);
    EXPECT_NE(p.canvas.findText(u"Stopped at command: 49  Sale", true), nullptr);
    // The entry that needs the recovery card has its move button disabled (muted label).
    const DrawCall* first = textIn(p.canvas, p.out.unfinishedJobItemRects[0]);
    const DrawCall* second = textIn(p.canvas, p.out.unfinishedJobItemRects[1]);
    EXPECT_TRUE(first->colour.sameRgb(91, 100, 112));
    EXPECT_TRUE(second->colour.sameRgb(20, 23, 28));
    EXPECT_TRUE(p.canvas.findText(u"cannot move")->colour.sameRgb(179, 38, 30));
}

TEST(MainWindowPaint, MessageOverlayIsLastAndStoresItsGeometry) {
    for (const bool light : {true, false}) {
        MessageOverlayState overlay;
        ASSERT_TRUE(beginMessageOverlay(
            overlay, ui::MessageBoxSpec{u"Title", u"Body", {{u"Yes", 6, true, false}, {u"No", 7, false, true}}}));
        // Focus goes to the second button while the accent fill is expected on the first. The two
        // are thus told apart: moving the focus moves the ring and leaves the fills as they are.
        overlay.focusIndex = 1;
        const Painted p = paint(idle(light), &overlay);
        ASSERT_EQ(overlay.buttonRects.size(), 2u);
        // The card leaves 32 of the window's 420 free.
        EXPECT_EQ(overlay.cardRect.width(), 388);  // a 420 wide window
        const ui::ThemePalette pal = ui::selectThemePalette(light);
        const auto yes = overlay.buttonRects[0].centre(), no = overlay.buttonRects[1].centre();
        EXPECT_EQ(p.canvas.fillAt(yes.x, yes.y), pal.accent);
        EXPECT_EQ(p.canvas.fillAt(no.x, no.y), pal.controlBackground);
        EXPECT_EQ(p.canvas.fillAt(overlay.cardRect.left + 3, overlay.cardRect.centre().y), pal.panelBackground);
        EXPECT_EQ(*p.canvas.fillAt(2, 2), fixed_colours::kScrim);
        // Checking the very last call proves that nothing of the window is painted over the
        // overlay. The ring starts 2 to the left of the focused button, so it surrounds the button
        // instead of covering its edge.
        const DrawCall& last = p.canvas.calls.back();
        EXPECT_EQ(last.kind, DrawCall::Kind::StrokeRoundedRect);  // the focus ring on "No"
        EXPECT_EQ(last.colour, pal.focusRing);
        EXPECT_EQ(last.rect.left, overlay.buttonRects[1].left - 2);
    }
}

TEST(MessageOverlayPaint, BrandHeaderDropsTheFirstLine) {
    MessageOverlayState overlay;
    ui::MessageBoxSpec spec{u"About", u"Zelvane 1.0\nsecond line", {}};
    spec.brandHeader = true;
    // The spec passes through prepareMessageBoxSpec before it is moved into the overlay, and must
    // not be used after that move.
    ASSERT_TRUE(prepareMessageBoxSpec(spec));
    ASSERT_TRUE(beginMessageOverlay(overlay, std::move(spec)));
    RecordingCanvas canvas(600, 400);
    paintMessageOverlay(canvas, ui::makeLightPalette(), overlay, 600, 400);
    // In a window 600 wide the card stays at 440, where the margin of the narrow window would give
    // 600 - 32 = 568. The point 40 below its top lies in the brand header, which has the same
    // orange as the caption band.
    EXPECT_EQ(overlay.cardRect.width(), 440);
    EXPECT_TRUE(rgbIs(canvas.fillAt(overlay.cardRect.centre().x, overlay.cardRect.top + 40), 254, 114, 0));
    EXPECT_NE(canvas.findText(u"second line"), nullptr);
    EXPECT_EQ(canvas.findText(u"Zelvane 1.0", true), nullptr);
    EXPECT_NE(canvas.findText(u"About"), nullptr);
    EXPECT_TRUE(canvas.balanced());
}

// A label too wide for its half of a row gives every button a row of its
// own, where it fits; short labels keep two to a row.
TEST(MessageOverlayPaint, ALongButtonLabelTakesAWholeRow) {
    for (const bool longLabel : {false, true}) {
        MessageOverlayState overlay;
        ui::MessageBoxSpec spec{u"Title", u"Text", {}};
        for (int i = 0; i < 4; ++i) {
            // Only the third button gets the long label, yet the first two are expected to part as
            // well. The choice between one and two to a row is made for the whole set, not row by
            // row.
            spec.buttons.push_back(
                {i == 2 && longLabel ? u"Переместить в папку ошибок и продолжить" : u"OK", 200 + i, i == 0, false});
        }
        ASSERT_TRUE(beginMessageOverlay(overlay, std::move(spec)));
        RecordingCanvas canvas(560, 500);
        paintMessageOverlay(canvas, ui::makeLightPalette(), overlay, 560, 500);
        ASSERT_EQ(overlay.buttonRects.size(), 4u);
        EXPECT_EQ(overlay.buttonRects[1].top == overlay.buttonRects[0].top, !longLabel);
        for (const RectF& r : overlay.buttonRects) {
            // Works both ways: with the long label each button must be wider than 300, and with
            // short labels none may be.
            EXPECT_EQ(r.width() > 300, longLabel);
        }
        EXPECT_TRUE(test::textsThatDoNotFit(canvas, canvas.measurer()).empty());
    }
}

TEST(PaintPrimitives, CaptionBandEdges) {
    RecordingCanvas canvas(300, 100);
    drawCaptionBar(canvas, 300, {{0, 0, 0, 32}, {}, false, false, u"Zelvane"});
    EXPECT_TRUE(canvas.calls.empty());  // an empty caption draws nothing, not even the title
    // The title runs from 12 to 246, which is 8 before the button at 254. Without a button it
    // would end 8 before the window's edge, so at a width of 20 it would end at 12, where it
    // starts, and is left out.
    drawCaptionBar(canvas, 300, {{0, 0, 300, 32}, {254, 0, 300, 32}, true, false, u"Zelvane"});
    EXPECT_TRUE(rgbIs(canvas.fillAt(270, 10), 255, 135, 38));
    EXPECT_EQ(canvas.findText(u"Zelvane")->rect, (RectF{12, 0, 246, 32}));
    canvas.calls.clear();
    drawCaptionBar(canvas, 20, {{0, 0, 20, 32}, {}, false, true, u"Zelvane"});
    EXPECT_EQ(canvas.findText(u"Zelvane"), nullptr);  // would end at 12
    EXPECT_TRUE(canvas.balanced());
}

TEST(MainWindowTooltip, TextAndPlacementByElement) {
    const MainWindowLayout l = computeMainWindowLayout(420, {}, "en", nullptr);
    const auto tip = mainWindowTooltip(l, l.minimizeButton.centre().x, 10, 1.5f, "en");
    ASSERT_TRUE(tip.has_value());
    EXPECT_EQ(tip->text, ui::uiText(15, "en"));
    // The position is scaled and then truncated: the button's centre is 23 from the right edge, so
    // (420 - 23) * 1.5 = 595.5 becomes 595. Vertically the caption's 32 scales to 48 and the gap
    // of 8 is added unscaled, giving 56. The pointer position passed in is in unscaled layout
    // units.
    EXPECT_EQ(tip->x, static_cast<int>((420 - 23) * 1.5f));
    EXPECT_EQ(tip->y, 32 * 3 / 2 + 8);
    EXPECT_EQ(mainWindowTooltip(l, l.settingsButton.centre().x, l.settingsButton.centre().y, 1, "en")->text,
              ui::uiText(38, "en"));
    EXPECT_FALSE(mainWindowTooltip(l, l.startButton.centre().x, l.startButton.centre().y, 1, "en").has_value());
}

}  // namespace
}  // namespace zlv::shell

namespace zlv::shell {
namespace {

TEST(PaintPrimitives, ButtonsByKindAndState) {
    struct Case {
        const char* name;
        bool primary, enabled;
        int fill[3], label[3];
        bool outlined;
    };
    // A disabled primary button changes both fill and label, while a disabled secondary one keeps
    // its white fill and its outline and is told apart by the muted label alone.
    const Case cases[] = {
        {"primary", true, true, {36, 71, 165}, {255, 255, 255}, false},
        {"primary disabled", true, false, {227, 229, 234}, {91, 100, 112}, false},
        {"secondary", false, true, {255, 255, 255}, {20, 23, 28}, true},
        {"secondary disabled", false, false, {255, 255, 255}, {91, 100, 112}, true},
    };
    for (const auto& c : cases) {
        test::RecordingCanvas canvas(200, 100);
        drawButton(canvas, {10, 10, 130, 42}, u"Start", c.primary, c.enabled);
        EXPECT_TRUE(rgbIs(canvas.fillAt(70, 26), c.fill[0], c.fill[1], c.fill[2])) << c.name;
        const test::DrawCall* label = canvas.findText(u"Start");
        ASSERT_NE(label, nullptr) << c.name;
        EXPECT_TRUE(label->colour.sameRgb(static_cast<std::uint8_t>(c.label[0]), static_cast<std::uint8_t>(c.label[1]),
                                          static_cast<std::uint8_t>(c.label[2])))
            << c.name;
        EXPECT_EQ(label->style, ui::kCentred);
        EXPECT_EQ(canvas.ofKind(test::DrawCall::Kind::StrokeRoundedRect).size(), c.outlined ? 1u : 0u) << c.name;
    }
}

TEST(PaintPrimitives, HoveredLinkIsUnderlinedAndIconGlyphsFollowEnabled) {
    test::RecordingCanvas canvas(200, 100);
    const LinkColours colours{ui::Color::rgb(20, 23, 28), ui::Color::rgb(36, 71, 165)};
    drawLinkButton(canvas, {16, 10, 114, 38}, u"Input folder", true, colours);
    EXPECT_TRUE(canvas.findText(u"Input folder")->colour.sameRgb(36, 71, 165));
    const auto bars = canvas.ofKind(test::DrawCall::Kind::FillRect);
    ASSERT_EQ(bars.size(), 1u);
    // The underline is inset 4 from each side of the link, from 20 to 110, and lies 7 above its
    // bottom edge, at 31. It is a filled bar 1.2 high, which is why it is looked for among
    // FillRect calls.
    EXPECT_EQ(bars[0]->rect, (RectF{20, 31, 110, 31 + 1.2f}));
    canvas.calls.clear();
    drawLinkButton(canvas, {16, 10, 114, 38}, u"Input folder", false, colours);
    EXPECT_TRUE(canvas.ofKind(test::DrawCall::Kind::FillRect).empty());
    EXPECT_TRUE(canvas.findText(u"Input folder")->colour.sameRgb(20, 23, 28));

    // The calls are cleared between the steps because ofKind searches the whole recording; without
    // this, the icon counts would include earlier drawing.
    canvas.calls.clear();
    drawIconButton(canvas, {0, 0, 28, 28}, MainWindowIcon::Settings, true);
    EXPECT_EQ(canvas.ofKind(test::DrawCall::Kind::Line).size(), 3u);
    EXPECT_EQ(canvas.ofKind(test::DrawCall::Kind::FillEllipse).size(), 3u);
    canvas.calls.clear();
    drawIconButton(canvas, {0, 0, 28, 28}, MainWindowIcon::Document, false);
    EXPECT_EQ(canvas.ofKind(test::DrawCall::Kind::Line).size(), 3u);
    EXPECT_TRUE(canvas.ofKind(test::DrawCall::Kind::StrokeRect)[0]->colour.sameRgb(91, 100, 112));
}

}  // namespace
}  // namespace zlv::shell
