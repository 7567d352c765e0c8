// Whatever bytes come back for a plan step, the step reads as exactly one
// outcome, and only an answer frame that belongs to the request and carries
// a success code reads as OK; the reports of such a step never show the
// command 48 request.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/execution/execution_report.h"
#include "core/execution/legacy_result_codes.h"
#include "core/execution/plan_step_exchange.h"

namespace zc = zlv::core;

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first byte picks the command and whether the peer hung up; the
    // rest is what came back for a request with SEQ 0x21.
    const std::int32_t commands[] = {48, 49, 53, 56, 76, 106, 125, 74};
    const std::int32_t command = commands[data[0] % 8];
    zc::ExecutionExchangeReport report;
    report.writeOk = true;
    report.txBytes = {0x01, 0x30, 0x39, 0x35, 0x31, 0x37, 0x03};
    report.rxBytes.assign(data + 1, data + size);
    report.disconnected = (data[0] & 0x80) != 0;

    zc::DirectPlanStepResult step;
    step.commandCode = command;
    step.executed = true;
    step.payloadText = "1\t9517\t1\t";
    const zc::StepAnswerReading reading = zc::readStepAnswer(step, report, 0x21);
    check(step.commandSent);
    if (step.ok) {
        check(reading.outcome == zc::StepAnswerOutcome::Answered);
        check(step.classification == zc::DirectStepClassification::Ok);
        check(step.frameParsed);
    }
    if (reading.outcome != zc::StepAnswerOutcome::Answered) check(!step.ok);
    if (reading.refusedByStatus) check(step.classification == zc::DirectStepClassification::DeviceRefused);
    // A close that ends OK never leaves its receipt showing open.
    if (reading.closeUnproven) check(step.classification == zc::DirectStepClassification::Unknown && !step.ok);

    zc::DirectPlanExecutionResult result;
    result.confirmed = true;
    result.anyCommandSent = true;
    step.plannedTxHex = step.txHex;
    result.steps.push_back(step);
    const std::string log = zc::formatExecutionLog(result, "in", "cfg");
    const std::string text = zc::formatDirectExecutionReport(result, "in", "cfg");
    // The answer's own bytes are logged as they came; only an answer that
    // does not itself hold those digits proves the request stayed hidden.
    const std::string answerBytes(report.rxBytes.begin(), report.rxBytes.end());
    if (command == 48 && answerBytes.find("9517") == std::string::npos) {
        check(log.find("39 35 31 37") == std::string::npos);
        check(text.find("39 35 31 37") == std::string::npos);
    }
    (void)zc::legacyStepResultCode(step);
    (void)zc::executionExitCode(result);

    const std::string answer(report.rxBytes.begin(), report.rxBytes.end());
    for (std::size_t field = 0; field < 5; ++field) {
        const std::string f = zc::responseField(answer, field);
        for (const char c : f) check(c >= '0' && c <= '9');
    }
    const std::string copy = zc::documentCopyPayload(zc::responseField(answer, 1), zc::responseField(answer, 2));
    check(copy.empty() || copy.rfind("3\t", 0) == 0);
    (void)zc::showControlChars(report.rxBytes);
    return 0;
}
