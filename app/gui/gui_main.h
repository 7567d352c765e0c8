#pragma once
// The graphical mode's start-up: settings, the shell model, the main window
// and the message loop. Returns the process exit code.

#include <string_view>

namespace zlv::gui {

int runMainWindowApp(std::string_view version);

}  // namespace zlv::gui
