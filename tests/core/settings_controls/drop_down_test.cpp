/*
 * Checks the logic of a drop-down list without any window: values go in and the returned state,
 * geometry or row index is compared. A command turns one list state into the next, while the
 * geometry places the list around its control and is then used to find the row under a point. The
 * tests share no state, so their order does not matter.
 */
#include "core/settings_controls/drop_down.h"

#include <gtest/gtest.h>

namespace zlv::settingswin {
namespace {

// The last flag starts false, so a commit reported after a command comes from that command.
DropDownListState list(std::int32_t selected, std::int32_t highlighted, bool open, std::int32_t count) {
    return {selected, highlighted, open, count, false};
}

TEST(DropDown, StateMachine) {
    struct Case {
        const char* name;
        DropDownListState before;
        DropDownCommand command;
        std::int32_t row;
        std::int32_t selected, highlighted;
        bool open, committed;
    };
    // Row is -1 where the command takes none; only Choose reads it. Opening moves the highlight to
    // the selection, and only Accept or a valid Choose on an open list commits. Indexes are first
    // brought into range: with 3 rows, selection 9 becomes 2 and highlight -4 becomes 0. A
    // negative count acts as an empty list, which can still open.
    const Case cases[] = {
        {"toggle opens at the selection", list(2, 0, false, 4), DropDownCommand::Toggle, -1, 2, 2, true, false},
        {"toggle closes", list(2, 3, true, 4), DropDownCommand::Toggle, -1, 2, 3, false, false},
        {"down at the last row stays", list(0, 3, true, 4), DropDownCommand::Down, -1, 0, 3, true, false},
        {"up at the first row stays", list(2, 0, true, 4), DropDownCommand::Up, -1, 2, 0, true, false},
        {"down on a closed list changes nothing", list(1, 1, false, 4), DropDownCommand::Down, -1, 1, 1, false, false},
        {"accept takes the highlight", list(0, 3, true, 4), DropDownCommand::Accept, -1, 3, 3, false, true},
        {"accept on a closed list", list(1, 2, false, 4), DropDownCommand::Accept, -1, 1, 2, false, false},
        {"choose a row", list(0, 0, true, 4), DropDownCommand::Choose, 2, 2, 2, false, true},
        {"re-choosing the selection still commits", list(2, 0, true, 4), DropDownCommand::Choose, 2, 2, 2, false, true},
        {"choose outside closes only", list(1, 1, true, 4), DropDownCommand::Choose, 9, 1, 1, false, false},
        {"cancel keeps the selection", list(1, 3, true, 4), DropDownCommand::Cancel, -1, 1, 3, false, false},
        {"open while open does nothing", list(1, 3, true, 4), DropDownCommand::Open, -1, 1, 3, true, false},
        {"selection brought into the list", list(9, -4, false, 3), DropDownCommand::Close, -1, 2, 0, false, false},
        {"no items", list(5, 5, false, -2), DropDownCommand::Toggle, -1, 0, 0, true, false},
        {"unknown command closes", list(1, 1, true, 4), static_cast<DropDownCommand>(42), -1, 1, 1, false, false},
    };
    for (const Case& c : cases) {
        const DropDownListState r = applyDropDownCommand(c.before, c.command, c.row);
        EXPECT_EQ(r.selected, c.selected) << c.name;
        EXPECT_EQ(r.highlighted, c.highlighted) << c.name;
        EXPECT_EQ(r.open, c.open) << c.name;
        EXPECT_EQ(r.committed, c.committed) << c.name;
    }
}

TEST(DropDown, ListOpensBelowOrFlipsAboveAndNeverScrolls) {
    const RectF anchor{0, 0, 600, 400};
    // The list starts 2 below the control, 82 + 2 = 84, and is 3 x 32 + 4 = 100 high, so it ends
    // at 184, within the 400 available.
    const DropDownListGeometry below = listRowGeometry({100, 50, 300, 82}, anchor, 3, 32);
    EXPECT_FALSE(below.flipped);
    EXPECT_EQ(below.rect, (RectF{100, 84, 300, 84 + 100}));

    // Below, it would end at 374 + 100 = 474, past 400. It flips to end 2 above the control, at
    // 338.
    const DropDownListGeometry above = listRowGeometry({100, 340, 300, 372}, anchor, 3, 32);
    EXPECT_TRUE(above.flipped);
    EXPECT_EQ(above.rect, (RectF{100, 338 - 100, 300, 338}));

    // Twenty rows near the top: flipped with a negative top, all rows kept.
    const DropDownListGeometry tall = listRowGeometry({100, 40, 300, 72}, anchor, 20, 32);
    // 20 x 32 + 4 = 644 does not fit below, and above it runs from -606 to 38. The height is kept
    // and not cut to the bounds.
    EXPECT_TRUE(tall.flipped);
    EXPECT_FLOAT_EQ(tall.rect.bottom - tall.rect.top, 20 * 32 + 4);

    // A row height too small to use falls back to 32.
    EXPECT_FLOAT_EQ(listRowGeometry({0, 0, 10, 10}, anchor, 2, 0.5f).rowHeight, 32);
    EXPECT_FALSE(listRowGeometry({0, 0, 10, 10}, anchor, 0, 32).rect.counts());
}

// Rows cover 86 to 118, 118 to 150 and 150 to 182. The lower edge at 182 still belongs to the last
// row, although 96 / 32 would give index 3.
TEST(DropDown, IndexAtPoint) {
    const DropDownListGeometry g = listRowGeometry({100, 50, 300, 82}, {0, 0, 600, 400}, 3, 32);  // rows from 86
    EXPECT_EQ(listIndexAtPoint(g, 3, 150, 86), 0);
    EXPECT_EQ(listIndexAtPoint(g, 3, 150, 117.9f), 0);
    EXPECT_EQ(listIndexAtPoint(g, 3, 150, 119), 1);
    EXPECT_EQ(listIndexAtPoint(g, 3, 150, 182), 2);
    EXPECT_EQ(listIndexAtPoint(g, 3, 150, 85), -1);      // the list's top margin
    EXPECT_EQ(listIndexAtPoint(g, 3, 150, 183.5f), -1);  // the bottom margin
    EXPECT_EQ(listIndexAtPoint(g, 3, 99, 100), -1);
    EXPECT_EQ(listIndexAtPoint(g, 0, 150, 100), -1);
}

TEST(DropDown, ControlsAndScrolling) {
    for (int id : {12, 13, 14, 50, 51, 52, 53, 55, 56, 57, 58, 59, 60, 61, 75, 83, 85, 86, 105}) {
        EXPECT_TRUE(isDropDownListControl(id)) << id;
    }
    // These ids lie just outside or between the accepted ones, so a test by range alone would fail
    // here.
    for (int id : {11, 15, 54, 62, 84, 87, 104, 106}) EXPECT_FALSE(isDropDownListControl(id)) << id;
    EXPECT_FLOAT_EQ(rowHeightForControl(55), 28);
    EXPECT_FLOAT_EQ(rowHeightForControl(57), 32);
    // The offset stays between 0 and content less view, 900 - 300 = 600. Content shorter than the
    // view, 200 in 300, leaves nothing to scroll.
    EXPECT_FLOAT_EQ(clampScrollOffset(-5, 900, 300), 0);
    EXPECT_FLOAT_EQ(clampScrollOffset(700, 900, 300), 600);
    EXPECT_FLOAT_EQ(clampScrollOffset(40, 200, 300), 0);
    // The right and bottom edges count as inside, yet a rectangle of zero width holds no point,
    // even one on its edge.
    EXPECT_TRUE(pointInRect({0, 0, 10, 10}, 10, 10));
    EXPECT_FALSE(pointInRect({5, 0, 5, 10}, 5, 5));
}

}  // namespace
}  // namespace zlv::settingswin
