/*
 * Prepares a test session with a real register without opening a connection: it judges a
 * configuration, renders reports and instructions, and writes a starter configuration and a
 * session folder. The check and format functions build values in memory, with LF line ends; the
 * write functions convert the text to CR LF and put it on disk. For a session,
 * createDatecsTestSessionFolder works out the names, writeDatecsTestSessionNotes then makes the
 * folders, and writeDatecsTestChecklist puts its file beside the notes. Failures come back as text
 * in the result.
 */
#include "device/datecs/real_test_prep.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/config/config_file.h"
#include "core/logs/job_history.h"
#include "core/util/path.h"
#include "device/datecs/raw_exchange_log.h"
#include "device/datecs/report_text.h"
#include "platform/file_io.h"
#include "platform/file_tree.h"
#include "platform/path_kind.h"

namespace zlv::device::datecs {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNoHardwareWarning =
    "This check reads the configuration only: it opens no COM port or TCP connection";
constexpr const char* kReadyWarning =
    "Configuration is ready: --datecs-real-status <config-file> reads the register's status (read-only)";

// Compares whole texts exactly and keeps the order of first insertion. The linear search suits the
// few messages a check produces.
void addOnce(std::vector<std::string>& list, const std::string& text) {
    if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
}

// In memory every line ends with LF; on disk with CR LF.
std::string toCrLf(std::string_view text) {
    std::string out;
    // Room for about one line end in 16 characters. This is a hint for speed; a text with more
    // lines just grows further.
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        // Expects LF alone: "a\nb" becomes "a\r\nb", but text that already has CR LF would end up
        // with two CRs before the LF.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Windows accepts both slashes in a path; elsewhere a backslash is an ordinary character of a file
// name.
bool isSeparator(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

// Joins as plain text, so the UTF-8 bytes of both parts pass through without a path conversion. An
// empty base gives the name alone, since a leading separator would make it a path from the root.
// "logs/" and "a" give "logs/a", with no doubled separator.
std::string joinPathText(std::string_view base, std::string_view name) {
    if (base.empty()) return std::string(name);
    std::string out(base);
    // The separator is a wide character on Windows, hence the cast.
    if (!isSeparator(out.back())) out += static_cast<char>(fs::path::preferred_separator);
    out += name;
    return out;
}

bool createFolder(const std::string& folderUtf8) {
    std::uint32_t code = 0;
    if (!platform::createFolderTree(core::utf8ToPath(folderUtf8), code)) return false;
    // Asked again after the creation, so that true means the path is now a folder.
    return platform::isFolderPath(core::utf8ToPath(folderUtf8));
}

// The detailed error text is dropped; the callers report the path and what they were writing.
bool writeReplacing(const std::string& pathUtf8, std::string_view text) {
    std::string error;
    return core::writeFileAtomically(core::utf8ToPath(pathUtf8), toCrLf(text), error);
}

std::string pad(std::int32_t value, int width) { return zeroPaddedText(value, width); }

}  // namespace

// Reminders for the person at the register. The readiness verdict does not depend on them.
std::vector<std::string> datecsRealTestChecklist() {
    return {
        "Confirm the fiscal device is a dedicated test device",
        "Confirm paper is installed",
        "Close original Olvetra/vendor software",
        "Confirm correct COM/TCP settings are documented",
        "Keep a phone ready for receipt/screen photos",
        "Note the raw logs folder path before the session",
        "First run must use safe read-only commands only: 74, 76, 100",
        "Fiscal mutation commands 48/49/56/60 are blocked for first smoke run",
    };
}

// Collects every problem instead of stopping at the first, so one run shows all that has to be
// changed. Errors rule out readiness; warnings by themselves do not.
DatecsRealTestReadiness checkDatecsRealTestReadiness(const core::AppConfig& config, const core::Clock& clock) {
    DatecsRealTestReadiness r;
    r.checklist = datecsRealTestChecklist();
    r.configSummary = core::formatConfigMasked(config);
    r.rawLogPath = datecsRawLogPath(config, clock);
    r.jobLogPath = core::jobLogTextPath(config, clock);
    r.reportFolder = "test_reports";

    addOnce(r.warnings, kNoHardwareWarning);
    if (config.deviceManufacturer != "DATECS") {
        r.errors.push_back("deviceManufacturer must be DATECS for DATECS real-device testing");
    }
    if (config.logFolder.empty()) r.errors.push_back("logFolder must not be empty");
    // Disabled is a warning, not an error, yet the result is still not ready, because the verdict
    // below demands COM or TCP. A report can therefore say ok=no with an empty error list.
    if (config.connectionType == DatecsTransportConnectionType::Disabled) {
        r.warnings.push_back("connectionType is Disabled; enable COM or TCP before real test");
    } else if (config.connectionType == DatecsTransportConnectionType::COM) {
        if (config.comPort.empty()) r.errors.push_back("comPort must not be empty for COM connection");
    } else if (config.connectionType == DatecsTransportConnectionType::TCP) {
        if (config.tcpHost.empty()) r.errors.push_back("tcpHost must not be empty for TCP connection");
        // Both ends are allowed: 1 and 65535 pass, 0 and 65536 do not.
        if (config.tcpPort < 1 || config.tcpPort > 65535) r.errors.push_back("tcpPort must be in range 1..65535");
    } else {
        r.errors.push_back("connectionType must be COM or TCP for a real-device test");
    }
    // The general validation adds to the checks above. The returned list lives until the loop
    // ends, so its strings can be moved out instead of copied.
    for (std::string& message : core::validateAppConfig(config)) r.errors.push_back(std::move(message));

    // Must come after every check that can add an error, since an empty error list is part of the
    // verdict.
    r.ready = r.errors.empty() && config.deviceManufacturer == "DATECS" &&
              (config.connectionType == DatecsTransportConnectionType::COM ||
               config.connectionType == DatecsTransportConnectionType::TCP);
    if (r.ready) addOnce(r.warnings, kReadyWarning);
    return r;
}

// Works from the stored result alone and reads neither clock nor configuration, so the paths and
// the summary are those of the moment of the check.
std::string formatDatecsReadinessReport(const DatecsRealTestReadiness& r) {
    std::string out = "DATECS real-device readiness report\n";
    out += std::string("ok=") + yesNoText(r.ready) + "\n";
    out += "rawLogPath=" + r.rawLogPath + "\n";
    out += "jobLogPath=" + r.jobLogPath + "\n";
    out += "reportFolder=" + r.reportFolder + "\n";
    out += "\n" + warningsAndErrorsText(r.warnings, r.errors);
    out += "\nChecklist:\n";
    for (const auto& item : r.checklist) out += "- " + item + "\n";
    out += "\nConfig summary:\n";
    out += r.configSummary + "\n";
    return out;
}

// The two log paths are worked out from the clock at the time of this call, so text printed on one
// day can name a different file from text printed on the next.
std::string formatDatecsTestInstructions(const core::AppConfig& config, const core::Clock& clock) {
    std::string out = "DATECS real-device test instructions\n";
    out += "This tool opens no COM port or TCP connection and sends no command.\n\n";
    out += "1. Connect the fiscal device and confirm cabling/network.\n";
    out += "2. Close Olvetra/vendor software on the test PC.\n";
    out += "3. Confirm configuration values below.\n";
    out +=
        "4. Run --datecs-readiness <config-file>, then --datecs-real-status <config-file> and "
        "--datecs-preflight-check <config-file>.\n";
    out +=
        "5. The register tools named here send only read commands (74 status, 62 clock, 76 receipt state, 90 "
        "identity).\n";
    out += "6. Take photos of receipts/screens only after commands that print output.\n\n";
    out += "Current config:\n";
    out += core::formatConfigMasked(config) + "\n";
    out += "rawLogPath=" + datecsRawLogPath(config, clock) + "\n";
    out += "jobLogPath=" + core::jobLogTextPath(config, clock) + "\n";
    return out;
}

// Begins with the program's general defaults, so a field not set here keeps its usual value. The
// port name is taken as given; an empty one is reported by checkDatecsRealTestReadiness.
core::AppConfig datecsRealTestDefaultConfig(std::string_view comPort) {
    core::AppConfig c = core::defaultAppConfig();
    c.deviceManufacturer = "DATECS";
    c.deviceModel = "Auto";
    c.deviceProfile = "default";
    c.connectionType = DatecsTransportConnectionType::COM;
    c.comPort = std::string(comPort);
    c.baudRate = 115200;
    c.serialSetupMode = "KnownGoodV030";
    c.datecsFiscalFrameMode = "PosCompatible";
    c.datecsProtocolVariant = "V1";
    c.datecsOperatorNo = 1;
    c.datecsOperatorPassword = std::string(kDatecsTestDeviceOperatorPassword);
    c.datecsTillNumber = 1;
    // Filled in although the connection is COM, so the written file already shows usable entries
    // for both kinds of connection.
    c.tcpHost = "127.0.0.1";
    c.tcpPort = 3999;
    c.inputFolder = "input";
    c.outputFolder = "output";
    c.logFolder = "logs";
    c.processingMode = core::ProcessingMode::DryRun;
    c.createMissingFolders = true;
    c.overwriteOutput = false;
    c.moveProcessedInput = false;
    return c;
}

// Changes just the connection fields of the COM defaults, so the two templates can't drift apart
// elsewhere. COM1 is a filler that the readiness check's own TCP branch does not look at. Host and
// port are not checked here.
core::AppConfig datecsRealTestDefaultTcpConfig(std::string_view tcpHost, std::int32_t tcpPort) {
    core::AppConfig c = datecsRealTestDefaultConfig("COM1");
    c.connectionType = DatecsTransportConnectionType::TCP;
    c.tcpHost = std::string(tcpHost);
    c.tcpPort = tcpPort;
    return c;
}

// Never replaces an existing file, which may hold settings someone has edited. The result is ok
// only when creating, writing, flushing and closing have all succeeded.
DatecsWriteResult writeDatecsRealTestConfigTemplate(const std::string& pathUtf8, const core::AppConfig& config,
                                                    core::AtomicFileSystem& fileSystem) {
    DatecsWriteResult result;
    const fs::path path = core::utf8ToPath(pathUtf8);
    const std::string exists = "config file already exists: " + pathUtf8;
    const std::string cannotWrite = "failed to write config file: " + pathUtf8;

    bool present = false;
    std::uint32_t code = 0;
    // Two answers are needed: whether the question could be answered, and whether something is
    // there. The second has meaning only when the first is true.
    const bool known = platform::queryEntryPresent(path, present, code);
    if (known && present) {
        result.errorText = exists;
        return result;
    }
    if (!known) {
        // The file system cannot even say whether something is there.
        result.errorText = cannotWrite;
        return result;
    }

    // The comment lines and the settings are joined first and converted together, so the whole
    // file has the same line ends.
    const std::string text = toCrLf(
        "# Zelvane DATECS real-device test configuration\n"
        "# serialSetupMode=KnownGoodV030 (only active DATECS COM transport)\n"
        "# datecsOperatorPassword of this template is " +
        std::string(kDatecsTestDeviceOperatorPassword) +
        ", the DATECS DP-series default operator password; change it if the test device uses another one\n" +
        core::serializeAppConfig(config) + "\n");

    core::AtomicFileHandle handle = 0;
    std::uint32_t error = 0;
    // Created exclusively, so a file that appeared since the check above is
    // not overwritten either.
    if (!fileSystem.createNew(path, handle, error)) {
        // Both codes mean that the name is taken. They give the same message as the early check,
        // so the caller sees no difference when the file appears between the two steps.
        result.errorText =
            (error == core::kErrorFileExists || error == core::kErrorAlreadyExists) ? exists : cannotWrite;
        return result;
    }
    // A failed write skips the flush.
    const bool written =
        fileSystem.write(handle, reinterpret_cast<const unsigned char*>(text.data()), text.size(), error) &&
        fileSystem.flush(handle, error);
    // Closed whatever the write gave, or the handle would leak. The outcome is tested afterwards
    // because a failed close also counts as a failure.
    const bool closed = fileSystem.close(handle, error);
    if (!written || !closed) {
        result.errorText = "failed to finalize config file: " + pathUtf8;
        return result;
    }
    result.ok = true;
    return result;
}

// Uses local time, unlike the UTC date in the raw log's name, so the two can differ by a day
// around midnight. The fixed widths make the names sort by time: 9:07:02 gives "090702". Two calls
// within the same second give the same text.
std::string datecsTestSessionTimestamp(const core::Clock& clock) {
    const core::CivilTime t = clock.toLocal(clock.now());
    return pad(t.year, 4) + pad(t.month, 2) + pad(t.day, 2) + "_" + pad(t.hour, 2) + pad(t.minute, 2) +
           pad(t.second, 2);
}

DatecsTestSessionFolder createDatecsTestSessionFolder(std::string_view baseFolder, const core::Clock& clock) {
    DatecsTestSessionFolder f;
    f.sessionId = datecsTestSessionTimestamp(clock);
    f.reportFolder = joinPathText(baseFolder, "datecs_session_" + f.sessionId);
    f.notesFile = joinPathText(f.reportFolder, "notes.txt");
    f.photosFolder = joinPathText(f.reportFolder, "photos");
    f.logsFolder = joinPathText(f.reportFolder, "logs");
    f.checklistFile = joinPathText(f.reportFolder, "checklist.txt");
    return f;
}

DatecsWriteResult writeDatecsTestSessionNotes(const DatecsTestSessionFolder& folder) {
    DatecsWriteResult result;
    // Creating this subfolder also creates the session folder above it, which the notes file
    // needs; hence the folders come before the notes. A failure stops the work and leaves in place
    // what was already made.
    if (!createFolder(folder.photosFolder)) {
        result.errorText = "failed to create photos folder: " + folder.photosFolder;
        return result;
    }
    if (!createFolder(folder.logsFolder)) {
        result.errorText = "failed to create logs folder: " + folder.logsFolder;
        return result;
    }
    const std::string text = "DATECS manual test session notes\nsessionId=" + folder.sessionId +
                             "\nNo photos or logs are copied automatically.\n";
    if (!writeReplacing(folder.notesFile, text)) {
        result.errorText = "failed to create notes file: " + folder.notesFile;
        return result;
    }
    result.ok = true;
    return result;
}

// Holds no session id: the text depends on the configuration and the clock alone. The command
// lists are fixed text and are not taken from the configuration.
std::string formatDatecsTestChecklist(const core::AppConfig& config, const core::Clock& clock) {
    std::string out = "DATECS manual test session checklist\n";
    out += "Plan only. This tool opens no port and sends nothing.\n\n";
    out += "sessionConfig:\n";
    out += core::formatConfigMasked(config) + "\n";
    out += "rawLogPath=" + datecsRawLogPath(config, clock) + "\n\n";
    out += "Before connecting hardware:\n";
    out += "- Confirm this is a test fiscal device\n";
    out += "- Confirm paper is installed\n";
    out += "- Close Olvetra/vendor software\n";
    out += "- Confirm COM/TCP settings with the device manual\n";
    out += "- Keep a phone ready for receipt/screen photos\n\n";
    out += "First smoke run allowed commands:\n";
    out += "- 74 Status\n";
    out += "- 76 Receipt status\n";
    out += "- 100 Error text\n\n";
    out += "Blocked for first smoke run:\n";
    out += "- 48 Open fiscal receipt\n";
    out += "- 49 Sale item\n";
    out += "- 56 Close fiscal receipt\n";
    out += "- 60 Cancel fiscal receipt\n";
    return out;
}

// Makes no folder itself, so writeDatecsTestSessionNotes should have run for the same folder
// value. The raw log path in the text comes from the clock passed here, not from the session's
// timestamp.
DatecsWriteResult writeDatecsTestChecklist(const DatecsTestSessionFolder& folder, const core::AppConfig& config,
                                           const core::Clock& clock) {
    DatecsWriteResult result;
    if (!writeReplacing(folder.checklistFile, formatDatecsTestChecklist(config, clock))) {
        result.errorText = "failed to write checklist file: " + folder.checklistFile;
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace zlv::device::datecs
