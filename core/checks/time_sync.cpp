/*
 * Builds the command 61 request that would set the register's clock and prints it for inspection.
 * buildTimeSyncCommand turns a parsed target into payload text, its hex form and a V1 frame;
 * buildTimeSyncDryRun puts the confirmation checks in front of it. The result travels in one
 * TimeSyncCommandBuild, which the formatters turn into text, the dry-run one adding a safety
 * evaluation. The code here opens no port and passes the frame to no exchange.
 */
#include "core/checks/time_sync.h"

#include <sstream>

#include "core/checks/time_change_plan.h"
#include "device/datecs/command_codes.h"
#include "device/datecs/hex_text.h"
#include "device/datecs/v1_frame.h"
#include "device/datecs/report_text.h"

namespace zlv::core {

namespace dd = device::datecs;

// Called only once a frame has been built, so a refused target or a failed frame carries errors
// without these notes.
void TimeSyncCommandBuild::addDryRunNotes() {
    warnings.push_back("Build-only dry run. Command 61 was not sent to the fiscal device.");
    warnings.push_back(
        "Command 61 changes fiscal device state and must require explicit confirmation before real execution.");
    warnings.push_back("DATECS protocol note: command is not used on BC-50.");
}

TimeSyncCommandBuild buildTimeSyncCommand(const TimeSyncTargetInput& target) {
    TimeSyncCommandBuild build;
    if (!target.valid) {
        build.message = "datetime parse failed";
        build.errors = target.errors;
        return build;
    }
    build.inputDateTime = target.inputText;
    build.isoLocal = target.isoLocal;
    // For 1 May 2024, 10:30:00 the payload is 01-05-24 10:30:00 followed by a tab. The hex form
    // makes that tab visible as byte 09.
    build.protocolPayloadText = formatDatecsDateTimePayload(target);
    build.protocolPayloadHex =
        dd::hexBytesText(std::vector<std::uint8_t>(build.protocolPayloadText.begin(), build.protocolPayloadText.end()));
    // Sequence 0: this frame is shown, never sent, so it takes no number
    // from the exchange counter.
    const dd::DatecsV1FrameBuildResult frame =
        dd::buildDatecsV1Request(dd::kCmdSetDateTime, build.protocolPayloadText, 0);
    if (frame.ok) {
        build.txHex = dd::hexBytesText(frame.frame.rawFrame);
        build.ok = true;
        build.message = "DATECS SetDateTime V1 frame built (dry-run only)";
        build.addDryRunNotes();
    } else {
        // ok stays false, but the payload fields set above keep their values, so the report still
        // shows what the frame builder was given.
        build.message = frame.message;
        build.errors.push_back(frame.message);
    }
    return build;
}

// The first failed check returns alone: confirmation, then the dry-run flag, then the target. An
// unconfirmed request is therefore refused before its date is looked at.
TimeSyncCommandBuild buildTimeSyncDryRun(const TimeSyncTargetInput& target,
                                         const DatecsRecoveryActionConfirmationRequest& request) {
    TimeSyncCommandBuild build;
    const DatecsRecoveryActionConfirmation confirmation = validateRecoveryActionConfirmation(request);
    // Copied before the ok test, so a refusal also reports what the validator said about the
    // confirmation.
    build.confirmationAccepted = confirmation.confirmationAccepted;
    if (!confirmation.ok) {
        build.ok = false;
        build.message = confirmation.message;
        build.errors.insert(build.errors.end(), confirmation.errors.begin(), confirmation.errors.end());
        return build;
    }
    if (!request.dryRunOnly) {
        build.ok = false;
        build.message = "Explicit confirmation required";
        build.errors.push_back("Missing --dry-run-only flag");
        return build;
    }
    if (!target.valid) {
        build.ok = false;
        build.message = "datetime parse failed";
        build.errors = target.errors;
        return build;
    }
    // This assignment replaces the whole struct, including the confirmationAccepted set above, so
    // the flag is set again afterwards. Warnings added before this point would be lost in the same
    // way.
    build = buildTimeSyncCommand(target);
    build.confirmationAccepted = true;
    build.message = "DATECS time sync dry-run frame built (not sent)";
    build.warnings.push_back("No COM was opened.");
    build.warnings.push_back("Command 61 was not sent.");
    build.warnings.push_back("Fiscal device time was not changed.");
    return build;
}

namespace {

// The payload text goes out raw, so its closing tab stands just before the line break.
void writeBuildFields(std::ostringstream& out, const TimeSyncCommandBuild& b) {
    out << "inputDateTime=" << b.inputDateTime << '\n';
    out << "isoLocal=" << b.isoLocal << '\n';
    out << "protocolPayloadText=" << b.protocolPayloadText << '\n';
    out << "protocolPayloadHex=" << b.protocolPayloadHex << '\n';
    out << "txHex=" << b.txHex << '\n';
    out << "wouldTouchCom=" << dd::yesNoText(b.wouldTouchCom) << '\n';
    out << "executed=" << dd::yesNoText(b.executed) << '\n';
    out << "message=" << b.message << '\n';
    out << "\nNo COM was opened.\nCommand 61 was not sent.\nFiscal device time was not changed.\n\n";
}

}  // namespace

std::string formatTimeSyncCommandBuild(const TimeSyncCommandBuild& b) {
    std::ostringstream out;
    out << "DATECS time sync command build\n";
    out << "ok=" << dd::yesNoText(b.ok) << '\n';
    out << "commandCode=" << b.commandCode << '\n';
    out << "commandName=" << b.commandName << '\n';
    writeBuildFields(out, b);
    out << dd::warningsAndErrorsText(b.warnings, b.errors);
    return out.str();
}

std::string formatTimeSyncDryRun(const TimeSyncCommandBuild& b, const AppConfig& config, const std::string& configFile,
                                 const Clock& clock) {
    std::ostringstream out;
    out << "DATECS time sync dry-run\n";
    out << "configFile=" << configFile << '\n';
    out << "deviceManufacturer=" << config.deviceManufacturer << '\n';
    out << "connectionType=" << device::datecs::datecsConnectionTypeName(config.connectionType) << '\n';
    out << "comPort=" << config.comPort << '\n';
    out << "baudRate=" << config.baudRate << '\n';
    out << "commandCode=" << b.commandCode << '\n';
    out << "commandName=" << b.commandName << '\n';
    out << "confirmationAccepted=" << dd::yesNoText(b.confirmationAccepted) << '\n';
    writeBuildFields(out, b);
    // isoLocal is filled only from a valid target. No register time is known here, so the
    // evaluation ends at NeedsReview before it parses either time or uses the clock.
    if (!b.isoLocal.empty()) {
        TimeChangeSafetyInput input;
        input.targetKnown = true;
        input.targetIso = b.isoLocal;
        input.currentKnown = false;
        out << formatTimeChangeSafetyBlock(evaluateTimeChangeSafety(input, clock));
    }
    out << dd::warningsAndErrorsText(b.warnings, b.errors);
    return out.str();
}

}  // namespace zlv::core
