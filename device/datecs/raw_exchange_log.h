#pragma once
// The raw exchange log: every exchange of bytes with the register, appended
// as one 16-line block to "datecs_raw_" + UTC date + ".log" in the log folder.
// The request bytes of command 48 (which carry the operator password) never
// reach the file. Once per process the folder is pruned: files 14 days old
// or older go first, then the oldest while all together exceed 8 MiB.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/app_config.h"
#include "core/util/clock.h"
#include "device/datecs/exchange_records.h"

namespace zlv::device::datecs {

inline constexpr std::int64_t kRawLogMaxAgeSeconds = 14 * 24 * 60 * 60;
inline constexpr std::uintmax_t kRawLogMaxTotalBytes = 8u * 1024u * 1024u;

struct DatecsRawExchangeLogEntry {
    std::string timestampUtc;
    DatecsTransportConnectionType transportKind = DatecsTransportConnectionType::Disabled;
    std::string connectionLabel;
    std::string direction;  // "TXRX" for a request with its answer, "PROBE" for a port open test
    std::string commandName;
    std::int32_t commandCode = 0;
    std::string payloadHex;
    std::string txHex;
    std::string rxHex;
    std::string statusBytesHex;
    DatecsTransportStatus status = DatecsTransportStatus::TransportError;
    std::string message;
    std::int32_t durationMs = 0;
    std::string jobId;  // empty: no job
    std::int32_t stepIndex = -1;
};

// The configured logFolder resolved against the program's folder; "logs"
// there when logFolder is empty.
std::filesystem::path resolveLogFolder(const core::AppConfig& config);

// "%Y-%m-%dT%H:%M:%SZ".
std::string datecsUtcTimestampText(const core::Clock& clock = core::systemClock());

// Today's (UTC) file as UTF-8 text with forward slashes.
std::string datecsRawLogPath(const core::AppConfig& config, const core::Clock& clock = core::systemClock());

// The entry's 16 lines, each ending with CR LF, exactly as they go to disk;
// command 48 request bytes redacted.
std::string formatDatecsRawLogBlock(const DatecsRawExchangeLogEntry& entry);

// While one exists (one plan run), the raw log file stays open between
// blocks instead of being opened and closed for each; every block is still
// flushed to the file as it is written. Nested ones share the open file.
class RawLogHold {
public:
    RawLogHold();
    ~RawLogHold();
    RawLogHold(const RawLogHold&) = delete;
    RawLogHold& operator=(const RawLogHold&) = delete;
};

// Appends one block under the process-wide raw-log lock; true when it was
// written and flushed. Never throws for file-system trouble. The clock is
// the "now" against which the first append of a process ages the old files.
bool appendDatecsRawLog(const std::string& pathUtf8, const DatecsRawExchangeLogEntry& entry,
                        const core::Clock& clock = core::systemClock());

// Appends one summary line (ended here with CR LF, like the blocks) under
// the same lock, so it never lands inside a block; true when written.
bool appendDatecsRawLogLine(const std::string& pathUtf8, std::string_view line);
// An entry for the command-line transport test.
DatecsRawExchangeLogEntry makeRawLogEntryFromTransport(const DatecsTransportRequest& request,
                                                       const DatecsTransportResult& result,
                                                       DatecsTransportConnectionType transportKind,
                                                       const std::string& connectionLabel,
                                                       const std::vector<std::uint8_t>& txBytes,
                                                       const core::Clock& clock = core::systemClock());

// An entry for one exchange of the identity read or the plan executor; the
// status is worked out from what was written, what came back and whether the
// answer belongs to the request.
DatecsRawExchangeLogEntry makeRawLogEntryFromExchange(const DatecsLoggedExchange& exchange,
                                                      const core::Clock& clock = core::systemClock());

// For tests: lets the next append run the once-per-process housekeeping
// again.
void rearmRawLogHousekeepingForTesting();

}  // namespace zlv::device::datecs
