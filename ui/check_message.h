#pragma once
// The result of one check or test of the settings window: what its
// check-result panel shows and the message box repeats.

#include <string>

namespace zlv::ui {

struct SettingsCheckMessage {
    std::u16string caption;   // the message box title
    std::u16string headline;  // "Success", "Error" ...
    std::u16string body;
    std::u16string detail;
    std::u16string technicalDetails;  // key=value lines for support, shown apart
    bool detailsInline = true;        // a viewer may append technicalDetails to the text
    bool success = false;
    bool warning = false;
};

}  // namespace zlv::ui
