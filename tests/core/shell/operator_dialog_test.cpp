/*
 * Checks how an operator's message becomes a message box: the status titles by language, the
 * joining of status, message and next step, and the box spec built from them. The last case sends
 * that spec through fake effects, which record each box and return a prepared answer, so no window
 * is needed.
 */
#include "core/shell/operator_dialog.h"

#include <gtest/gtest.h>

#include "tests/core/shell/fake_effects.h"
#include "ui/text_catalog.h"

namespace zlv::shell {
namespace {

// Codes are compared exactly, including case: "RO", "eng" and an empty code all get the Russian
// text.
TEST(OperatorDialog, StatusLinesPickLanguageByExactCode) {
    EXPECT_EQ(dialogTitleSuccess("ro"), u"Succes");
    EXPECT_EQ(dialogTitleSuccess("en"), u"Success");
    EXPECT_EQ(dialogTitleSuccess(""), u"Успех");
    EXPECT_EQ(dialogTitleWarning("ro"), u"Atenție");
    EXPECT_EQ(dialogTitleWarning("RO"), u"Внимание");
    EXPECT_EQ(dialogTitleError("en"), u"Error");
    EXPECT_EQ(dialogTitleError("eng"), u"Ошибка");
}

// The status is left out when the message's first line already is the status, ended by \n, \r\n or
// the end of the text. Empty parts add no line.
TEST(OperatorDialog, JoinDialogText) {
    struct Case {
        std::u16string status, message, nextStep, expected;
    };
    const Case cases[] = {
        {u"Error", u"Error\nport busy", u"", u"Error\nport busy"},  // status already the first line
        {u"Error", u"Error", u"Retry", u"Error\r\nRetry"},          // message is exactly the status
        {u"Error", u"Error\r\nx", u"", u"Error\r\nx"},
        {u"Error", u"Errors found", u"", u"Error\r\nErrors found"},  // a longer word is not the status
        {u"Warning", u"", u"", u"Warning"},
        {u"", u"Found", u"Do it", u"Found\r\nDo it"},
        {u"", u"", u"Do it", u"Do it"},
        {u"", u"", u"", u""},
    };
    for (const Case& c : cases) {
        OperatorDialogModel m;
        m.status = c.status;
        m.message = c.message;
        m.nextStep = c.nextStep;
        // Title and details are filled in every case to show that neither enters the joined text.
        m.title = u"ignored";
        m.technicalDetails = u"command=62";
        EXPECT_EQ(joinDialogText(m), c.expected);
    }
}

TEST(OperatorDialog, BoxAppendsDetailsAfterBlankLineUnlessHidden) {
    OperatorDialogModel m;
    m.status = u"Error";
    m.message = u"No answer";
    m.technicalDetails = u"command=62\r\nport=COM3";
    ui::MessageBoxSpec spec = operatorDialogBoxSpec(m, u"Default", "en");
    EXPECT_EQ(spec.title, u"Default");
    EXPECT_EQ(spec.text, u"Error\r\nNo answer\r\n\r\ncommand=62\r\nport=COM3");
    ASSERT_EQ(spec.buttons.size(), 1u);
    EXPECT_EQ(spec.buttons[0].label, ui::uiText(543, "en"));
    EXPECT_EQ(spec.buttons[0].resultId, 1);
    EXPECT_TRUE(spec.buttons[0].isDefault);
    EXPECT_TRUE(spec.buttons[0].isCancel);
    EXPECT_FALSE(spec.brandHeader);
    EXPECT_FALSE(spec.compact);

    m.title = u"Check open receipt";
    // A lone dash counts as no details, so neither it nor the blank line before it is added.
    m.technicalDetails = u"\u2014";
    spec = operatorDialogBoxSpec(m, u"Default", "en");
    EXPECT_EQ(spec.title, u"Check open receipt");
    EXPECT_EQ(spec.text, u"Error\r\nNo answer");

    m.technicalDetails = u"command=62";
    m.showTechnicalDetails = false;
    EXPECT_EQ(operatorDialogBoxSpec(m, u"", "en").text, u"Error\r\nNo answer");

    // With details alone there is no leading blank line.
    OperatorDialogModel onlyDetails;
    onlyDetails.technicalDetails = u"k=v";
    EXPECT_EQ(operatorDialogBoxSpec(onlyDetails, u"T", "en").text, u"k=v");
}

TEST(OperatorDialog, ShowsThroughEffectsOrNothingWhenEmpty) {
    test::FakeEffects fx;
    fx.answers = {1};
    OperatorDialogModel m;
    m.message = u"Done";
    EXPECT_EQ(showOperatorDialog(fx, m, u"Test connection", "en"), 1);
    ASSERT_EQ(fx.boxes.size(), 1u);
    EXPECT_EQ(fx.boxes[0].title, u"Test connection");

    // An empty model shows no box and returns 2 at once; the box count stays at 1.
    EXPECT_EQ(showOperatorDialog(fx, OperatorDialogModel{}, u"", "en"), 2);
    EXPECT_EQ(fx.boxes.size(), 1u);
}

}  // namespace
}  // namespace zlv::shell
