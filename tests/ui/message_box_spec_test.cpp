/*
 * Checks which button a message box treats as default and as cancel, and what result dismissing it
 * gives, from the flags and ids of its buttons. A table of button lists covers the fallbacks, then
 * the two ready-made boxes are checked for their ids and flags.
 */
#include "ui/message_box_spec.h"

#include <gtest/gtest.h>

namespace zlv::ui {
namespace {

TEST(MessageBoxSpec, DerivedButtonValues) {
    struct Case {
        std::vector<MessageBoxButton> buttons;
        std::int32_t defaultIndex, defaultId, cancelId, dismiss;
    };
    // With buttons but no default flag, the first button is the default. The dismiss result is 7
    // in the rows that hold a button with id 7 and 2 in the others, whatever cancelId is.
    const Case cases[] = {
        {{}, -1, 1, 2, 2},
        {{{u"OK", 1, false, false}}, 0, 1, 1, 2},  // the only button cancels
        {{{u"Yes", 6, true, false}, {u"No", 7, false, true}}, 0, 6, 7, 7},
        {{{u"A", 105, false, false}, {u"B", 1002, true, false}}, 1, 1002, 2, 2},  // no cancel button
        {{{u"A", 105, false, true}, {u"B", 7, false, true}}, 0, 105, 105, 7},     // first cancel wins
    };
    for (const Case& c : cases) {
        MessageBoxSpec spec;
        spec.buttons = c.buttons;
        EXPECT_EQ(spec.defaultButtonIndex(), c.defaultIndex);
        EXPECT_EQ(spec.defaultButtonId(), c.defaultId);
        EXPECT_EQ(spec.cancelButtonId(), c.cancelId);
        EXPECT_EQ(spec.dismissResult(), c.dismiss);
    }
}

TEST(MessageBoxSpec, Shortcuts) {
    const MessageBoxSpec ok = makeOkBox(u"T", u"X", u"OK");
    ASSERT_EQ(ok.buttons.size(), 1u);
    EXPECT_TRUE(ok.buttons[0].isDefault && ok.buttons[0].isCancel);
    EXPECT_EQ(ok.buttons[0].resultId, 1);
    const MessageBoxSpec yn = makeYesNoBox(u"T", u"X", u"Yes", u"No");
    EXPECT_EQ(yn.defaultButtonId(), 6);
    EXPECT_EQ(yn.cancelButtonId(), 7);
    EXPECT_FALSE(yn.brandHeader || yn.compact);
}

}  // namespace
}  // namespace zlv::ui
