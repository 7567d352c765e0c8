/*
 * Builds the text of an operator result and shows it as a box with one OK button.
 * showOperatorDialog asks operatorDialogBoxSpec for the box, which takes its body from
 * joinDialogText and adds the technical details. Nothing is kept between calls.
 */
#include "core/shell/operator_dialog.h"

#include "core/shell/shell_effects.h"
#include "ui/text_catalog.h"

namespace zlv::shell {

namespace {
constexpr ui::UiTextId kTextOk = 543;
}

std::u16string dialogTitleSuccess(std::string_view language) {
    return ui::pickLanguageText(language, u"Успех", u"Succes", u"Success");
}

std::u16string dialogTitleWarning(std::string_view language) {
    return ui::pickLanguageText(language, u"Внимание", u"Atenție", u"Warning");
}

std::u16string dialogTitleError(std::string_view language) {
    return ui::pickLanguageText(language, u"Ошибка", u"Eroare", u"Error");
}

std::u16string joinDialogText(const OperatorDialogModel& model) {
    std::u16string text;
    const std::u16string& status = model.status;
    const std::u16string& message = model.message;
    // The character after the matched status must be a line break or the end. "Success\nClosed"
    // stays as it is, while "Successful" gets "Success" on a line above it, because "f" follows
    // the match.
    if (status.empty()) {
        text = message;
    } else if (message.size() >= status.size() && message.compare(0, status.size(), status) == 0 &&
               (message.size() == status.size() || message[status.size()] == u'\r' ||
                message[status.size()] == u'\n')) {
        text = message;
    } else {
        text = status;
        if (!message.empty()) {
            text += u"\r\n";
            text += message;
        }
    }
    if (!model.nextStep.empty()) {
        // The separator goes in only after earlier text, so a model with just a next step has no
        // empty first line.
        if (!text.empty()) text += u"\r\n";
        text += model.nextStep;
    }
    return text;
}

ui::MessageBoxSpec operatorDialogBoxSpec(const OperatorDialogModel& model, std::u16string_view defaultTitle,
                                         std::string_view language) {
    std::u16string title = model.title.empty() ? std::u16string(defaultTitle) : model.title;
    std::u16string text = joinDialogText(model);
    if (model.showTechnicalDetails && !model.technicalDetails.empty() && model.technicalDetails != u"\u2014") {
        if (!text.empty()) text += u"\r\n\r\n";
        text += model.technicalDetails;
    }
    return ui::makeOkBox(std::move(title), std::move(text), ui::uiText(kTextOk, language));
}

std::int32_t showOperatorDialog(ShellEffects& effects, const OperatorDialogModel& model,
                                std::u16string_view defaultTitle, std::string_view language) {
    const ui::MessageBoxSpec spec = operatorDialogBoxSpec(model, defaultTitle, language);
    // Tested after the default title was filled in: an empty model still gets a box when
    // defaultTitle has text.
    if (spec.title.empty() && spec.text.empty()) return ui::kMessageBoxCancel;
    return effects.showMessageBox(spec);
}

}  // namespace zlv::shell
