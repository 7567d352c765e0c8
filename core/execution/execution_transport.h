#pragma once
// The connection of one plan run, whichever kind it is: opened once at the
// first step that needs it, one exchange per frame, closed once after the
// last step. The executor sees only this; the serial and TCP sessions of the
// device link sit behind it.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/config/app_config.h"
#include "core/execution/plan_step_exchange.h"

namespace zlv::core {

class ExecutionTransport {
public:
    virtual ~ExecutionTransport() = default;
    // Opens and configures the connection; the report says how it went
    // (opened, configured, message, Windows error, serialOpenDurationMs).
    virtual bool open(ExecutionExchangeReport& report) = 0;
    // Writes one request frame and reads its answer.
    virtual ExecutionExchangeReport exchange(const std::vector<std::uint8_t>& frame, std::int32_t commandCode) = 0;
    // Harmless when not open.
    virtual void close() = 0;
    virtual std::int32_t openCount() const = 0;
    virtual std::int32_t closeCount() const = 0;
    // Waits the inter-command delay on the connection's clock.
    virtual void pause(std::int32_t ms) = 0;
};

// The transport of the configured kind (connectionType "TCP", else COM)
// over the device link's serial and TCP sessions.
std::unique_ptr<ExecutionTransport> makeExecutionTransport(const AppConfig& settings);

}  // namespace zlv::core
