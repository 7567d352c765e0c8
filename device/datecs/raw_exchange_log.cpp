/*
 * Turns exchanges with the register into text entries and appends them to a dated log file. An
 * entry is filled by one of the makeRawLogEntry functions, rendered by formatDatecsRawLogBlock and
 * handed by appendDatecsRawLog to appendBlock, which picks between a file already held open and a
 * fresh one. The housekeeping flag, the hold depth and the held handle are shared by the whole
 * process under one mutex. The private helpers that touch them do not lock, so their callers must
 * hold that mutex first.
 */
#include "device/datecs/raw_exchange_log.h"

#include <algorithm>
#include <mutex>
#include <system_error>

#include "core/util/path.h"
#include "core/util/time_text.h"
#include "device/datecs/command_codes.h"
#include "device/datecs/hex_text.h"
#include "device/datecs/v1_frame.h"
#include "platform/atomic_fs.h"
#include "platform/file_io.h"
#include "platform/file_tree.h"

namespace zlv::device::datecs {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRawLogPrefix = "datecs_raw_";
constexpr std::string_view kRawLogSuffix = ".log";

// Built on first use, so it is ready even for a caller that runs during static initialisation. It
// is not recursive: a helper that locked it again under appendDatecsRawLog would be undefined
// behaviour.
std::mutex& rawLogMutex() {
    static std::mutex mutex;
    return mutex;
}

// Guarded by rawLogMutex().
bool housekeepingDone = false;

// Empty text stays empty, so a block still shows that there were no request bytes. Redacting twice
// gives the same text as redacting once.
std::string redactedRequestHex(std::int32_t commandCode, std::string hex) {
    if (commandCode == kCmdOpenFiscalReceipt && !hex.empty()) return kRedactedCmd48Request;
    return hex;
}

// The 15 is the prefix (11) plus the suffix (4), which keeps the two from overlapping in a short
// name. Files with other names in the folder are neither counted nor deleted.
bool isRawLogFileName(const std::string& name) {
    return name.size() >= 15 && name.starts_with(kRawLogPrefix) && name.ends_with(kRawLogSuffix);
}

struct CountedFile {
    fs::path path;
    std::chrono::system_clock::time_point lastWrite;
    std::uint64_t size;
};

// Errors of every step are ignored: pruning must never stop a log write.
void pruneRawLogFolder(const fs::path& folder, const core::Clock& clock) {
    std::uint32_t code = 0;
    // Creating the folder first lets the listing work on a first run. The code variable is shared
    // by all steps and never read; the return values decide.
    platform::createFolderTree(folder, code);
    const auto now = clock.now();
    std::vector<platform::FolderEntry> entries;
    if (!platform::listFolderEntries(folder, entries, code)) return;

    std::vector<CountedFile> files;
    for (const platform::FolderEntry& entry : entries) {
        if (!entry.kindKnown || entry.kind != platform::PathEntryKind::RegularFile) continue;
        if (!isRawLogFileName(core::pathToUtf8(entry.name))) continue;
        const fs::path path = folder / entry.name;
        std::chrono::system_clock::time_point lastWrite;
        if (!platform::readLastWriteTime(path, lastWrite, code)) continue;
        platform::FileStamp stamp;
        // A file whose size can't be read counts as 0 bytes: it can still be removed for its age
        // but adds nothing to the total.
        const std::uint64_t size = platform::readFileStamp(path, stamp, code) ? stamp.size : 0;
        files.push_back({path, lastWrite, size});
    }

    const auto maxAge = std::chrono::seconds(kRawLogMaxAgeSeconds);
    std::vector<CountedFile> kept;
    for (const CountedFile& f : files) {
        // A file stamped later than now is kept here, whatever its distance. One aged exactly
        // 1,209,600 seconds (14 days) is removed. A file that fails to be removed is not added to
        // kept, so the size limit below does not count it.
        if (f.lastWrite <= now && now - f.lastWrite >= maxAge) {
            platform::removeFileIfPresent(f.path, code);
        } else {
            kept.push_back(f);
        }
    }

    std::stable_sort(kept.begin(), kept.end(),
                     [](const CountedFile& a, const CountedFile& b) { return a.lastWrite < b.lastWrite; });
    std::uint64_t total = 0;
    for (const CountedFile& f : kept) total += f.size;
    // Oldest first, until the total fits. With three files of 4 MiB the total is 12 MiB; removing
    // the oldest leaves 8 MiB, which is not above the limit, so the loop stops. A failed removal
    // leaves the total as it was and the next file is tried.
    for (const CountedFile& f : kept) {
        if (total <= kRawLogMaxTotalBytes) break;
        if (platform::removeFileIfPresent(f.path, code)) total -= f.size;
    }
}

// The file a RawLogHold keeps open; guarded by rawLogMutex().
int holdDepth = 0;
// Tells whether heldFile is a live handle; the 0 in heldFile is no such sign.
bool heldOpen = false;
platform::NativeFileHandle heldFile = 0;
fs::path heldPath;

void closeHeldFile() {
    std::uint32_t code = 0;
    if (heldOpen) platform::closeFileHandle(heldFile, code);
    heldOpen = false;
    heldPath.clear();
}

bool writeBlock(platform::NativeFileHandle file, const std::string& block) {
    std::uint32_t code = 0;
    return platform::writeWholeBuffer(file, reinterpret_cast<const unsigned char*>(block.data()), block.size(), code);
}

// Needs rawLogMutex held. If the held handle fails, it is dropped and the block gets one more try
// through a fresh open.
bool appendBlock(const fs::path& path, const std::string& block) {
    // The same text each frame: compared as text, without splitting both paths into components.
    if (holdDepth > 0 && heldOpen && heldPath.native() == path.native()) {
        if (writeBlock(heldFile, block)) return true;
        closeHeldFile();  // opened afresh below
    }
    std::uint32_t code = 0;
    platform::NativeFileHandle out = 0;
    // The folder is created only after a first failed open, so the usual append skips that work. A
    // bare file name has no folder to create and fails at once.
    if (!platform::openFileForAppending(path, out, code)) {
        if (!path.has_parent_path()) return false;
        platform::createFolderTree(path.parent_path(), code);
        if (!platform::openFileForAppending(path, out, code)) return false;
    }
    const bool ok = writeBlock(out, block);
    // Ownership of the handle passes to heldFile only after a good write; otherwise it is closed
    // below.
    if (ok && holdDepth > 0) {
        // Kept for the next block of the run (a new day's file replaces it).
        closeHeldFile();
        heldOpen = true;
        heldFile = out;
        heldPath = path;
        return true;
    }
    // The close stands first in the condition so that it also runs after a failed write; the other
    // order would leak the handle.
    return platform::closeFileHandle(out, code) && ok;
}

}  // namespace

fs::path resolveLogFolder(const core::AppConfig& config) {
    // The fallback tests the resolved path, not the configured text.
    fs::path folder = core::resolveAgainstExecutableFolder(config.logFolder);
    if (folder.empty()) folder = core::resolveAgainstExecutableFolder("logs");
    return folder;
}

std::string datecsUtcTimestampText(const core::Clock& clock) { return core::utcTimestampText(clock); }

// The date is fixed when this is called: a caller that keeps the text past UTC midnight goes on
// writing to the earlier file. The name must keep matching isRawLogFileName, or pruning would pass
// it over.
std::string datecsRawLogPath(const core::AppConfig& config, const core::Clock& clock) {
    const fs::path path =
        resolveLogFolder(config) / core::utf8ToPath(std::string(kRawLogPrefix) + core::utcDateStamp(clock) + ".log");
    // In the system's own form, as every other path the reports show.
    return core::pathToUtf8(path.lexically_normal());
}

std::string formatDatecsRawLogBlock(const DatecsRawExchangeLogEntry& e) {
    std::string b;
    const auto line = [&b](std::string_view key, std::string_view value) {
        b += key;
        b += value;
        b += "\r\n";
    };
    line("---", "");
    line("timestampUtc=", e.timestampUtc);
    line("transportKind=", datecsConnectionTypeName(e.transportKind));
    line("connectionLabel=", e.connectionLabel);
    line("direction=", e.direction);
    line("commandName=", e.commandName);
    line("commandCode=", std::to_string(e.commandCode));
    // Redacted here as well as when the entry is built, because an entry can also be filled in by
    // hand.
    line("payloadHex=", redactedRequestHex(e.commandCode, e.payloadHex));
    line("txHex=", redactedRequestHex(e.commandCode, e.txHex));
    line("rxHex=", e.rxHex);
    line("statusBytesHex=", e.statusBytesHex);
    line("status=", datecsTransportStatusName(e.status));
    line("message=", e.message);
    line("durationMs=", std::to_string(e.durationMs));
    line("jobId=", e.jobId.empty() ? std::string_view("-") : std::string_view(e.jobId));
    line("stepIndex=", std::to_string(e.stepIndex));
    return b;
}

// The block is formatted before the lock is taken, to keep the locked stretch short.
bool appendDatecsRawLog(const std::string& pathUtf8, const DatecsRawExchangeLogEntry& entry, const core::Clock& clock) {
    const fs::path path = core::utf8ToPath(pathUtf8);
    const std::string block = formatDatecsRawLogBlock(entry);
    std::lock_guard<std::mutex> lock(rawLogMutex());
    // The flag is set before pruning, so a failed pruning is not repeated at the next append. A
    // path without a folder leaves it unset for a later append.
    if (path.has_parent_path() && !housekeepingDone) {
        housekeepingDone = true;
        pruneRawLogFolder(path.parent_path(), clock);
    }
    if (path.empty()) return false;
    return appendBlock(path, block);
}

// Runs no housekeeping; that waits for the first block.
bool appendDatecsRawLogLine(const std::string& pathUtf8, std::string_view line) {
    const fs::path path = core::utf8ToPath(pathUtf8);
    if (path.empty()) return false;
    std::string text(line);
    text += "\r\n";
    std::lock_guard<std::mutex> lock(rawLogMutex());
    return appendBlock(path, text);
}

// Opens nothing: the next successful append leaves its file open.
RawLogHold::RawLogHold() {
    std::lock_guard<std::mutex> lock(rawLogMutex());
    ++holdDepth;
}

RawLogHold::~RawLogHold() {
    std::lock_guard<std::mutex> lock(rawLogMutex());
    // With two nested holds the inner one takes the depth from 2 to 1 and the file stays open; the
    // outer one reaches 0 and closes it.
    if (--holdDepth == 0) closeHeldFile();
}

void rearmRawLogHousekeepingForTesting() {
    std::lock_guard<std::mutex> lock(rawLogMutex());
    housekeepingDone = false;
}

// Takes status and message from the transport result as they are. The job fields keep their
// defaults, so the block shows jobId=- and stepIndex=-1.
DatecsRawExchangeLogEntry makeRawLogEntryFromTransport(const DatecsTransportRequest& request,
                                                       const DatecsTransportResult& result,
                                                       DatecsTransportConnectionType transportKind,
                                                       const std::string& connectionLabel,
                                                       const std::vector<std::uint8_t>& txBytes,
                                                       const core::Clock& clock) {
    DatecsRawExchangeLogEntry e;
    e.timestampUtc = datecsUtcTimestampText(clock);
    e.transportKind = transportKind;
    e.connectionLabel = connectionLabel;
    e.direction = "TXRX";
    e.commandName = request.commandName;
    e.commandCode = request.commandCode;
    e.payloadHex = redactedRequestHex(e.commandCode, hexBytesText(request.payloadBytes));
    e.txHex = redactedRequestHex(e.commandCode, hexBytesText(txBytes));
    e.rxHex = hexBytesText(result.rxBytes);
    e.statusBytesHex = hexBytesText(result.statusBytes);
    e.status = result.status;
    e.message = result.message;
    e.durationMs = result.durationMs;
    return e;
}

// The checks run from the earliest stage of an exchange to the latest, and the first that fails
// sets the status. The bytes are copied before them, so an early return still logs what was sent
// and received.
DatecsRawExchangeLogEntry makeRawLogEntryFromExchange(const DatecsLoggedExchange& x, const core::Clock& clock) {
    DatecsRawExchangeLogEntry e;
    e.timestampUtc = datecsUtcTimestampText(clock);
    e.transportKind = x.transportKind;
    e.connectionLabel = x.connectionLabel;
    e.direction = "TXRX";
    e.commandName = x.commandName;
    e.commandCode = x.commandCode;
    const std::vector<std::uint8_t> payload(x.payloadText.begin(), x.payloadText.end());
    e.payloadHex = redactedRequestHex(e.commandCode, hexBytesText(payload));
    e.txHex = redactedRequestHex(e.commandCode, hexBytesText(x.txBytes));
    e.rxHex = hexBytesText(x.rxBytes);
    e.jobId = x.jobId;
    e.stepIndex = x.stepIndex;
    e.durationMs = x.durationMs;

    // The exchange's own message wins over the fallback text.
    const auto messageOr = [&x](std::string fallback) { return x.message.empty() ? fallback : x.message; };
    if (!x.written) {
        e.status = DatecsTransportStatus::TransportError;
        e.message = messageOr("command was not written to the device");
        return e;
    }
    if (!x.responseReceived || x.rxBytes.empty()) {
        e.status = DatecsTransportStatus::Timeout;
        e.message = messageOr("command sent but no response received within timeout");
        return e;
    }
    const DatecsV1ResponseParse answer = parseDatecsV1Response(x.rxBytes);
    // An answer that is no wrapped frame (a lone NAK, keep-alive bytes) did
    // not complete the exchange, even though it decodes.
    if (!answer.ok || !answer.isWrappedFrame) {
        e.status = DatecsTransportStatus::ProtocolError;
        e.message = messageOr(answer.message);
        return e;
    }
    // Set only once the answer is a wrapped frame; the earlier returns leave this field empty.
    e.statusBytesHex = hexBytesText(answer.statusBytes);

    // The sent bytes go through the same parser to recover their command code and sequence number.
    // If they are no wrapped frame there is nothing to compare, and the answer counts as a
    // success.
    const DatecsV1ResponseParse request = parseDatecsV1Response(x.txBytes);
    if (request.ok && request.isWrappedFrame) {
        const DatecsResponseCorrelation c = correlateDatecsResponse(
            static_cast<std::int32_t>(request.frame.commandCode), request.frame.sequence, answer);
        if (!c.matches) {
            e.status = DatecsTransportStatus::ProtocolError;
            // The mismatch text is used even when the exchange has its own message, so the reason
            // for the status is not hidden.
            e.message = c.message;
            return e;
        }
    }
    e.status = DatecsTransportStatus::Success;
    e.message = messageOr("exchange completed");
    return e;
}

}  // namespace zlv::device::datecs
