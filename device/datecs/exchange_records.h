#pragma once
// Records that carry one exchange with the register from the device link to
// the raw exchange log, and the preflight blocker record filled by the
// receipt status check. Plain values, copied between threads, never shared.

#include <cstdint>
#include <string>
#include <vector>

#include "core/config/device_link_names.h"

namespace zlv::device::datecs {

// The request handed to a transport.
struct DatecsTransportRequest {
    std::string commandName;
    std::int32_t commandCode = 0;
    std::string payloadText;
    std::vector<std::uint8_t> payloadBytes;
    std::int32_t timeoutMs = 1000;
};

// The outcome of one transport exchange.
struct DatecsTransportResult {
    DatecsTransportStatus status = DatecsTransportStatus::TransportError;
    std::string message;
    std::vector<std::uint8_t> rxBytes;
    std::vector<std::uint8_t> statusBytes;  // of the decoded answer
    std::int32_t durationMs = 0;
};

// One exchange as the identity read and the plan executor report it.
struct DatecsLoggedExchange {
    DatecsTransportConnectionType transportKind = DatecsTransportConnectionType::Disabled;
    std::string connectionLabel;
    std::string commandName;
    std::int32_t commandCode = 0;
    std::string payloadText;  // UTF-8
    std::vector<std::uint8_t> txBytes;
    std::vector<std::uint8_t> rxBytes;
    bool written = false;           // the request reached the device
    bool responseReceived = false;  // an answer was read
    std::int32_t durationMs = 0;
    std::string jobId;            // empty when none
    std::int32_t stepIndex = -1;  // -1 when none
    std::string message;          // empty when the caller has nothing to say
};

// One reason that the read-only preflight blocks a fiscal sale.
struct DatecsPreflightBlocker {
    std::string code;
    std::string messageRu;
    std::string messageRo;
    std::string messageEn;
    std::string source;  // the evidence, e.g. "Command76"
    std::int32_t internalErrorCode = 0;
};

}  // namespace zlv::device::datecs
