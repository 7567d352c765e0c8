#pragma once
// The register's print width (its print columns), read with command 255 and
// the parameter PrintColumns and kept in a process-wide cache of one entry
// keyed by the whole endpoint (connection type, serial port and baud rate, or
// TCP host and port), so the register is asked once per process and
// endpoint. Any problem ends in the fallback width 42, which is never cached:
// the next read asks the register again.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/app_config.h"

namespace zlv::core {

inline constexpr std::int32_t kFallbackPrintColumns = 42;

struct PrintColumnsRead {
    std::int32_t columns = kFallbackPrintColumns;
    bool readFromDevice = false;  // the register gave a valid width (now or when the cache was filled)
    bool fallbackUsed = false;    // columns is the fallback because the read failed or was unusable
    bool fromCache = false;
    std::string answerPreview;  // printable preview of the answer data; empty without an answer frame
    std::string message;        // empty in a result served from the cache
};

// A TAB ends a field; CR, LF and bytes outside 0x20..0x7E are dropped; the
// last field is always added, so the list is never empty.
std::vector<std::string> splitPrintableAnswerFields(std::string_view data);

// Columns 42 with the message "print columns: fallback 42 (" + reason
// [+ ", answer=" + preview] + ")".
PrintColumnsRead makePrintColumnsFallback(std::string_view reason, std::string_view answerPreview);

// The width for these connection settings: from the cache, else asked of the
// register once through the single read-only exchange (never under the cache
// lock). Never fails.
PrintColumnsRead readPrintColumns(const AppConfig& config);

// Empties the cache, so the next read asks the register again. For tests.
void resetPrintColumnsCache();

}  // namespace zlv::core
