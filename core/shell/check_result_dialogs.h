#pragma once
// What the operator sees of a read-only register check, in the same words
// in every window: readiness (preflight), device identity and the one clock
// notice per run.

#include <optional>
#include <string_view>

#include "core/checks/preflight.h"
#include "core/shell/connection_test.h"
#include "core/shell/operator_dialog.h"
#include "device/datecs/device_clock.h"

namespace zlv::shell {

// The "Check readiness" dialog of a preflight: a Z report blocker first,
// then any other blocker, then a drifted clock, then the verdict. The
// technical details travel with the model but are not shown in the box.
OperatorDialogModel showReadinessCheckResult(const core::DatecsPreflightResult& preflight, std::string_view language);

// The "Device information" dialog of an identity read.
OperatorDialogModel showDeviceIdentityResult(std::string_view model, std::string_view fiscalDeviceNumber,
                                             const EndpointDescription& endpoint, bool ok, std::string_view language);

// The clock notice is shown at most once per run: the first answered, valid
// reading of known severity uses the chance up, drifted or not. The shell
// keeps one of these for the life of the process.
class ClockDriftNoticeOnce {
public:
    // The box to show now (a Yes/No box whose answer is not used), if any.
    std::optional<ui::MessageBoxSpec> take(std::string_view language, bool answered,
                                           const device::datecs::DatecsClockDriftCheck& drift);
    bool used() const { return used_; }

private:
    bool used_ = false;
};

}  // namespace zlv::shell
