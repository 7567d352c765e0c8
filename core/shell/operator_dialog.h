#pragma once
// The operator dialog: the result of a register check the operator started,
// as a title, a status line, what was found, what to do next and technical
// details, shown as a message box with one OK button.

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/message_box_spec.h"

namespace zlv::shell {

class ShellEffects;

struct OperatorDialogModel {
    std::u16string title;
    std::u16string status;   // one of dialogTitleSuccess/Warning/Error, or empty
    std::u16string message;  // may hold "\n"
    std::u16string nextStep;
    std::u16string technicalDetails;  // key=value lines joined by CR LF
    bool showTechnicalDetails = true;
    bool isSuccess = false;
    bool isWarning = false;  // neither flag: an error result
};

// The three status lines; only the exact codes "ro" and "en" pick Romanian
// and English, every other code Russian.
std::u16string dialogTitleSuccess(std::string_view language);
std::u16string dialogTitleWarning(std::string_view language);
std::u16string dialogTitleError(std::string_view language);

// The body text: the status line (not repeated when the message already
// begins with it as a whole line), the message and the next step, joined by
// CR LF. Title and technical details are not part of it.
std::u16string joinDialogText(const OperatorDialogModel& model);

// The box that shows the model: its title (or `defaultTitle` when empty), the
// body text, the technical details after a blank line (unless hidden, empty
// or the single "—") and one OK button.
ui::MessageBoxSpec operatorDialogBoxSpec(const OperatorDialogModel& model, std::u16string_view defaultTitle,
                                         std::string_view language);

// Shows the model through the effects and returns the box's result: 1 when
// closed with its button, 2 when nothing was shown (both title and text
// empty, or a box is already open).
std::int32_t showOperatorDialog(ShellEffects& effects, const OperatorDialogModel& model,
                                std::u16string_view defaultTitle, std::string_view language);

}  // namespace zlv::shell
