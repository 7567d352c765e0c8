#pragma once
// Processing control in the tray application: the bridge's events reach the
// model, the tray's Start/Stop, the cold-boot retry and advisory poll
// timers, and the advisory poll after the window was restored.

#include "app/gui/gui_app.h"

namespace zlv::gui {

// Wires the model's processing control into the main window. Call once,
// before the start-up runs.
void installProcessingControl(GuiApp& app);

}  // namespace zlv::gui
