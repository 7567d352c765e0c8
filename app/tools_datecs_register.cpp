// The read-only register tools: one read-only command over the configured
// serial port or TCP connection (status, date and time, the clock drift
// check, a chosen read command) and the identity read. Every exchange goes
// through the single read-only exchange or the identity read, which hold
// the device lock and refuse anything that could change the register.

#include <cstdint>
#include <ostream>
#include <string>

#include "app/cli_config.h"
#include "app/tool_handlers.h"
#include "app/tools_datecs_frames.h"
#include "device/datecs/command_codes.h"
#include "device/datecs/command_exchange.h"
#include "device/datecs/device_clock.h"
#include "device/datecs/device_identity.h"

namespace zlv::app {

namespace dd = zlv::device::datecs;

namespace {

// Runs one read exchange with the register per call, prints its report and turns the outcome into
// an exit code. The status and clock tools describe their exchange in a small struct and share one
// helper that loads the configuration, sends and prints. The free read command builds its own
// request because it carries a payload, and the identity tool calls a separate reader. Arguments
// are checked before the configuration is loaded, and a configuration that fails to load ends the
// tool with the loader's exit code before any exchange.
constexpr const char* kExecuteRealAction = "--execute-real-action";
// Must agree with the 15 that readPositiveMinutesArgument sets when the argument is absent.
constexpr std::int32_t kDefaultAllowedMinutes = 15;

dd::DatecsCommandExchangeRequest requestFor(const core::AppConfig& config, const ToolContext& ctx,
                                            std::int32_t commandCode) {
    dd::DatecsCommandExchangeRequest request;
    request.settings = config;
    // The origin is the configuration argument as typed, since argument 2 names that file in these
    // tools.
    request.origin = ctx.text(2);
    request.commandCode = commandCode;
    return request;
}

// What one tool of the family sends.
struct ToolExchange {
    // The handlers fill these members by position, as in {code, true, true, minutes}. The two
    // flags are neighbours of the same type, so swapping them would still compile and change what
    // is sent.
    std::int32_t commandCode = 0;
    bool forceV1 = false;  // the configuration's protocol variant becomes "V1"
    bool checkClockDrift = false;
    std::int32_t allowedMinutes = kDefaultAllowedMinutes;
};

// Loads the configuration, runs one exchange and prints its report.
bool runExchange(const ToolContext& ctx, const ToolExchange& what, dd::DatecsCommandExchangeResult& result,
                 int& exitCode) {
    core::AppConfig config;
    // False is returned only here, with exitCode set by the loader. A failed exchange still
    // returns true, so callers must read the result for its outcome.
    if (!loadCliConfig(ctx, 2, config, exitCode)) return false;
    // Changes only the local copy, after loading, so it overrides whatever variant the file names.
    if (what.forceV1) config.datecsProtocolVariant = "V1";
    dd::DatecsCommandExchangeRequest request = requestFor(config, ctx, what.commandCode);
    request.checkClockDrift = what.checkClockDrift;
    request.clockDriftThresholdMinutes = what.allowedMinutes;
    result = dd::exchangeDatecsCommand(request);
    // Not flushed here because the clock tools add further sections; each caller flushes at its
    // end.
    ctx.out << dd::formatReadOnlyExchangeReport(result);
    return true;
}

void printClockParse(const ToolContext& ctx, const dd::DatecsCommandExchangeResult& r) {
    ctx.out << "\nClock parse:\n" << dd::formatDatecsClockParseReport(r.clockParse);
}

// The allowed-minutes argument: 0 when valid, else 10 after the message.
int readAllowedMinutes(const ToolContext& ctx, std::int32_t& minutes) {
    // Zero for success lets the caller test and return the code in a single if statement.
    return readPositiveMinutesArgument(ctx, 3, "allowedMinutes", minutes) ? 0 : 10;
}

// Every argument after the configuration file must be the confirmation flag.
bool onlyConfirmationFlags(const ToolContext& ctx) {
    // With nothing after the configuration the loop does not run and the answer is true, so the
    // caller has to handle the missing flag itself.
    for (int i = 3; i < ctx.argc; ++i) {
        if (ctx.text(i) != kExecuteRealAction) return false;
    }
    return true;
}

}  // namespace

int runDatecsRealStatus(const ToolContext& ctx) {
    dd::DatecsCommandExchangeResult r;
    int exitCode = 0;
    if (!runExchange(ctx, {dd::kCmdStatus, false}, r, exitCode)) return exitCode;
    ctx.out.flush();
    return r.readOnlyExitCode();
}

int runDatecsRealV1Status(const ToolContext& ctx) {
    dd::DatecsCommandExchangeResult r;
    int exitCode = 0;
    if (!runExchange(ctx, {dd::kCmdStatus, true}, r, exitCode)) return exitCode;
    ctx.out.flush();
    return r.readOnlyExitCode();
}

int runDatecsRealClock(const ToolContext& ctx) {
    dd::DatecsCommandExchangeResult r;
    int exitCode = 0;
    if (!runExchange(ctx, {dd::kCmdReadDateTime, true}, r, exitCode)) return exitCode;
    // Shows the parse only when it succeeded, whereas the drift check prints it after a failed
    // attempt too.
    if (r.clockParseAttempted && r.clockParse.ok) printClockParse(ctx, r);
    ctx.out.flush();
    return r.clockReadExitCode();
}

int runDatecsClockDriftCheck(const ToolContext& ctx) {
    std::int32_t minutes = kDefaultAllowedMinutes;
    // Read before the configuration, so a bad limit ends with 10 and no exchange takes place.
    if (const int bad = readAllowedMinutes(ctx, minutes)) return bad;
    dd::DatecsCommandExchangeResult r;
    int exitCode = 0;
    if (!runExchange(ctx, {dd::kCmdReadDateTime, true, true, minutes}, r, exitCode)) return exitCode;
    if (r.clockParseAttempted) printClockParse(ctx, r);
    if (r.clockDriftChecked) ctx.out << "\nClock drift:\n" << dd::formatClockDriftReport(r.clockDrift);
    ctx.out.flush();
    // The exit code is settled in order: a failed or disallowed exchange uses the result's own
    // code, and a good exchange without a drift comparison gives 1.
    if (!(r.ok && r.commandAllowed)) return r.clockReadExitCode();
    if (!r.clockDriftChecked) return 1;
    // An Unknown severity counts as failure even when ok is set and the error list is empty; other
    // severities give 0 if both of those hold.
    if (!r.clockDrift.errors.empty() || !r.clockDrift.ok || r.clockDrift.severity == dd::DatecsCheckSeverity::Unknown) {
        return 1;
    }
    return 0;
}

int runDatecsRealReadCommand(const ToolContext& ctx) {
    std::int32_t code = 0;
    if (parseCommandCodeArgument(ctx.text(3), code)) {
        // A bad code ends with 10 here, while the offline frame tools return 1 for the same
        // mistake.
        ctx.err << "Invalid commandCode: " << ctx.text(3) << '\n';
        return 10;
    }
    core::AppConfig config;
    int exitCode = 0;
    if (!loadCliConfig(ctx, 2, config, exitCode)) return exitCode;
    dd::DatecsCommandExchangeRequest request = requestFor(config, ctx, code);
    request.payload = ctx.text(4);
    const dd::DatecsCommandExchangeResult r = dd::exchangeDatecsCommand(request);
    if (!r.commandAllowed) {
        for (const std::string& e : r.errors) {
            // The match is on message text, so rewording that message in the exchange code would
            // stop it from reaching ctx.err. Only the first match is copied there; the full report
            // still goes to ctx.out.
            if (e.find("Blocked in service/debug real-device smoke path") != std::string::npos) {
                ctx.err << e << '\n';
                ctx.err.flush();
                break;
            }
        }
    }
    ctx.out << dd::formatReadOnlyExchangeReport(r);
    ctx.out.flush();
    return r.readOnlyExitCode();
}

int runDatecsDeviceInfo(const ToolContext& ctx) {
    // An argument count of 3 means that nothing follows the configuration file, so the
    // confirmation is missing and the tool stops with 2.
    if (ctx.argc == 3) {
        ctx.out << "DATECS device info requires --execute-real-action.\n";
        ctx.out.flush();
        return 2;
    }
    // The flag may be repeated, but one different word among these arguments ends the tool with 1
    // before the configuration is read.
    if (!onlyConfirmationFlags(ctx)) return 1;
    core::AppConfig config;
    int exitCode = 0;
    if (!loadCliConfig(ctx, 2, config, exitCode)) return exitCode;
    const dd::DatecsDeviceIdentity id = dd::readDatecsDeviceIdentity(config, 0);
    ctx.out << dd::formatDatecsDeviceInformation(id);
    ctx.out.flush();
    // Tested before ok so that 10 means no command went out, while 1 means that one was sent and
    // the read failed or reported errors.
    if (!id.commandSent) return 10;
    return id.ok && id.errors.empty() ? 0 : 1;
}

}  // namespace zlv::app
