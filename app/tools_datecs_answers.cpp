// Offline DATECS answer tools (status bytes, whole answers, clock data) and
// the preparation of a real-device test (smoke plan, test configuration
// files, readiness, instructions, the session folder). None of them opens a
// port or sends a command.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "app/cli_config.h"
#include "app/tool_handlers.h"
#include "app/tools_datecs_frames.h"
#include "core/config/device_link_names.h"
#include "core/util/path.h"
#include "device/datecs/command_catalog.h"
#include "device/datecs/device_clock.h"
#include "device/datecs/hex_text.h"
#include "device/datecs/real_test_prep.h"
#include "device/datecs/status_decode.h"
#include "device/datecs/v1_frame.h"

namespace zlv::app {

namespace dd = zlv::device::datecs;

namespace {

// Decodes DATECS answers given as text and prepares the files for a test on a real device. The
// decoding tools pass an argument to a parser, format the result and derive the exit code from it.
// The preparation tools check their arguments or load a configuration first, and print a success
// summary only after their files were written. Reports go to ctx.out through printed() or
// directly, errors to ctx.err through failed(), and both streams are flushed.
int printed(const ToolContext& ctx, const std::string& report, int exitCode) {
    ctx.out << report;
    ctx.out.flush();
    return exitCode;
}

int failed(const ToolContext& ctx, const std::string& line, int exitCode) {
    ctx.err << line << '\n';
    ctx.err.flush();
    return exitCode;
}

// A decimal string-to-long reading; false when there are no digits or the
// value leaves 1..65535.
bool parseTcpPortArgument(std::string_view text, std::int32_t& port) {
    // The empty optional is tested first, since the range checks read its value. "65535" is
    // accepted, while "0" and "65536" are refused, and port keeps its old value on refusal.
    const std::optional<std::int32_t> value = readDecimalArgument(text);
    if (!value || *value < 1 || *value > 65535) return false;
    port = *value;
    return true;
}

// The writers take their paths as UTF-8 strings, while the messages show ctx.text() of the same
// argument.
std::string pathArgumentUtf8(const ToolContext& ctx, int i) { return core::pathToUtf8(ctx.path(i)); }

}  // namespace

int runDatecsDecodeStatus(const ToolContext& ctx) {
    const dd::DatecsStatusDecode decode = dd::parseStatusHexText(ctx.text(2));
    // An unknown non-zero status was read correctly but cannot be explained, so it gives 1, apart
    // from the 10 for text that could not be decoded.
    int code = 0;
    if (!decode.ok) {
        code = 10;
    } else if (decode.knownState == dd::DatecsStatusKnownState::UnknownNonZeroStatus) {
        code = 1;
    }
    return printed(ctx, dd::formatDatecsStatusReport(decode), code);
}

int runDatecsDecodeResponse(const ToolContext& ctx) {
    const dd::HexTextParseResult hex = dd::hexTextToBytes(ctx.text(2));
    // Text that is not hex ends here, since there are no bytes to parse as an answer.
    if (!hex.ok) return failed(ctx, "Hex parse error: " + hex.errorText, 10);
    const dd::DatecsV1ResponseParse parse = dd::parseDatecsV1Response(hex.bytes);
    const dd::DatecsResponseDecode decode = dd::decodeDatecsResponse(parse);
    // Three stages are judged in turn. A frame that does not parse gives 1, a parsed frame whose
    // content does not decode gives 10, and a decoded answer with an unknown non-zero status gives
    // 1 again. The full report is printed in each of these cases.
    int code = 0;
    if (!decode.parseOk) {
        code = 1;
    } else if (!decode.ok) {
        code = 10;
    } else if (decode.statusDecode.knownState == dd::DatecsStatusKnownState::UnknownNonZeroStatus) {
        code = 1;
    }
    return printed(ctx, dd::formatDatecsV1ParseReport(parse) + "\n" + dd::formatDatecsResponseReport(decode), code);
}

int runDatecsParseClockData(const ToolContext& ctx) {
    const dd::DatecsClockParseResult result = dd::parseDatecsClockFromHex(ctx.text(2));
    // The exit code follows whether a clock reading was obtained; the report is printed either
    // way.
    return printed(ctx, dd::formatDatecsClockParseReport(result), result.reading.parsed ? 0 : 1);
}

int runDatecsSmokePlan(const ToolContext& ctx) { return printed(ctx, dd::formatDatecsSmokeTestPlan(), 0); }

int runDatecsWriteComTestConfig(const ToolContext& ctx) {
    const std::string port = ctx.text(3);
    // Checked before the configuration is built, so an empty port never reaches a file.
    if (port.empty()) return failed(ctx, "COM port must not be empty", 1);
    core::AppConfig config = dd::datecsRealTestDefaultConfig(port);
    if (ctx.has(4)) {
        dd::SerialSetupMode mode{};
        std::string warning;
        if (!dd::parseSerialSetupMode(ctx.text(4), mode, warning)) {
            return failed(ctx, "Invalid serialSetupMode: " + ctx.text(4), 1);
        }
        config.serialSetupMode = std::string(dd::kKnownGoodV030Name);
        // A warning does not stop the tool: the note goes to ctx.out and the file is still
        // written.
        if (!warning.empty()) ctx.out << "Note: " << warning << '\n';
    }
    const dd::DatecsWriteResult written = dd::writeDatecsRealTestConfigTemplate(pathArgumentUtf8(ctx, 2), config);
    if (!written.ok) return failed(ctx, written.errorText, 1);
    // The values are printed from the config object that was handed to the writer, not read back
    // from the file.
    ctx.out << "DATECS COM test config written: " << ctx.text(2) << '\n'
            << "deviceManufacturer=" << config.deviceManufacturer << '\n'
            << "connectionType=" << device::datecs::datecsConnectionTypeName(config.connectionType) << '\n'
            << "comPort=" << config.comPort << '\n'
            << "baudRate=" << config.baudRate << '\n'
            << "serialSetupMode=" << config.serialSetupMode << '\n'
            << "logFolder=" << config.logFolder << '\n';
    ctx.out.flush();
    return 0;
}

int runDatecsWriteTcpTestConfig(const ToolContext& ctx) {
    const std::string host = ctx.text(3);
    if (host.empty()) return failed(ctx, "TCP host must not be empty", 1);
    std::int32_t port = 0;
    // The text is echoed rather than port, which a refused argument leaves at 0.
    if (!parseTcpPortArgument(ctx.text(4), port)) return failed(ctx, "Invalid TCP port: " + ctx.text(4), 1);
    const core::AppConfig config = dd::datecsRealTestDefaultTcpConfig(host, port);
    const dd::DatecsWriteResult written = dd::writeDatecsRealTestConfigTemplate(pathArgumentUtf8(ctx, 2), config);
    if (!written.ok) return failed(ctx, written.errorText, 1);
    ctx.out << "DATECS TCP test config written: " << ctx.text(2) << '\n'
            << "deviceManufacturer=" << config.deviceManufacturer << '\n'
            << "connectionType=" << device::datecs::datecsConnectionTypeName(config.connectionType) << '\n'
            << "tcpHost=" << config.tcpHost << '\n'
            << "tcpPort=" << config.tcpPort << '\n'
            << "logFolder=" << config.logFolder << '\n';
    ctx.out.flush();
    return 0;
}

int runDatecsReadiness(const ToolContext& ctx) {
    core::AppConfig config;
    int exitCode = 0;
    if (!loadCliConfig(ctx, 2, config, exitCode)) return exitCode;
    const dd::DatecsRealTestReadiness readiness = dd::checkDatecsRealTestReadiness(config);
    // Errors outrank the ready flag: any error gives 10, and without errors the result is 0 when
    // ready and 1 when not.
    const int code = !readiness.errors.empty() ? 10 : (readiness.ready ? 0 : 1);
    return printed(ctx, dd::formatDatecsReadinessReport(readiness), code);
}

int runDatecsRealTestInstructions(const ToolContext& ctx) {
    core::AppConfig config;
    int exitCode = 0;
    if (!loadCliConfig(ctx, 2, config, exitCode)) return exitCode;
    return printed(ctx, dd::formatDatecsTestInstructions(config), 0);
}

int runDatecsCreateSessionReport(const ToolContext& ctx) {
    core::AppConfig config;
    int exitCode = 0;
    // The configuration is the second argument here, at index 3, and is loaded before the folder
    // is created, so a bad file leaves no session folder behind.
    if (!loadCliConfig(ctx, 3, config, exitCode)) return exitCode;
    const dd::DatecsTestSessionFolder folder = dd::createDatecsTestSessionFolder(pathArgumentUtf8(ctx, 2));
    const dd::DatecsWriteResult notes = dd::writeDatecsTestSessionNotes(folder);
    // Each write is checked before the next step. If the checklist fails, the notes already
    // written stay where they are, because nothing here removes them, and no summary is printed.
    if (!notes.ok) return failed(ctx, notes.errorText, 1);
    const dd::DatecsWriteResult checklist = dd::writeDatecsTestChecklist(folder, config);
    if (!checklist.ok) return failed(ctx, checklist.errorText, 1);
    ctx.out << "DATECS session report folder created\n"
            << "sessionId=" << folder.sessionId << '\n'
            << "reportFolder=" << folder.reportFolder << '\n'
            << "checklistFile=" << folder.checklistFile << '\n'
            << "notesFile=" << folder.notesFile << '\n'
            << "photosFolder=" << folder.photosFolder << '\n'
            << "logsFolder=" << folder.logsFolder << '\n';
    ctx.out.flush();
    return 0;
}

}  // namespace zlv::app
