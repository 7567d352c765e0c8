/*
 * Checks the keyboard rules of the settings window as plain functions: the Tab order, which
 * controls a key can run, where a window-level key goes, and what a key does inside a text field.
 * Ids, flags and key codes go in and values come back, so no window is created. The Tab order of a
 * page is built first and then wrapped with the controls around it, and stepping works on that
 * finished list.
 */
#include "core/settings_controls/focus_keys.h"

#include <gtest/gtest.h>

namespace zlv::settingswin {
namespace {

TEST(FocusOrder, TabAndShiftTabWrapThroughSidebarStartPageCancelAndSave) {
    // The page's own order is set between the surrounding controls: id 1 comes first, 5 leads to
    // 66 at index 5, and the page begins at index 6 with 16. It ends with 11, after which 6 and 7
    // close the list.
    const std::vector<std::int32_t> order = wrapFocusOrder(foldersPageFocusOrder());
    ASSERT_EQ(order.front(), 1);
    EXPECT_EQ(order[5], 66);
    EXPECT_EQ(order[6], 16);  // the page's first control follows Start/Stop
    struct Step {
        std::int32_t from;
        bool backwards;
        std::int32_t to;
    };
    // The order is a ring in both directions: forward from 7 gives 1, and backward from 1 gives 7.
    // An id outside the order has no neighbours, so it enters at the end that fits the direction,
    // 57 going forward to 1 and backward to 7.
    const std::vector<Step> steps = {
        {5, false, 66},
        {66, false, 16},
        {11, false, 6},
        {6, false, 7},
        {7, false, 1},
        {1, true, 7},
        {16, true, 66},
        {6, true, 11},
        {0, false, 1},
        {0, true, 7},
        {57, false, 1},  // a control of another page:
                         // the next Tab goes to entry 1
        {57, true, 7},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(nextFocusControl(order, s.from, s.backwards), s.to) << s.from << (s.backwards ? " back" : "");
    }
}

TEST(FocusOrder, PagePartsByConnectionKindAndEnabledControls) {
    // Every kind keeps 57 at the front and 64, 65, 74 at the end; the kind picks what stands
    // between them. For kind 1 the flag swaps the single 67 for 68 to 71, while 72 stays in both.
    // An unknown kind such as 9 adds nothing and leaves the shared four.
    EXPECT_EQ(focusOrderForConnectionPage(0, false), (std::vector<std::int32_t>{57, 58, 62, 59, 64, 65, 74}));
    EXPECT_EQ(focusOrderForConnectionPage(1, true), (std::vector<std::int32_t>{57, 68, 69, 70, 71, 72, 64, 65, 74}));
    EXPECT_EQ(focusOrderForConnectionPage(1, false), (std::vector<std::int32_t>{57, 67, 72, 64, 65, 74}));
    EXPECT_EQ(focusOrderForConnectionPage(2, true), (std::vector<std::int32_t>{57, 60, 63, 61, 64, 65, 74}));
    EXPECT_EQ(focusOrderForConnectionPage(9, true), (std::vector<std::int32_t>{57, 64, 65, 74}));
    // Advertising off and QR off: Edit lines, QR data and QR size are skipped.
    const auto receiptEnabled = [](std::int32_t id) { return id != 80 && id != 82 && id != 83; };
    // The predicate is asked by id and only removes entries, so the controls that remain keep
    // their relative order.
    EXPECT_EQ(receiptPageFocusOrder(receiptEnabled), (std::vector<std::int32_t>{75, 76, 77, 79, 81, 105}));
    // These two pin the number of stops, so adding a control to either page means updating the
    // count here.
    EXPECT_EQ(testingPageFocusOrder([](std::int32_t id) { return id != 33; }).size(), 13u);
    EXPECT_EQ(applicationPageFocusOrder().size(), 13u);
}

TEST(ClickCommandControls, IncludeEveryCheckBox) {
    // The routing test below depends on this set: 15 runs on Enter, and 79 and 94 run on Space,
    // because they count as click commands.
    for (std::int32_t id : {6, 7, 8, 11, 15, 62, 66, 79, 80, 81, 87, 91, 93, 94, 95, 96, 97, 106, 107, 118, 217}) {
        EXPECT_TRUE(isClickCommandControl(id)) << id;
    }
    // Many of these ids sit right beside accepted ones, such as 5 before 6 and 82 after 81, so a
    // range that reaches one id too far fails here.
    for (std::int32_t id : {0, 1, 5, 12, 16, 21, 57, 67, 74, 75, 82, 83, 85, 92, 105, 108, 117, 218}) {
        EXPECT_FALSE(isClickCommandControl(id)) << id;
    }
}

TEST(KeyRouting, EnterEscapeSpaceAndArrowsBeforeDialogNavigation) {
    // The input reads as: the id of the open list or 0, the focused control, whether that control
    // is a list, and whether its editor is open. The expected route is the kind, the control and
    // the list command.
    struct Case {
        std::int32_t key;
        KeyRouteInput input;
        KeyRoute expected;
    };
    // The list commands are 3 for up, 4 for down, 5 to accept, 6 to close and 7 to open. The
    // checks run from the innermost layer outwards: with both a list and an editor open on 12,
    // Escape closes the list alone. Space on a list that is already open stays Default, so it
    // doesn't act as a toggle.
    const std::vector<Case> cases = {
        // Enter: the open list accepts; else the focused command runs; else Save.
        {vk::kReturn, {85, 85, true, false}, {KeyRouteKind::ListCommand, 85, 5}},
        {vk::kReturn, {0, 15, false, false}, {KeyRouteKind::RunCommand, 15, 0}},
        {vk::kReturn, {0, 16, false, false}, {KeyRouteKind::Save, 0, 0}},
        {vk::kReturn, {0, 12, true, false}, {KeyRouteKind::Save, 0, 0}},
        // Escape: only the list closes; then the editor; then the window.
        {vk::kEscape, {12, 12, true, true}, {KeyRouteKind::ListCommand, 12, 6}},
        {vk::kEscape, {0, 80, false, true}, {KeyRouteKind::CloseEditor, 80, 0}},
        {vk::kEscape, {0, 16, false, false}, {KeyRouteKind::RequestClose, 0, 0}},
        // Space: opens a closed focused list, toggles check boxes, else default.
        {vk::kSpace, {0, 86, true, false}, {KeyRouteKind::ListCommand, 86, 7}},
        {vk::kSpace, {0, 94, false, false}, {KeyRouteKind::RunCommand, 94, 0}},
        {vk::kSpace, {0, 79, false, false}, {KeyRouteKind::RunCommand, 79, 0}},
        {vk::kSpace, {86, 86, true, false}, {KeyRouteKind::Default, 0, 0}},
        {vk::kSpace, {0, 16, false, false}, {KeyRouteKind::Default, 0, 0}},
        // Arrows move within an open list only.
        {vk::kDown, {14, 14, true, false}, {KeyRouteKind::ListCommand, 14, 4}},
        {vk::kUp, {14, 14, true, false}, {KeyRouteKind::ListCommand, 14, 3}},
        {vk::kDown, {0, 14, true, false}, {KeyRouteKind::Default, 0, 0}},
        {vk::kNext, {0, 16, false, false}, {KeyRouteKind::ScrollPage, 0, 0}},
        {vk::kHome, {0, 87, false, false}, {KeyRouteKind::ScrollPage, 0, 0}},
        {vk::kTab, {0, 87, false, false}, {KeyRouteKind::Default, 0, 0}},
    };
    for (const Case& c : cases) {
        const KeyRoute r = routeSettingsKey(c.key, c.input);
        EXPECT_EQ(r.kind, c.expected.kind) << "key " << c.key << " focus " << c.input.focusedControl;
        // Routes without a target must report 0 here and in listCommand, so Save and RequestClose
        // don't carry the focused id along.
        EXPECT_EQ(r.control, c.expected.control) << "key " << c.key << " focus " << c.input.focusedControl;
        EXPECT_EQ(r.listCommand, c.expected.listCommand) << "key " << c.key;
    }
}

TEST(FieldKeys, EditingKeysCtrlChordsAndTheAddressGuard) {
    struct Case {
        std::int32_t key;
        bool ctrl;
        bool octet;
        bool typing;
        FieldKeyCommand expected;
    };
    // None and Swallow are separate results: Ctrl with Left or Back gives Swallow and not the
    // plain edit, while Up, Enter, Escape and Tab give None. In an address octet Back and Delete
    // share one command. With typing off they turn into Swallow, yet Left still moves, so the
    // guard covers erasing and not caret movement.
    const std::vector<Case> cases = {
        {vk::kBack, false, false, true, FieldKeyCommand::DeleteBackward},
        {vk::kDelete, false, false, true, FieldKeyCommand::DeleteForward},
        {vk::kHome, false, false, true, FieldKeyCommand::MoveHome},
        {vk::kEnd, false, false, true, FieldKeyCommand::MoveEnd},
        {vk::kLeft, false, false, true, FieldKeyCommand::MoveLeft},
        {vk::kRight, false, false, true, FieldKeyCommand::MoveRight},
        {vk::kUp, false, false, true, FieldKeyCommand::None},
        {vk::kReturn, false, false, true, FieldKeyCommand::None},
        {vk::kEscape, false, false, true, FieldKeyCommand::None},
        {vk::kTab, false, false, true, FieldKeyCommand::None},
        {vk::kA, true, false, true, FieldKeyCommand::SelectAll},
        {vk::kC, true, false, true, FieldKeyCommand::Copy},
        {vk::kV, true, false, true, FieldKeyCommand::Paste},
        {vk::kX, true, false, true, FieldKeyCommand::Cut},
        {vk::kLeft, true, false, true, FieldKeyCommand::Swallow},
        {vk::kBack, true, false, true, FieldKeyCommand::Swallow},
        {0x5A, true, false, true, FieldKeyCommand::None},
        // An address octet erases only while typing is allowed.
        {vk::kBack, false, true, true, FieldKeyCommand::Ipv4Delete},
        {vk::kDelete, false, true, true, FieldKeyCommand::Ipv4Delete},
        {vk::kBack, false, true, false, FieldKeyCommand::Swallow},
        {vk::kDelete, false, true, false, FieldKeyCommand::Swallow},
        {vk::kLeft, false, true, false, FieldKeyCommand::MoveLeft},
        {vk::kV, true, true, true, FieldKeyCommand::Paste},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fieldKeyCommand(c.key, c.ctrl, c.octet, c.typing), c.expected)
            << "key " << c.key << " ctrl " << c.ctrl << " octet " << c.octet << " typing " << c.typing;
    }
}

}  // namespace
}  // namespace zlv::settingswin
