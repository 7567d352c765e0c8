#include "app/gui/processing_glue.h"

#include "core/shell/tray_menu.h"

namespace zlv::gui {

void installProcessingControl(GuiApp& app) {
    shell::ShellModel* model = &app.model;
    model->onBridgeEvent = [model](const app::BridgeEvent& event) { model->handleBridgeEvent(event); };
    model->onWindowRestored = [model] {
        model->armAdvisoryPollTimer();
        model->startAdvisoryPoll();
    };
    app.handlers.commands[shell::kCmdToggleProcessing] = [model] { model->toggleProcessing(); };
}

}  // namespace zlv::gui
