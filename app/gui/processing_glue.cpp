/*
 * Routes bridge events, the tray toggle, two timers and the start-up calls to the model. The
 * lambdas capture the model's address, so the model must not move while a hook can run.
 */
#include "app/gui/processing_glue.h"

#include "core/shell/tray_menu.h"

namespace zlv::gui {

void installProcessingControl(GuiApp& app) {
    shell::ShellModel* model = &app.model;
    model->onBridgeEvent = [model](const app::BridgeEvent& event) { model->handleBridgeEvent(event); };
    // Besides arming the timer, a poll starts at once instead of waiting for the first tick.
    model->onWindowRestored = [model] {
        model->armAdvisoryPollTimer();
        model->startAdvisoryPoll();
    };
    app.commands[shell::kCmdToggleProcessing] = [model] { model->toggleProcessing(); };
    app.timers[shell::ShellTimer::ColdBootRetry] = [model] { model->onColdBootRetryTimer(); };
    app.timers[shell::ShellTimer::AdvisoryPoll] = [model] { model->startAdvisoryPoll(); };
    app.startProcessing = [model](bool automatic) { model->startProcessing(automatic); };
    app.startIdentityProbe = [model] { model->startIdentityProbe(); };
}

}  // namespace zlv::gui
