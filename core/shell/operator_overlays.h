#pragma once
// The main window's two operator overlays as the window sees them: what the
// paint needs of the unfinished-jobs list and the recovery card, and where a
// click or a wheel turn on them goes. The Win32 layer calls these with the
// rectangles of the last paint; the operations are OperatorActions'.

#include "core/shell/main_window_paint.h"
#include "core/shell/operator_actions.h"

namespace zlv::shell {

// Adds the overlays' state (list entries, notice, card, scroll, connected
// ECC) to a paint input built by paintInputFromModel.
void addOperatorOverlays(const ShellModel& model, const OperatorActions& actions, MainWindowPaintInput& input);

// A left click at (x, y) in DIPs. True when an overlay took it (a shown
// overlay takes every click, inside or outside its card).
bool routeOverlayClick(OperatorActions& actions, const ShellModel& model, const MainWindowPaintOutput& paint, float x,
                       float y);

// A mouse wheel turn over the shown card: 32 DIPs per notch of 120, within
// 0..recoveryCardMaxScroll. True when it scrolled.
bool scrollRecoveryCard(ShellModel& model, std::int32_t wheelDelta);

// The paint's scroll values written back into the model.
void keepRecoveryCardScroll(ShellModel& model, const MainWindowPaintOutput& paint);

}  // namespace zlv::shell
