#pragma once

namespace zlv::app {

// The graphical application (tray, main window). Returns the exit code.
int runGuiApplicationImpl();

}  // namespace zlv::app
