/*
 * Renders one finished job as a single text block, phase by phase from input to job end, and hands
 * it to the daily full job log. One RecordWriter collects all the lines, and the write functions
 * each fill in the part for one phase. Command payloads and request frames pass through redaction
 * on their way into the buffer, in the plan and in the execution steps separately, because each
 * holds its own copy. Nothing touches the disk until the whole text is ready.
 */
#include "core/pipeline/full_job_log.h"

#include "core/execution/execution_report.h"
#include "core/planning/plan_script.h"
#include "core/util/redact.h"
#include "core/util/text.h"
#include "device/datecs/command_exchange.h"
#include "device/datecs/v1_frame.h"

namespace zlv::core {

namespace {

// The command code by which requestFrameText recognises the frames it must mask.
constexpr std::int32_t kOpenFiscalReceipt = 48;

// Builds the record line by line. Keys are passed with their "=" already attached. raw writes a
// value unchanged, so a value that may contain line breaks must go through escaped or be escaped
// by the caller; otherwise it would split into lines without a key.
class RecordWriter {
public:
    void line(std::string_view wholeLine) { out_.append(wholeLine).append("\n"); }
    void raw(std::string_view key, std::string_view value) { out_.append(key).append(value).append("\n"); }
    void escaped(std::string_view key, std::string_view value) { raw(key, escapeLogValue(value)); }
    void flag(std::string_view key, bool value) { raw(key, value ? "yes" : "no"); }
    void number(std::string_view key, std::int64_t value) { raw(key, std::to_string(value)); }
    // Gives direct access to the buffer, so that dumpLogLines can append to it in place and the
    // finished text can be moved out at the end.
    std::string& text() { return out_; }

private:
    std::string out_;
};

// Makes keys for list entries: "plan.line", 2 and "notes=" give "plan.line[2].notes=".
std::string indexed(std::string_view prefix, std::size_t i, std::string_view key) {
    std::string k(prefix);
    k += "[" + std::to_string(i) + "].";
    k.append(key);
    return k;
}

// A request frame of command 48 holds the password in its bytes.
std::string requestFrameText(std::int32_t commandCode, const std::string& hex) {
    // An empty frame stays empty, so the log still shows the difference between a masked frame and
    // one that was never filled in.
    if (commandCode == kOpenFiscalReceipt && !hex.empty()) return device::datecs::kRedactedCmd48Request;
    return hex;
}

void writeCommands(RecordWriter& w, const std::vector<LegacyCommand>& commands) {
    w.number("parsed.commandCount=", static_cast<std::int64_t>(commands.size()));
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const LegacyCommand& c = commands[i];
        // The index in the key is the position in the parsed list, from zero; lineNumber is the
        // command's own field and need not match it.
        w.number(indexed("parsed.command", i, "lineNumber="), c.lineNumber);
        w.raw(indexed("parsed.command", i, "type="), legacyCommandTypeName(c.type));
        w.escaped(indexed("parsed.command", i, "token="), c.token);
        w.escaped(indexed("parsed.command", i, "rawLine="), c.rawLine());
        w.escaped(indexed("parsed.command", i, "rawPayload="), c.rawPayload());
    }
}

void writeIdentity(RecordWriter& w, const device::datecs::DatecsDeviceIdentity& id) {
    w.flag("identity.ok=", id.ok);
    w.flag("identity.commandSent=", id.commandSent);
    w.number("identity.sourceCommand=", id.sourceCommand);
    w.raw("identity.manufacturer=", id.manufacturer);
    w.escaped("identity.model=", id.model);
    w.escaped("identity.serialNumber=", id.serialNumber);
    w.escaped("identity.fiscalNumber=", id.fiscalNumber);
    w.escaped("identity.outDeviceNumber=", id.outDeviceNumber);
    w.escaped("identity.classification=", id.classification);
    w.escaped("identity.message=", id.message);
    w.raw("identity.txHex=", id.txHex);
    w.raw("identity.rxHex=", id.rxHex);
    w.escaped("identity.rawResponse=", id.rawResponse);
    w.number("identity.durationMs=", id.session.durationMs);
}

// Writes each plan step field by field and then the script rendered from the whole plan. Both
// renderings take their payloads from a masked copy, never from the plan itself.
void writePlan(RecordWriter& w, const DatecsPrintPlan& plan) {
    w.flag("plan.ok=", plan.ok);
    w.raw("plan.jobMode=", realJobModeName(plan.jobMode));
    w.number("plan.lineCount=", static_cast<std::int64_t>(plan.steps.size()));
    // The renderers take whole steps or a whole plan, so masking only the payloadText line would
    // still let the password through in the rendered lines and the script. The copy carries the
    // masked payloads, and the caller's plan stays unchanged.
    DatecsPrintPlan redacted = plan;
    for (std::size_t i = 0; i < plan.steps.size(); ++i) {
        const DatecsPlanStep& s = plan.steps[i];
        DatecsPlanStep& r = redacted.steps[i];
        // Must run before r is used below. By the end of the loop every step in the copy is
        // masked, which renderPlanScript relies on.
        r.payloadText = redactCommandPayload(s.commandCode, s.payloadText);
        w.number(indexed("plan.line", i, "commandCode="), s.commandCode);
        w.escaped(indexed("plan.line", i, "sourceLegacyCommand="), s.sourceLegacyCommand);
        w.number(indexed("plan.line", i, "sourceLineIndex="), s.sourceLineIndex);
        // A negative index means there is no second source line; both keys are then left out
        // instead of being written empty.
        if (s.secondarySourceLineIndex >= 0) {
            w.number(indexed("plan.line", i, "secondarySourceLineIndex="), s.secondarySourceLineIndex);
            w.escaped(indexed("plan.line", i, "secondarySourceLegacyCommand="), s.secondarySourceLegacyCommand);
        }
        // Written as the enum's number, unlike jobMode, which is written by name.
        w.number(indexed("plan.line", i, "stepKind="), static_cast<std::int32_t>(s.stepKind));
        w.escaped(indexed("plan.line", i, "notes="), s.notes);
        w.escaped(indexed("plan.line", i, "payloadText="), r.payloadText);
        w.escaped(indexed("plan.line", i, "rendered="), renderPlanStepLine(r));
    }
    // The script takes one log line however many lines it has, since its line breaks are escaped.
    w.escaped("plan.script=", renderPlanScript(redacted));
}

// Picks single fields from the settings. A field added here goes into the log in plain text, so
// none that holds a secret may be listed.
void writeTransport(RecordWriter& w, const AppConfig& settings) {
    w.raw("transport.kind=", device::datecs::datecsConnectionTypeName(settings.connectionType));
    // The endpoint actually used: port and baud rate, or TCP host and port.
    w.raw("transport.connection=", device::datecs::datecsEndpointText(settings));
    w.raw("transport.serialSetupMode=", settings.serialSetupMode);
    w.raw("device.manufacturer=", settings.deviceManufacturer);
    w.raw("protocol.variant=", settings.datecsProtocolVariant);
}

// Writes the totals of the run and then one group of lines per step result. The failed... keys are
// written whatever the outcome, so they must be read together with finalStatus.
void writeExecution(RecordWriter& w, const DirectPlanExecutionResult& e) {
    w.raw("execution.finalStatus=", executionStatusName(e.finalStatus));
    w.flag("execution.comOpened=", e.comOpened);
    w.number("execution.serialPortOpenCount=", e.serialPortOpenCount);
    w.number("execution.serialPortCloseCount=", e.serialPortCloseCount);
    w.number("execution.serialOpenDurationMs=", e.serialOpenDurationMs);
    w.number("execution.interCommandDelayMsApplied=", e.interCommandDelayMsApplied);
    w.flag("execution.anyCommandSent=", e.anyCommandSent);
    w.flag("execution.anyMutationCommandSent=", e.anyMutationCommandSent);
    w.raw("execution.serialSetupMode=", e.serialSetupMode);
    w.escaped("execution.message=", e.message);
    w.number("execution.failedCommandCode=", e.failedCommandCode);
    w.number("execution.failedSourceLineIndex=", e.failedSourceLineIndex);
    w.number("execution.failedDeviceResultCode=", e.failedDeviceResultCode);
    w.raw("execution.failedStepClassification=", stepClassificationName(e.failedStepClassification));
    w.escaped("execution.stopReason=", e.stopReason);
    w.number("execution.stepCount=", static_cast<std::int64_t>(e.steps.size()));
    for (std::size_t i = 0; i < e.steps.size(); ++i) {
        const DirectPlanStepResult& s = e.steps[i];
        // Binds the current index, so each call below names only the field: at index 0, "ok="
        // becomes "execution.step[0].ok=".
        const auto key = [i](std::string_view k) { return indexed("execution.step", i, k); };
        // The key's index counts step results; this value is the step's own stepIndex, which links
        // the result to a plan.line entry.
        w.number(key("planLineIndex="), s.stepIndex);
        w.number(key("commandCode="), s.commandCode);
        w.escaped(key("sourceLegacyCommand="), s.sourceLegacyCommand);
        w.number(key("sourceLineIndex="), s.sourceLineIndex);
        // The results hold their own payload text, which the masked copy in writePlan does not
        // cover, so it has to be masked again here.
        w.escaped(key("payloadText="), redactCommandPayload(s.commandCode, s.payloadText));
        w.flag(key("executed="), s.executed);
        w.flag(key("commandSent="), s.commandSent);
        w.raw(key("classification="), stepClassificationName(s.classification));
        w.number(key("parsedResultCode="), s.parsedResultCode);
        w.flag(key("hasDeviceResultCode="), s.hasResultCode);
        w.flag(key("ok="), s.ok);
        w.number(key("durationMs="), s.durationMs);
        w.number(key("serialOpenDurationMs="), s.serialOpenDurationMs);
        w.number(key("writeDurationMs="), s.writeDurationMs);
        w.number(key("firstByteDurationMs="), s.firstByteDurationMs);
        w.number(key("responseFrameCompleteDurationMs="), s.responseFrameCompleteDurationMs);
        w.number(key("postResponseDelayMs="), s.postResponseDelayMs);
        w.number(key("commandDurationMs="), s.commandDurationMs);
        // The planned and the sent frame are separate fields and both can hold the password bytes,
        // so each goes through requestFrameText.
        w.raw(key("plannedTxHex="), requestFrameText(s.commandCode, s.plannedTxHex));
        w.raw(key("txHex="), requestFrameText(s.commandCode, s.txHex));
        w.raw(key("rxHex="), s.rxHex);
        w.escaped(key("responseDataText="), s.responseDataText);
        w.raw(key("statusBytesHex="), s.statusBytesHex);
        w.escaped(key("message="), s.message);
    }
}

}  // namespace

// No phase is skipped: a job that stopped early still gets every phase heading, with its later
// phases showing whatever the record holds, such as the defaults. Readers can therefore count on
// the order and presence of the phase lines.
std::string formatFullJobLifecycleRecord(const FullJobLifecycleRecord& r) {
    RecordWriter w;
    w.line("---");
    w.line("logKind=FullJobLifecycle");
    w.raw("jobId=", r.jobId);
    w.raw("startedAtUtcMs=", r.startedAtUtcMs);
    w.raw("finishedAtUtcMs=", r.finishedAtUtcMs);
    w.raw("origin=", r.origin);
    // Escaped before the call because raw adds no escaping of its own; the same holds for the
    // three lines that follow.
    w.raw("inputPath=", escapeControlCharacters(r.inputPath));
    w.raw("outputPath=", escapeControlCharacters(r.outputPath));
    w.raw("claimPath=", escapeControlCharacters(r.claimPath));
    w.raw("originalInputName=", escapeControlCharacters(r.originalInputName));
    w.raw("configFile=", r.configFile);

    w.line("phase=INP");
    dumpLogLines(w.text(), "inp.line", r.inputText);
    // Counts the text as held, before escaping and with its line breaks. For a file cut by
    // readFileForLog this includes the marker: 65,536 plus 15 gives 65551, not the size on disk.
    w.number("inp.bytes=", static_cast<std::int64_t>(r.inputText.size()));

    w.line("phase=PARSED");
    w.flag("parse.ok=", r.parseOk);
    w.escaped("parse.message=", r.parseMessage);
    writeCommands(w, r.parsedCommands);

    w.line("phase=VALIDATION");
    w.flag("validation.ok=", r.validationOk);

    w.line("phase=DEVICE_IDENTITY");
    writeIdentity(w, r.identity);
    w.escaped("resolved.outDeviceNumber=", r.resolvedOutDeviceNumber);

    w.line("phase=DATECS_PLAN");
    writePlan(w, r.plan);

    w.line("phase=TRANSPORT");
    writeTransport(w, r.settings);

    w.line("phase=EXECUTION");
    w.flag("execution.started=", r.executionStarted);
    writeExecution(w, r.execution);

    w.line("phase=RESULT_CODES");
    w.number("resultCode.count=", static_cast<std::int64_t>(r.resultCodes.size()));
    for (std::size_t i = 0; i < r.resultCodes.size(); ++i) {
        const std::optional<int>& code = r.resultCodes[i];
        // A line without a code is written as "__", which keeps it apart from a real code of 0.
        w.raw("resultCode[" + std::to_string(i) + "]=", code ? std::to_string(*code) : std::string("__"));
    }

    w.line("phase=OUT");
    w.flag("out.written=", r.outWritten);
    dumpLogLines(w.text(), "out.line", r.outText);
    w.number("out.bytes=", static_cast<std::int64_t>(r.outText.size()));

    w.line("phase=FILE_LIFECYCLE");
    // Shows what the record held when it was composed, None unless the caller set it. What happens
    // to the input later is reported by the separate disposition block.
    w.raw("file.disposition=", fileDispositionName(r.fileDisposition));
    w.raw("file.dispositionPath=", r.fileDispositionPath);

    w.line("phase=JOB_END");
    w.raw("finalStatus=", finalStatusName(r.finalStatus));
    w.number("exitCode=", r.exitCode);
    w.escaped("message=", r.message);
    w.number("warningCount=", static_cast<std::int64_t>(r.warnings.size()));
    for (std::size_t i = 0; i < r.warnings.size(); ++i) {
        w.escaped("warning[" + std::to_string(i) + "]=", r.warnings[i]);
    }
    w.number("errorCount=", static_cast<std::int64_t>(r.errors.size()));
    for (std::size_t i = 0; i < r.errors.size(); ++i) {
        w.escaped("error[" + std::to_string(i) + "]=", r.errors[i]);
    }
    // text() returns a reference, so without the move the whole record would be copied. The writer
    // is not used afterwards.
    return std::move(w.text());
}

bool writeFullJobLifecycle(const AppConfig& config, const FullJobLifecycleRecord& record, const Clock& clock) {
    // The record is formatted in full before the log folder is checked, so that work is done even
    // when the result is false.
    return appendFullJobLogText(config, formatFullJobLifecycleRecord(record), clock);
}

}  // namespace zlv::core
