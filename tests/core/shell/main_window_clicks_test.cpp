/*
 * Checks which action a click leads to and where the pointer becomes a hand. Both functions
 * combine the fixed geometry of MainWindowLayout with MainWindowPaintOutput, which tells what the
 * last paint showed and enabled. The tests fill that output by hand, so a button state, notice or
 * card can be tried without painting. The coordinates rely on the layout at width 560 with the
 * built-in text widths, and must be worked out again if that geometry changes.
 */
#include "core/shell/main_window_clicks.h"

#include <gtest/gtest.h>

namespace zlv::shell {
namespace {

// A layout with every element at a known place (the same full layout the
// hit-test table uses: "Input folder" at 114,380, the pill at 16,344 ...).
MainWindowLayout fullLayout() {
    MainWindowLayoutInput in;
    in.blockerCard = true;
    in.blockerLines = 2;
    in.advisoryCount = 3;
    in.jobsPill = true;
    in.activityRow = true;
    return computeMainWindowLayout(560, in, "en", nullptr);
}

TEST(MainWindowClicks, EachElementNamesItsAction) {
    const MainWindowLayout layout = fullLayout();
    using A = MainWindowClickAction;
    struct Case {
        float x, y;
        bool startEnabled, testEnabled, busy;
        A expected;
    };
    // Several points are exact corners, which count as inside: 424,64 is the top left of the start
    // button and 416,112 the bottom right of the device area, which opens the settings. The three
    // rows at 300,360 show that busy turns a click on the disabled test button into a refusal,
    // whereas a button disabled for another reason stays silent.
    const Case cases[] = {
        {424, 64, true, true, false, A::ToggleProcessing},
        {424, 64, false, true, false, A::None},  // a disabled start button does nothing
        {416, 112, true, true, false, A::OpenSettings},
        {263.5f, 380, true, true, false, A::OpenSettings},
        {114, 380, true, true, false, A::OpenInputFolder},
        {122, 352, true, true, false, A::OpenOutputFolder},
        {300, 360, true, true, false, A::StartConnectionTest},
        {300, 360, true, false, true, A::ConnectionTestRefusedBusy},
        {300, 360, true, false, false, A::None},
        {444, 352, true, true, false, A::OpenLogFolder},
        {16, 344, true, true, false, A::UnfinishedJobsIndicator},
        {514, 0, true, true, false, A::None},  // the minimise button is the frame's
        {200, 270, true, true, false, A::None},
    };
    for (const Case& c : cases) {
        MainWindowPaintOutput painted;
        painted.startButtonEnabled = c.startEnabled;
        painted.testConnectionEnabled = c.testEnabled;
        const MainWindowClickContext context{layout, painted, c.busy};
        EXPECT_EQ(mainWindowClickAction(context, c.x, c.y), c.expected) << c.x << "," << c.y;
    }
}

TEST(MainWindowClicks, TheNoticeActionComesBeforeTheElementsAndThePillBeforeIt) {
    const MainWindowLayout layout = fullLayout();
    MainWindowPaintOutput painted;
    painted.startButtonEnabled = true;
    painted.secondaryActionShown = true;
    painted.secondaryActionRect = {400, 50, 560, 120};  // over the start button
    painted.secondaryActionKind = NoticeAction::PrintZReport;
    EXPECT_EQ(mainWindowClickAction({layout, painted, false}, 424, 64), MainWindowClickAction::PrintZReportFromNotice);
    painted.secondaryActionKind = NoticeAction::CheckOpenReceipt;
    EXPECT_EQ(mainWindowClickAction({layout, painted, false}, 424, 64),
              MainWindowClickAction::CheckOpenReceiptFromNotice);
    // The rectangle and kind keep their values; only the flag is lowered, so a leftover rectangle
    // must not catch the click.
    painted.secondaryActionShown = false;
    EXPECT_EQ(mainWindowClickAction({layout, painted, false}, 424, 64), MainWindowClickAction::ToggleProcessing);

    painted.secondaryActionShown = true;
    // This rectangle contains 16,344, the pill's bottom left corner, so both could claim the click
    // and the pill has to win.
    painted.secondaryActionRect = {0, 330, 200, 360};  // over the pill
    EXPECT_EQ(mainWindowClickAction({layout, painted, false}, 16, 344), MainWindowClickAction::UnfinishedJobsIndicator);
}

TEST(MainWindowClicks, HandCursorFollowsWhatIsShown) {
    const MainWindowLayout layout = fullLayout();
    // With a default paint output no card is open, so the layout alone decides.
    MainWindowPaintOutput plain;
    EXPECT_TRUE(mainWindowWantsHandCursor(layout, plain, 114, 380));  // input folder link
    EXPECT_TRUE(mainWindowWantsHandCursor(layout, plain, 16, 344));   // unfinished-jobs pill
    EXPECT_FALSE(mainWindowWantsHandCursor(layout, plain, 424, 64));  // buttons keep the arrow
    EXPECT_FALSE(mainWindowWantsHandCursor(layout, plain, 200, 270));

    // The card spans 20 to 540 across and 40 to 400 down, so it lies over the input folder link at
    // 114,380. The link is still in the layout and would give a hand if the card were not
    // considered first.
    MainWindowPaintOutput card;  // the recovery card covers the window: only its actions
    card.recoveryCardRect = {20, 40, 540, 400};
    card.recoveryCheckRect = {40, 300, 200, 330};
    card.recoveryMoveRect = {220, 300, 380, 330};
    card.recoveryCloseRect = {500, 50, 530, 80};
    EXPECT_TRUE(mainWindowWantsHandCursor(layout, card, 50, 310));
    EXPECT_TRUE(mainWindowWantsHandCursor(layout, card, 510, 60));
    EXPECT_FALSE(mainWindowWantsHandCursor(layout, card, 114, 380));  // the link under the card

    MainWindowPaintOutput list;  // the unfinished-jobs list
    list.unfinishedJobsCardRect = {20, 40, 540, 400};
    list.unfinishedJobItemRects = {{40, 100, 500, 130}, {40, 140, 500, 170}};
    list.unfinishedJobsOpenFolderRect = {40, 350, 200, 380};
    list.unfinishedJobsCloseRect = {500, 50, 530, 80};
    // 60,150 falls in the second item, which spans 140 to 170 down, so items after the first are
    // searched too.
    EXPECT_TRUE(mainWindowWantsHandCursor(layout, list, 60, 150));
    EXPECT_TRUE(mainWindowWantsHandCursor(layout, list, 60, 360));
    // This point is inside the card but below both items and above the folder button.
    EXPECT_FALSE(mainWindowWantsHandCursor(layout, list, 60, 200));
    // x 16 is left of the card's edge at 20, so the card does not cover the pill here. An open
    // list still takes the hand away from everything behind it, not just from what it overlaps.
    EXPECT_FALSE(mainWindowWantsHandCursor(layout, list, 16, 344));
}

}  // namespace
}  // namespace zlv::shell
