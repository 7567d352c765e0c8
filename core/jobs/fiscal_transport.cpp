/*
 * Turns the mode given at construction into one fixed answer for each command, so a caller can
 * play through success, time-out and device error at will.
 */
#include "core/jobs/fiscal_transport.h"

#include <utility>

namespace zlv::transport {

FakeTransport::FakeTransport(std::int32_t mode, std::string deviceErrorCode)
    : mode_(mode), deviceErrorCode_(std::move(deviceErrorCode)) {}

core::OperationResult FakeTransport::send(std::string_view command) {
    // The mode is a raw integer, so a value outside 0 to 2 reaches the default branch: mode 3
    // fails as "INTERNAL".
    switch (mode_) {
        case static_cast<std::int32_t>(FakeTransportMode::Accept):
            return core::OperationResult::success("FakeTransport: command accepted (no device I/O)");
        case static_cast<std::int32_t>(FakeTransportMode::Timeout):
            // Modes 1 and 2 hand the command text on with the failure; the internal failure
            // carries none.
            return core::OperationResult::failure("TIMEOUT", "Simulated transport timeout", std::string(command));
        case static_cast<std::int32_t>(FakeTransportMode::DeviceError):
            return core::OperationResult::failure(deviceErrorCode_, "Simulated fiscal device error",
                                                  std::string(command));
        default: return core::OperationResult::failure("INTERNAL", "Unknown FakeTransport simulation mode");
    }
}

std::string_view FakeTransport::name() const { return "FakeTransport"; }

}  // namespace zlv::transport
