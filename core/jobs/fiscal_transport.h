#pragma once
// The offline transport of the minimal fake job pipeline (its one user is
// runMinimalFakeJob, hence its place here): it carries legacy job commands
// without touching any device. It accepts every command, or
// simulates a time-out or a device error. No object is shared between
// threads; none keeps state between calls.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/jobs/operation_result.h"

namespace zlv::transport {

class FiscalTransport {
public:
    virtual ~FiscalTransport() = default;
    // Sends one legacy command's raw line.
    virtual core::OperationResult send(std::string_view command) = 0;
    virtual std::string_view name() const = 0;
};

enum class FakeTransportMode : std::int32_t { Accept = 0, Timeout = 1, DeviceError = 2 };

class FakeTransport final : public FiscalTransport {
public:
    // mode is an integer so that an unknown mode can be represented (and is
    // answered as an internal failure).
    FakeTransport(std::int32_t mode, std::string deviceErrorCode);

    // Mode 0: success "FakeTransport: command accepted (no device I/O)";
    // 1: "TIMEOUT"; 2: the configured error code; other modes: "INTERNAL".
    core::OperationResult send(std::string_view command) override;
    std::string_view name() const override;

private:
    std::int32_t mode_;
    std::string deviceErrorCode_;
};

}  // namespace zlv::transport
