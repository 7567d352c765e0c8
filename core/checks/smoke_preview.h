#pragma once
// Two small diagnostics of the DATECS link: the known-good smoke test (one
// status request over one serial session, the bytes written and read) and
// the command 48 preview (the frame the system would send, built offline,
// the operator password masked).

#include <cstdint>
#include <string>
#include <vector>

#include "core/config/app_config.h"
#include "device/datecs/serial_session.h"

namespace zlv::core {

struct KnownGoodSmokeResult {
    bool attempted = false;
    bool commandSent = false;
    std::int32_t commandCode = 74;
    std::string transport = "KnownGoodV030";
    std::string classification;  // "OK", "UNKNOWN", "TRANSPORT_ERR"; empty when no session ran
    std::string txHex;
    std::string rxHex;
    std::string message;
    device::datecs::SerialSessionReport session;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
};

struct DatecsCommandPreview {
    bool ok = false;
    std::int32_t commandCode = 0;
    std::int32_t operatorNumber = 0;
    std::string operatorPassword;  // one "*" per character
    std::int32_t tillNumber = 0;
    std::string payloadText;
    std::string frameMode;
    std::string frameHex;
    std::string message;
};

// Holds deviceIoMutex for its one session and takes its sequence number from
// the process-wide counter like every other exchange.
KnownGoodSmokeResult runKnownGoodSmoke(const AppConfig& config);
std::string formatKnownGoodSmokeReport(const KnownGoodSmokeResult& result, const std::string& configFile);
DatecsCommandPreview previewDatecsCommand(std::int32_t commandCode, const AppConfig& config);
std::string command48PayloadText(const AppConfig& config);
std::string formatDatecsCommandPreview(const DatecsCommandPreview& preview);

}  // namespace zlv::core
