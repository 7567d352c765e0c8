#include "core/pipeline/real_job_pipeline.h"

#include <filesystem>
#include <system_error>

#include "core/checks/print_width.h"
#include "core/execution/execution_report.h"
#include "core/execution/legacy_result_codes.h"
#include "core/files/atomic_file.h"
#include "core/files/output_target.h"
#include "core/jobs/legacy_parameters.h"
#include "core/jobs/result_files.h"
#include "core/pipeline/full_job_log.h"
#include "core/planning/job_dispatch.h"
#include "core/planning/job_validation.h"
#include "core/planning/plan_options.h"
#include "core/util/path.h"
#include "core/util/time_text.h"
#include "device/datecs/command_catalog.h"
#include "device/datecs/error_codes.h"
#include "device/datecs/hex_text.h"
#include "device/datecs/status_decode.h"
#include "platform/file_io.h"
#include "platform/file_tree.h"
#include "platform/path_kind.h"

namespace zlv::core {

namespace {

namespace fs = std::filesystem;
namespace dd = device::datecs;

constexpr const char* kUnknownDeviceNumber = "______";
constexpr const char* kMissingResultCode = "__";

// Register codes that leave a receipt's fiscal state in doubt when the
// opening (or nothing yet) failed with them: Z report due, the 72-hour block
// of the tax-authority link, empty data from that link.
bool isFiscalBlockCode(std::int32_t code) {
    return code == dd::kErrZReportRequired24h || code == dd::kErrNapBlocked72h || code == dd::kErrNapEmptyData;
}

template <typename List>
void appendAll(std::vector<std::string>& to, const List& from) {
    to.insert(to.end(), from.begin(), from.end());
}

bool isRegularFile(const std::string& pathUtf8) { return platform::isRegularFilePath(utf8ToPath(pathUtf8)); }

// The result file must never take the place of the job file it answers.
bool outputNamesTheJobFile(const RealJobRun& run) {
    return namesSameExistingFile(utf8ToPath(run.inputPath), utf8ToPath(run.outputPath));
}

void writeOutput(AtomicFileSystem& files, RealJobRun& run, bool append) {
    if (outputNamesTheJobFile(run)) {
        run.errors.push_back(refusedOverwriteOfJobFile(utf8ToPath(run.outputPath)).message);
        return;
    }
    std::string error;
    const fs::path target = utf8ToPath(run.outputPath);
    const bool ok = append ? appendFileAtomically(files, target, run.outBody, error)
                           : writeFileAtomically(files, target, run.outBody, error);
    if (ok) {
        run.outputWritten = true;
    } else {
        run.errors.push_back(error);
    }
}

void removeStaleOutput(const RealJobRun& run) {
    if (outputNamesTheJobFile(run)) return;
    std::uint32_t ignored = 0;
    if (isRegularFile(run.outputPath)) platform::removeFileIfPresent(utf8ToPath(run.outputPath), ignored);
}

// A file left at the output path by an earlier job must never pass for this
// job's answer: the report says so when it stays.
void warnOfEarlierResult(RealJobRun& run) {
    if (run.outputPath.empty() || outputNamesTheJobFile(run) || !isRegularFile(run.outputPath)) return;
    run.warnings.push_back("a result file from an earlier job lies at the output path and is not this job's answer: " +
                           run.outputPath);
}

// A file at the output path that this job's result would not replace: the
// receipt would print and the old answer stay where the point-of-sale program
// reads it. Refused before anything is sent (the bridge picks a free name
// itself).
bool earlierResultWouldStay(const RealJobRequest& request, const RealJobRun& run) {
    if (request.origin == kRealJobOriginFolderBridge || run.outputPath.empty()) return false;
    if (!isRegularFile(run.outputPath) || request.settings.overwriteOutput) return false;
    const std::optional<OutFileMode> mode = resolveOutFileMode(request.settings);
    return mode != OutFileMode::None && mode != OutFileMode::Replace && mode != OutFileMode::Append;
}

// Why the result file cannot be written at the output path whatever the run
// does: something there that is not a regular file, or a path longer than the
// file system takes. Waiting does not cure it; refused before anything is
// sent. Empty when it can, or when the mode writes none.
std::string outputPathUnusable(const RealJobRequest& request, const RealJobRun& run) {
    if (run.outputPath.empty() || resolveOutFileMode(request.settings) == OutFileMode::None) return {};
    const fs::path path = utf8ToPath(run.outputPath);
    // The length first: a path the system cannot take says nothing of what
    // lies there.
    std::string reason = pathLengthReason(path);
    if (reason.empty()) reason = nonFileEntryReason(path);
    if (reason.empty()) return {};
    return "the result file cannot be written at the output path: " + reason + ": " + run.outputPath;
}

// With a mode that replaces it, the result file an earlier job left at the
// output path goes before anything is sent: a file the system will not let go
// (Windows: a reader holds it open) would else stay where the point-of-sale
// program reads it while this job's receipt prints. False, with the file and
// the system's error, when it cannot go: nothing is sent (the folder bridge
// waits and tries again).
bool removeResultToBeReplaced(AtomicFileSystem& files, const RealJobRequest& request, const RealJobRun& run,
                              std::string& error) {
    if (run.outputPath.empty() || outputNamesTheJobFile(run) || !isRegularFile(run.outputPath)) return true;
    const std::optional<OutFileMode> mode = resolveOutFileMode(request.settings);
    const bool replaces = mode == OutFileMode::Replace || (!mode.has_value() && request.settings.overwriteOutput);
    if (!replaces) return true;
    const fs::path path = utf8ToPath(run.outputPath);
    std::uint32_t code = 0;
    if (files.remove(path, code)) return true;
    // The mode says replace: the program's own earlier answer loses its
    // read-only attribute (Windows), as a claimed job file does.
    if (platform::clearReadOnlyAttribute(path)) {
        code = 0;
        if (files.remove(path, code)) return true;
    }
    error = "the earlier result file " + run.outputPath +
            " cannot be replaced (nothing was sent): " + formatWindowsError(code);
    return false;
}

// The folder bridge runs a job again when it failed before any fiscal
// command was sent; a failure answer written now would be followed by the
// printed receipt's. Judged on the result as it would be with the file
// written.
bool bridgeWillRetry(const RealJobRequest& request, const RealJobRun& run) {
    if (request.origin != kRealJobOriginFolderBridge) return false;
    RealJobRun prospective = run;
    prospective.outputWritten = true;
    return canRetryBeforeMutation(realJobResultFromRun(prospective));
}

constexpr const char* kDeferredForRetry =
    "OUT not written: the job is run again because nothing fiscal was sent to the register";

CashOperation cashOperationOf(const std::vector<LegacyCommand>& commands) {
    for (const LegacyCommand& c : commands) {
        if (c.type != LegacyCommandType::CashInOut) continue;
        const std::string op(parseLegacyParameters(c).cashOperation);
        if (op == "1") return CashOperation::CashOut;
        if (op == "0") return CashOperation::CashIn;
        return CashOperation::None;
    }
    return CashOperation::None;
}

bool fiscalCompletionConfirmed(const DirectPlanExecutionResult& e) {
    if (e.finalStatus == DirectExecutionStatus::Success || e.finalStatus == DirectExecutionStatus::Cancelled) {
        return true;
    }
    if (e.anyMutationCommandSent || e.finalStatus == DirectExecutionStatus::Unknown || e.deviceStillWorking) {
        return false;
    }
    if (e.failedDeviceResultCodeKnown && isFiscalBlockCode(e.failedDeviceResultCode) &&
        (e.failedCommandCode == 0 || e.failedCommandCode == dd::kCmdOpenFiscalReceipt)) {
        return false;
    }
    return true;
}

// "350" lines carry the register's answer back to the point-of-sale program.
std::vector<LegacyCommand> withPassThroughAnswers(const std::vector<LegacyCommand>& commands,
                                                  const DirectPlanExecutionResult& e) {
    std::vector<LegacyCommand> out = commands;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i].token != "350") continue;
        for (const DirectPlanStepResult& s : e.steps) {
            if (s.sourceLegacyCommand == "350" && s.sourceLineIndex == static_cast<std::int32_t>(i) && s.executed &&
                !s.responseDataVisible.empty()) {
                out[i].setRawPayload(std::string(out[i].rawPayload()) + ";" + s.responseDataVisible);
                break;
            }
        }
    }
    return out;
}

void decideAndWriteOutput(AtomicFileSystem& files, const RealJobRequest& request, RealJobRun& run) {
    const std::optional<OutFileMode> mode = resolveOutFileMode(request.settings);
    const bool unknown = run.execution.finalStatus == DirectExecutionStatus::Unknown;
    const bool confirmed = fiscalCompletionConfirmed(run.execution);
    if (confirmed && !unknown && bridgeWillRetry(request, run)) {
        run.warnings.emplace_back(kDeferredForRetry);
        return;
    }
    const ResultFileDecision decision = decideResultFileWrite(mode, request.settings.overwriteOutput,
                                                              isRegularFile(run.outputPath), confirmed, unknown);
    if (decision.write) {
        const DirectExecutionStatus status = run.execution.finalStatus;
        if ((status == DirectExecutionStatus::Success || status == DirectExecutionStatus::Cancelled) &&
            request.beforeSuccessAnswer) {
            std::string error;
            if (!request.beforeSuccessAnswer(run.outDeviceNumber, error)) {
                run.errors.push_back("OUT not written: the job record could not say the receipt is closed first: " +
                                     error);
                return;
            }
        }
        writeOutput(files, run, decision.action == ResultFileAction::Append);
        return;
    }
    if (confirmed && !unknown) {
        if (mode == OutFileMode::None) run.outputDisabledByMode = true;
        warnOfEarlierResult(run);
        return;
    }
    run.warnings.emplace_back("OUT suppressed: fiscal completion not confirmed; original INP must be preserved");
    if (mode == OutFileMode::Append) {
        run.warnings.emplace_back("Append OUT preserved: earlier confirmed job results must not be deleted");
        return;
    }
    removeStaleOutput(run);
    warnOfEarlierResult(run);
}

// The result file of a job stopped before its first fiscal command by the
// register's open document or its unread state: a drawer line says 4 when a
// document is open, every Z report or drawer line 3 (nothing was sent),
// every other line 2 (its commands did not run).
// The result file as the output mode says: replaced, appended, or written
// only where none lies yet (unless overwriteOutput); none for mode None.
void writeOutputAsTheModeSays(AtomicFileSystem& files, const RealJobRequest& request, RealJobRun& run) {
    const std::optional<OutFileMode> mode = resolveOutFileMode(request.settings);
    if (mode == OutFileMode::None) return;
    if (mode == OutFileMode::Replace) {
        writeOutput(files, run, false);
    } else if (mode == OutFileMode::Append) {
        writeOutput(files, run, true);
    } else if (!isRegularFile(run.outputPath) || request.settings.overwriteOutput) {
        writeOutput(files, run, false);
    }
}

void writeOpenDocumentRefusal(const RealJobRequest& request, RealJobRun& run,
                              const std::vector<LegacyCommand>& commands, const DatecsPrintPlan& plan,
                              AtomicFileSystem& files) {
    const bool open = run.documentState == RegisterDocumentState::FiscalOpen ||
                      run.documentState == RegisterDocumentState::NonFiscalOpen;
    LegacyLineCodes codes(commands.size());
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (!commands[i].token.empty()) codes[i] = 2;
    }
    for (const DatecsPlanStep& s : plan.steps) {
        if (s.sourceLineIndex < 0 || static_cast<std::size_t>(s.sourceLineIndex) >= commands.size()) continue;
        std::optional<int>& code = codes[static_cast<std::size_t>(s.sourceLineIndex)];
        if (s.commandCode == dd::kCmdOpenDrawer) {
            code = open ? 4 : 3;
        } else if (s.commandCode == dd::kCmdXZReport && !s.payloadText.empty() && s.payloadText.front() == 'Z') {
            code = 3;
        }
    }
    run.outBody = buildLegacyOutBody(commands, run.outDeviceNumber, request.settings.outDeviceIndex, codes);
    writeOutputAsTheModeSays(files, request, run);
}

}  // namespace

RealJobFinalStatus RealJobRun::finalStatus() const {
    if (!confirmed) return RealJobFinalStatus::Refused;
    if (!validationOk) return RealJobFinalStatus::ValidationFailed;
    if (!identityOk) return RealJobFinalStatus::IdentityFailed;
    if (deviceNumberMismatch || stoppedForOpenDocument) return RealJobFinalStatus::Refused;
    if (!executionStarted) return RealJobFinalStatus::ExecutionFailed;
    const bool answered = outputWritten || outputDisabledByMode;
    switch (execution.finalStatus) {
        case DirectExecutionStatus::Success:
            return answered ? RealJobFinalStatus::Success : RealJobFinalStatus::ExecutionFailed;
        case DirectExecutionStatus::Cancelled:
            return answered ? RealJobFinalStatus::Cancelled : RealJobFinalStatus::ExecutionFailed;
        case DirectExecutionStatus::Unknown: return RealJobFinalStatus::Unknown;
        default: return RealJobFinalStatus::ExecutionFailed;
    }
}

std::int32_t RealJobRun::exitCode() const {
    if (!confirmed || !validationOk) return 2;
    if (!identityOk) {
        if (errors.empty()) return 10;
        return identity.commandSent ? 1 : 10;
    }
    // Only read-only commands went out: nothing reached the register's
    // fiscal state.
    if (stoppedForOpenDocument) return 10;
    const std::int32_t code = executionExitCode(execution);
    // The register printed, but the point-of-sale program got no answer the
    // job asked for: not a success, and not a failure to print either (a
    // caller that printed again on 1 would print the receipt twice).
    if (code == 0 && executionStarted && finalStatus() == RealJobFinalStatus::ExecutionFailed) return 11;
    return code;
}

std::string joinPlanMessages(const std::vector<std::string>& texts) {
    std::string out;
    const std::size_t shown = texts.size() < 3 ? texts.size() : 3;
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) out += "; ";
        out += texts[i];
    }
    if (texts.size() > 3) out += " (+" + std::to_string(texts.size() - 3) + " more)";
    return out;
}

void formatRealJobOutBody(const RealJobRequest& request, RealJobRun& run, const std::vector<LegacyCommand>& commands,
                          AtomicFileSystem& files) {
    std::string body;
    int n = 0;
    for (const LegacyCommand& c : commands) {
        if (c.token.empty()) continue;
        if (n > 0) body += "\r\n";
        body += formatLegacyOutLine(c.token, c.rawPayload(), request.settings.outDeviceIndex, kUnknownDeviceNumber, n,
                                    kMissingResultCode);
        ++n;
    }
    run.outBody = body;
    if (bridgeWillRetry(request, run)) {
        run.warnings.emplace_back(kDeferredForRetry);
        return;
    }
    writeOutputAsTheModeSays(files, request, run);
}

void finishRealJob(const RealJobRequest& request, RealJobRun& run, const std::string& startedAtUtcMs,
                   const std::vector<LegacyCommand>& commands, bool inputParsed, const DatecsPrintPlan& plan,
                   const LegacyLineCodes& resultCodes, const Clock& clock) {
    const std::string finishedAt = utcTimestampMsText(clock);
    const RealJobFinalStatus status = run.finalStatus();
    const std::int32_t exitCode = run.exitCode();
    const std::string origin = request.origin.empty() ? std::string(kRealJobOriginDefault) : request.origin;

    if (request.logMode == LogMode::Full) {
        FullJobLifecycleRecord r;
        r.jobId = run.jobId;
        r.startedAtUtcMs = startedAtUtcMs;
        r.finishedAtUtcMs = finishedAt;
        r.origin = origin;
        r.inputPath = request.inputPath;
        r.outputPath = request.outputPath;
        r.claimPath = request.claimPath;
        r.originalInputName = request.originalInputName;
        r.configFile = request.configFile;
        r.settings = request.settings;
        if (request.includeInpContentInLogs) r.inputText = readFileForLog(request.inputPath);
        r.parsedCommands = commands;
        r.parseOk = inputParsed;
        r.parseMessage = run.parseMessage;
        r.validationOk = run.validationOk;
        r.plan = plan;
        r.identity = run.identity;
        r.resolvedOutDeviceNumber = run.outDeviceNumber;
        r.execution = run.execution;
        r.executionStarted = run.executionStarted;
        r.resultCodes = resultCodes;
        r.outText = run.outBody;
        r.outWritten = run.outputWritten;
        r.finalStatus = status;
        r.exitCode = exitCode;
        r.message = run.message;
        r.errors = run.errors;
        r.warnings = run.warnings;
        run.fullLifecycleLogPath = fullJobLogPath(request.settings, clock);
        run.fullLifecycleLogWritten = writeFullJobLifecycle(request.settings, r, clock);
        return;
    }
    NormalJobSummaryRecord s;
    s.jobId = run.jobId;
    s.timestampUtcMs = finishedAt;
    s.origin = origin;
    s.inputPath = request.inputPath;
    s.outputPath = request.outputPath;
    s.originalInputName = request.originalInputName;
    s.outDeviceNumber = run.outDeviceNumber;
    s.finalStatus = status;
    s.exitCode = exitCode;
    s.message = run.message;
    s.outputWritten = run.outputWritten;
    s.warnings = run.execution.advertisingWarnings;
    appendNormalJobSummary(request.settings, s);
    run.fullLifecycleLogPath.clear();
    run.fullLifecycleLogWritten = false;
}

namespace {

// The job's own checks, then the output path's, first among the errors:
// a result file that would overwrite the job file, cannot be written, or
// would leave an earlier result beside the new one.
RealJobInputValidation validateJobAndOutput(const RealJobRequest& request, const RealJobRun& run,
                                            const std::vector<LegacyCommand>& commands) {
    RealJobInputValidation validation =
        validateRealJobInput(commands, request.inputPath, request.outputPath, request.settings);
    if (outputNamesTheJobFile(run)) {
        validation.errors.insert(validation.errors.begin(),
                                 refusedOverwriteOfJobFile(utf8ToPath(run.outputPath)).message);
        validation.ok = false;
    } else if (const std::string unusable = outputPathUnusable(request, run); !unusable.empty()) {
        validation.errors.insert(validation.errors.begin(), unusable);
        validation.ok = false;
    } else if (earlierResultWouldStay(request, run)) {
        validation.errors.insert(validation.errors.begin(),
                                 "a result file already lies at the output path and the output mode does not "
                                 "replace it: " +
                                     run.outputPath);
        validation.ok = false;
    }
    return validation;
}

// The register's open document, read before the first command unless a
// proof that none is open still holds (always for a Z report or a drawer
// opening); false when the plan must not go on, with the run saying why.
bool documentStateAllowsPlan(const RealJobRequest& request, RealJobRun& run, const std::vector<LegacyCommand>& commands,
                             const DatecsPrintPlan& plan, AtomicFileSystem& files) {
    const bool serviceCommand = planNeedsOpenDocumentRead(plan);
    const bool closedProofHolds = !request.readOpenDocumentFirst &&
                                  (request.documentClosedProvenOn.empty() ||
                                   closedProofSurvivesAnswer(request.documentClosedProvenOn,
                                                             run.identity.outDeviceNumber, run.identity.statusBytes));
    if (!closedProofHolds || serviceCommand) {
        const RegisterDocumentRead document = readRegisterDocumentState(request.settings);
        run.documentStateRead = true;
        run.documentStateAnswered = document.answered;
        run.documentState = document.state;
        if (!planMayGoOnDocumentRead(plan, document)) {
            run.stoppedForOpenDocument = true;
            run.message = "nothing was sent: " + registerDocumentText(document);
            run.errors.push_back(run.message);
            // A Z report or drawer opening is refused with its result file;
            // any other job the folder bridge puts back into the input folder.
            if (serviceCommand || request.origin != kRealJobOriginFolderBridge) {
                run.serviceCommandRefused = serviceCommand;
                writeOpenDocumentRefusal(request, run, commands, plan, files);
            }
            return false;
        }
    }
    return true;
}

// Runs the plan on the register, logs it, and writes the result file from
// the answers; the codes the result lines carry.
LegacyLineCodes executeAndAnswer(const RealJobRequest& request, RealJobRun& run,
                                 const std::vector<LegacyCommand>& commands, const DatecsPrintPlan& plan,
                                 AtomicFileSystem& files, const Clock& clock) {
    DirectPlanExecutionRequest exec;
    exec.settings = request.settings;
    exec.inputLabel = request.configFile;
    exec.plan = plan;
    exec.confirmed = true;
    exec.jobId = run.jobId;
    exec.fallbackJobId = run.jobId;
    run.executionStarted = true;
    run.execution = executeDirectPrintPlan(exec, clock);
    run.slipNumber = run.execution.slipNumber;
    run.zReportNumber = run.execution.zReportNumber;
    run.execution.executionLogWritten = appendExecutionLog(run.execution, request.inputPath, request.configFile, clock);
    run.executionLogPath = run.execution.executionLogPath;

    const LegacyLineCodes codes = legacyResultCodes(commands, run.execution);
    const std::vector<LegacyCommand> answered = withPassThroughAnswers(commands, run.execution);
    run.outBody = buildLegacyOutBody(answered, run.outDeviceNumber, request.settings.outDeviceIndex, codes);
    decideAndWriteOutput(files, request, run);

    run.message = run.execution.message;
    appendAll(run.errors, run.execution.errors);
    appendAll(run.warnings, run.execution.warnings);
    return codes;
}

}  // namespace

RealJobRun runRealJobPipeline(const RealJobRequest& request, const Clock& clock) {
    RealJobEnvironment environment;
    environment.clock = &clock;
    return runRealJobPipeline(request, environment);
}

RealJobRun runRealJobPipeline(const RealJobRequest& request, const RealJobEnvironment& environment) {
    const Clock& clock = environment.clock ? *environment.clock : systemClock();
    AtomicFileSystem& files = environment.files ? *environment.files : systemAtomicFileSystem();
    const std::string startedAt = utcTimestampMsText(clock);
    RealJobRun run;
    run.confirmed = request.confirmed;
    run.jobId = request.jobId.empty() ? makeJobId(clock) : request.jobId;
    run.inputPath = request.inputPath;
    run.outputPath = request.outputPath;
    run.configFile = request.configFile;
    const DatecsPrintPlan noPlan;
    const LegacyLineCodes noCodes;

    if (!(request.confirmed && request.confirmRealFiscalReceipt && request.understandsFiscalReceipt &&
          request.executeRealAction)) {
        run.confirmed = false;
        run.message = "real job requires explicit confirmation flags";
        run.errors.push_back(run.message);
        run.parseMessage = run.message;
        finishRealJob(request, run, startedAt, {}, false, noPlan, noCodes, clock);
        return run;
    }

    LegacyParseResult parsed;
    const OperationResult read = readAndParseInpFile(utf8ToPath(request.inputPath), parsed);
    const std::vector<LegacyCommand>& commands = parsed.commands;
    run.parseMessage = read.message;
    run.cashOperation = cashOperationOf(commands);
    if (!read.ok) {
        run.message = "input parse failed: " + read.message;
        run.errors.push_back(run.message);
        finishRealJob(request, run, startedAt, commands, false, noPlan, noCodes, clock);
        return run;
    }

    const RealJobInputValidation validation = validateJobAndOutput(request, run, commands);
    run.validationOk = validation.ok;
    if (!validation.ok) {
        // The validation planned with the configured print width; a job that
        // goes on is planned again with the register's, whose warnings (a
        // line cut to the width used) are the ones that hold.
        appendAll(run.warnings, validation.warnings);
        appendAll(run.errors, validation.errors);
        const std::string joined = joinPlanMessages(validation.errors);
        run.message = "real job input validation failed";
        if (!joined.empty()) run.message += ": " + joined;
        formatRealJobOutBody(request, run, commands, files);
        finishRealJob(request, run, startedAt, commands, true, noPlan, noCodes, clock);
        return run;
    }

    run.identity = dd::readDatecsDeviceIdentity(request.settings, 0);
    run.identityOk = run.identity.ok;
    const dd::DeviceNumberResolution deviceNumber = dd::resolveDeviceNumber(request.settings, run.identity);
    run.outDeviceNumber = deviceNumber.number;
    if (!deviceNumber.error.empty()) run.errors.push_back(deviceNumber.error);
    if (deviceNumber.outcome == dd::DeviceNumberOutcome::OtherRegister) {
        // Another register than the settings name: asking again cannot help.
        run.deviceNumberMismatch = true;
        run.message = "settings error: " + run.errors.back();
        finishRealJob(request, run, startedAt, commands, true, noPlan, noCodes, clock);
        return run;
    }
    if (run.outDeviceNumber.empty()) {
        run.message = "device identity resolution failed";
        if (run.errors.empty()) run.errors.push_back(run.message);
        finishRealJob(request, run, startedAt, commands, true, noPlan, noCodes, clock);
        return run;
    }

    const PrintColumnsRead width = readPrintColumns(request.settings);
    if (width.fallbackUsed && !width.message.empty()) run.warnings.push_back(width.message);
    PrintPlanOptions options = printPlanOptionsFromConfig(request.settings);
    options.printColumns = width.columns;

    const DatecsPrintPlan plan = planRealJob(commands, options);
    appendAll(run.warnings, plan.warnings);
    run.planJobMode = plan.jobMode;
    run.firstPaymentCode = plan.firstPaymentCode;
    run.multiplePayments = plan.multiplePayments;
    if (!plan.ok) {
        const std::vector<std::string> texts = planErrorTexts(plan.errors);
        appendAll(run.errors, texts);
        const std::string joined = joinPlanMessages(texts);
        run.message = "print plan build failed";
        if (!joined.empty()) run.message += ": " + joined;
        formatRealJobOutBody(request, run, commands, files);
        finishRealJob(request, run, startedAt, commands, true, plan, noCodes, clock);
        return run;
    }

    if (!documentStateAllowsPlan(request, run, commands, plan, files)) {
        finishRealJob(request, run, startedAt, commands, true, plan, noCodes, clock);
        return run;
    }

    if (std::string error; !removeResultToBeReplaced(files, request, run, error)) {
        run.resultFileBlocked = true;
        run.message = error;
        run.errors.push_back(error);
        finishRealJob(request, run, startedAt, commands, true, plan, noCodes, clock);
        return run;
    }

    if (request.beforeFiscalCommands) {
        std::string error;
        if (!request.beforeFiscalCommands(run.outDeviceNumber, error)) {
            run.stoppedBeforeFiscalCommands = true;
            run.message = "stopped before the first fiscal command: " + error;
            run.errors.push_back(run.message);
            finishRealJob(request, run, startedAt, commands, true, plan, noCodes, clock);
            return run;
        }
    }

    const LegacyLineCodes codes = executeAndAnswer(request, run, commands, plan, files, clock);
    finishRealJob(request, run, startedAt, commands, true, plan, codes, clock);
    return run;
}

namespace {

bool refusedAtFirstMutation(const DirectPlanExecutionResult& e) {
    const DirectPlanStepResult* first = nullptr;
    for (const DirectPlanStepResult& s : e.steps) {
        if (!s.commandSent || !dd::isDatecsCommandNotReadOnly(s.commandCode)) continue;
        if (first != nullptr) return false;
        first = &s;
    }
    return first != nullptr && !first->ok && first->frameParsed && first->hasResultCode &&
           first->parsedResultCode != 0 && e.finalStatus != DirectExecutionStatus::Unknown && !e.deviceStillWorking;
}

// The status bytes of the last command that was sent: no document open
// only when they were read (eight bytes) and show none. A run that sent
// nothing keeps what its command 76 read showed.
bool documentClosedAfter(const RealJobRun& run) {
    const DirectPlanStepResult* last = nullptr;
    if (run.executionStarted) {
        for (const DirectPlanStepResult& s : run.execution.steps) {
            if (s.commandSent) last = &s;
        }
    }
    if (last == nullptr) return run.documentStateRead && run.documentState == RegisterDocumentState::NoneOpen;
    if (!last->frameParsed) return false;
    const dd::HexTextParseResult bytes = dd::hexTextToBytes(last->statusBytesHex);
    if (!bytes.ok) return false;
    const dd::DatecsStatusFlagDecode flags = dd::decodeDatecsStatusFlags(bytes.bytes);
    return flags.valid && !flags.fiscalReceiptOpen && !flags.nonFiscalReceiptOpen;
}

bool failedStepIsZReport(const DirectPlanExecutionResult& e) {
    for (const DirectPlanStepResult& s : e.steps) {
        if (s.commandSent && dd::isDatecsCommandNotReadOnly(s.commandCode)) {
            return s.commandCode == dd::kCmdXZReport && !s.payloadText.empty() && s.payloadText.front() == 'Z';
        }
    }
    return false;
}

}  // namespace

RealJobResult realJobResultFromRun(const RealJobRun& run) {
    RealJobResult r;
    const DirectPlanExecutionResult& e = run.execution;
    r.confirmed = run.confirmed;
    r.validationOk = run.validationOk;
    r.identityReadOk = run.identityOk;
    r.executionStarted = run.executionStarted;
    r.stoppedBeforeFiscalCommands = run.stoppedBeforeFiscalCommands;
    r.documentStateRead = run.documentStateRead;
    r.documentStateAnswered = run.documentStateAnswered;
    r.documentState = run.documentState;
    r.stoppedForOpenDocument = run.stoppedForOpenDocument;
    r.serviceCommandRefused = run.serviceCommandRefused;
    r.documentClosedProven = documentClosedAfter(run);
    r.mutationCommandSent = run.executionStarted && e.anyMutationCommandSent;
    r.firstMutationRefused = r.mutationCommandSent && refusedAtFirstMutation(e);
    r.zReportRefused = r.firstMutationRefused && failedStepIsZReport(e);
    r.outputWritten = run.outputWritten;
    r.outputDisabledByMode = run.outputDisabledByMode;
    r.resultFileBlocked = run.resultFileBlocked;
    r.jobId = run.jobId;
    r.slipNumber = run.slipNumber;
    r.zReportNumber = run.zReportNumber;
    r.firstPaymentCode = run.firstPaymentCode;
    r.multiplePayments = run.multiplePayments;
    r.inputPath = run.inputPath;
    r.outputPath = run.outputPath;
    r.outDeviceNumber = run.outDeviceNumber;
    r.model = run.identity.model;
    if (e.failureRecorded || e.failedCommandCode != 0) {
        r.failedCommandCode = e.failedCommandCode;
        r.hasFailedCommandCode = e.failedCommandCode != 0;
        r.failedDeviceResultCode = e.failedDeviceResultCode;
        r.failedDeviceResultCodeKnown = e.failedDeviceResultCodeKnown;
        for (const DirectPlanStepResult& s : e.steps) {
            if (!s.ok && !s.sourceLegacyCommand.empty()) {
                r.failedLegacyCommand = s.sourceLegacyCommand;
                break;
            }
        }
        if (r.failedLegacyCommand.empty() && e.failedSourceLineIndex >= 0) {
            for (const DirectPlanStepResult& s : e.steps) {
                if (s.sourceLineIndex == e.failedSourceLineIndex && !s.sourceLegacyCommand.empty()) {
                    r.failedLegacyCommand = s.sourceLegacyCommand;
                    break;
                }
            }
        }
    }
    r.deviceStillWorking = e.deviceStillWorking;
    r.deviceRefusedWithoutErrorCode = e.deviceRefusedWithoutErrorCode;
    r.deviceRefusalSummary = e.deviceRefusalSummary;
    r.refusalWithOpenReceiptStatus = e.refusalWithOpenReceiptStatus;
    r.fullLifecycleLogPath = run.fullLifecycleLogPath;
    r.fullLifecycleLogWritten = run.fullLifecycleLogWritten;
    r.message = run.message;
    r.errors = run.errors;
    r.warnings = run.warnings;
    r.advertisingWarnings = run.execution.advertisingWarnings;
    r.finalStatus = run.finalStatus();
    r.exitCode = run.exitCode();
    r.cashOperation = run.cashOperation;
    return r;
}

}  // namespace zlv::core
