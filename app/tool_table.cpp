// The one table of command-line options, in the order of the usage text.

#include "app/tool_table.h"

#include "app/tool_handlers.h"

namespace zlv::app {

namespace {

// Ties each command-line option to the argument counts it accepts, the text of its usage line, the
// handler that runs it and the usage group it belongs to. The rows are constant data without
// logic, and toolOptions() hands them out as a read-only view, so every user of the table works
// from the same list. A row only bounds how many arguments there are; reading and checking them is
// left to the handler. A new option needs one row here and a handler that takes a const
// ToolContext& and returns the exit code as an int.
constexpr int kOrMore = -1;

// Both counts include the program name and the option, so an option without arguments is 2, 2 and
// a handler finds its first argument at index 2. --process-job has 4, 4: program, option, input,
// output. An optional argument widens the range, as 3, 4 does for --datecs-build-frame.
// Confirmation flags are not part of the minimum: --datecs-known-good-smoke starts at 3, so a run
// without its flag still reaches the handler, which refuses with its own text and exit code 2. Two
// options may share a handler, as --process-job and --dry-run-process do.
const ToolOption kToolOptions[] = {
    {"--process-job", 4, 4, "<input-file> <output-file>", runProcessJob, ToolGroup::Production},
    {"--folder-bridge-real", 3, kOrMore, "<config-file> --confirm-real-fiscal-receipt --i-understand-this-will-print-fiscal-receipt --execute-real-action", runFolderBridgeReal, ToolGroup::Production},
    {"--process-job-real", 5, kOrMore, "<input-file> <output-file> <config-file> --confirm-real-fiscal-receipt --i-understand-this-will-print-fiscal-receipt --execute-real-action", runProcessJobReal, ToolGroup::Production},
    {"--process-folder", 2, 3, "[<config-file>]", runProcessFolder, ToolGroup::Production},
    {"--version", 2, 2, "", runVersion, ToolGroup::General},
    {"--parse", 3, 3, "<input-file>", runParse, ToolGroup::General},
    {"--normalize", 3, 3, "<input-file>", runNormalize, ToolGroup::General},
    {"--execution-plan", 3, 3, "<input-file>", runExecutionPlan, ToolGroup::General},
    {"--dry-run-execute", 3, 3, "<input-file>", runDryRunExecute, ToolGroup::General},
    {"--dry-run-process", 4, 4, "<input-file> <output-file>", runProcessJob, ToolGroup::General},
    {"--show-config", 2, 3, "[<config-file>]", runShowConfig, ToolGroup::General},
    {"--write-default-config", 3, 3, "<config-file>", runWriteDefaultConfig, ToolGroup::General},
    {"--scan-process-folder", 2, 3, "[<config-file>]", runProcessFolder, ToolGroup::General},
    {"--show-history", 2, 3, "[<config-file>]", runShowHistory, ToolGroup::General},
    {"--clear-test-logs", 2, 2, "", runClearTestLogs, ToolGroup::General},
    {"--device-info", 2, 3, "[<config-file>]", runDeviceInfo, ToolGroup::General},
    {"--test-device", 2, 3, "[<config-file>]", runTestDevice, ToolGroup::General},
    {"--datecs-transport-info", 2, 3, "[<config-file>]", runDatecsTransportInfo, ToolGroup::General},
    {"--datecs-fake-exchange", 2, 3, "[<config-file>]", runDatecsFakeExchange, ToolGroup::General},
    {"--datecs-build-frame", 3, 4, "<commandCode> [payloadText]", runDatecsBuildFrame, ToolGroup::General},
    {"--datecs-v1-build-frame", 3, 4, "<commandCode> [dataText]", runDatecsV1BuildFrame, ToolGroup::General},
    {"--datecs-v1-parse-hex", 3, 3, "\"<hex bytes>\"", runDatecsV1ParseHex, ToolGroup::General},
    {"--datecs-protocol-compare", 3, 4, "<commandCode> [dataText]", runDatecsProtocolCompare, ToolGroup::General},
    {"--datecs-parse-hex", 3, 3, "\"<hex bytes>\"", runDatecsParseHex, ToolGroup::General},
    {"--datecs-command-catalog", 2, 2, "", runDatecsCommandCatalog, ToolGroup::General},
    {"--datecs-command-info", 3, 3, "<commandCode>", runDatecsCommandInfo, ToolGroup::General},
    {"--datecs-build-command", 3, 4, "<commandCode> [payloadText]", runDatecsBuildCommand, ToolGroup::General},
    {"--datecs-smoke-plan", 2, 2, "", runDatecsSmokePlan, ToolGroup::General},
    {"--datecs-write-com-test-config", 4, 5, "<path> <COMx>", runDatecsWriteComTestConfig, ToolGroup::General},
    {"--datecs-known-good-smoke", 3, kOrMore, "<config-file> --execute-real-action", runDatecsKnownGoodSmoke, ToolGroup::General},
    {"--datecs-command-preview", 4, 4, "<commandCode> <config-file>", runDatecsCommandPreview, ToolGroup::General},
    {"--datecs-device-info", 3, kOrMore, "<config-file> --execute-real-action", runDatecsDeviceInfo, ToolGroup::General},
    {"--datecs-write-tcp-test-config", 5, 5, "<path> <host> <port>", runDatecsWriteTcpTestConfig, ToolGroup::General},
    {"--datecs-readiness", 3, 3, "<config-file>", runDatecsReadiness, ToolGroup::General},
    {"--datecs-create-session-report", 4, 4, "<base-folder> <config-file>", runDatecsCreateSessionReport, ToolGroup::General},
    {"--datecs-real-test-instructions", 3, 3, "<config-file>", runDatecsRealTestInstructions, ToolGroup::General},
    {"--list-com-ports", 2, 2, "", runListComPorts, ToolGroup::General},
    {"--datecs-com-environment", 3, 3, "<config-file>", runDatecsComEnvironment, ToolGroup::General},
    {"--datecs-suggest-com-test-config", 3, 3, "<path>", runDatecsSuggestComTestConfig, ToolGroup::General},
    {"--com-open-test", 3, 4, "<COMx> [baudRate]", runComOpenTest, ToolGroup::General},
    {"--datecs-com-open-test", 3, 3, "<config-file>", runDatecsComOpenTestCommand, ToolGroup::General},
    {"--datecs-real-status", 3, 3, "<config-file>", runDatecsRealStatus, ToolGroup::General},
    {"--datecs-real-v1-status", 3, 3, "<config-file>", runDatecsRealV1Status, ToolGroup::General},
    {"--datecs-decode-status", 3, 3, "<statusHex>", runDatecsDecodeStatus, ToolGroup::General},
    {"--datecs-decode-response", 3, 3, "<rxHex>", runDatecsDecodeResponse, ToolGroup::General},
    {"--datecs-real-status-decoded", 3, 3, "<config-file>", runDatecsRealV1Status, ToolGroup::General},
    {"--datecs-real-clock", 3, 3, "<config-file>", runDatecsRealClock, ToolGroup::General},
    {"--datecs-clock-drift-check", 3, 4, "<config-file> [allowedMinutes]", runDatecsClockDriftCheck, ToolGroup::General},
    {"--datecs-parse-clock-data", 3, 3, "\"<hex or text>\"", runDatecsParseClockData, ToolGroup::General},
    {"--datecs-preflight-check", 3, 4, "<config-file> [allowedClockDriftMinutes]", runDatecsPreflightCheck, ToolGroup::General},
    {"--datecs-recovery-plan", 3, 4, "<config-file> [allowedClockDriftMinutes]", runDatecsRecoveryPlan, ToolGroup::Diagnostics},
    {"--datecs-recovery-plan-from-blockers", 3, 3, "<comma-separated-blockers>", runDatecsRecoveryPlanFromBlockers, ToolGroup::Diagnostics},
    {"--datecs-recovery-action-info", 3, 3, "<ACTION>", runDatecsRecoveryActionInfo, ToolGroup::Diagnostics},
    {"--datecs-confirm-recovery-action", 3, kOrMore, "<ACTION> [flags]", runDatecsConfirmRecoveryAction, ToolGroup::Diagnostics},
    {"--datecs-build-print-plan", 3, 5, "<input-file> [--raw] [config-file]", runDatecsBuildPrintPlan, ToolGroup::Diagnostics},
    {"--datecs-write-print-plan", 4, 5, "<input-file> <script-output-file> [config-file]", runDatecsWritePrintPlan, ToolGroup::Diagnostics},
    {"--unit-parse-preview", 3, 4, "\"<product-name>\" [config-file]", runUnitParsePreview, ToolGroup::Diagnostics},
    {"--datecs-execute-print-plan", 4, kOrMore, "<input-file> <config-file> [--confirm-real-fiscal-receipt --i-understand-this-will-print-fiscal-receipt --execute-real-action] [--out <out-file>] [--result-report <report-file>]", runDatecsExecutePrintPlan, ToolGroup::Diagnostics},
    {"--datecs-build-time-sync-command", 3, 3, "<dateTime>", runDatecsBuildTimeSyncCommand, ToolGroup::Diagnostics},
    {"--datecs-time-sync-dry-run", 3, kOrMore, "<config-file> [--datetime <dateTime> | --pc-now] [flags]", runDatecsTimeSyncDryRun, ToolGroup::Diagnostics},
    {"--datecs-time-change-safety-plan", 3, kOrMore, "<config-file> [--datetime <dateTime> | --pc-now] [flags]", runDatecsTimeChangeSafetyPlan, ToolGroup::Diagnostics},
    {"--datecs-z-report-safety-plan", 3, kOrMore, "<config-file> [flags]", runDatecsZReportSafetyPlan, ToolGroup::Diagnostics},
    {"--datecs-real-z-report", 3, kOrMore, "<config-file> [flags]", runDatecsRealZReport, ToolGroup::Diagnostics},
    {"--datecs-real-time-sync", 3, kOrMore, "<config-file> [flags]", runDatecsRealTimeSync, ToolGroup::Diagnostics},
    {"--datecs-real-read-command", 4, 5, "<config-file> <commandCode> [payloadText]", runDatecsRealReadCommand, ToolGroup::Diagnostics},
    {"--process", 4, 4, "<input-file> <output-file>", runProcess, ToolGroup::Diagnostics},
    {"--check-fixture", 3, 3, "<path>", runCheckFixture, ToolGroup::Diagnostics},
    {"--analyze-fixture", 3, 3, "<path>", runAnalyzeFixture, ToolGroup::Diagnostics},
    {"--manifest-draft", 3, 4, "<path> [source-note]", runManifestDraft, ToolGroup::Diagnostics},
    {"--analyze-and-draft", 3, 4, "<path> [source-note]", runManifestDraft, ToolGroup::Diagnostics},
    {"--promote-fixture", 3, 5, "<source-path> [source-note] [--copy]", runPromoteFixture, ToolGroup::Diagnostics},
    {"--promote-reviewed-fixture", 3, 5, "<source-path> [source-note] [--copy]", runPromoteFixture, ToolGroup::Diagnostics},
    {"--fixture-manifest", 2, 2, "", runFixtureManifest, ToolGroup::Diagnostics},
    {"--fixture-intake-checklist", 2, 2, "", runFixtureIntakeChecklist, ToolGroup::Diagnostics},
    {"--scan-reviewed-fixtures", 2, 2, "", runScanReviewedFixtures, ToolGroup::Diagnostics},
};

}  // namespace

// The array has internal linkage, so other files reach it through this function. The span takes
// its length from the array type, so a new row is included without a count to update. It owns
// nothing, but the array and the literals behind its string_views last as long as the program, so
// a caller may keep the span. Rows come in array order: the Production rows, then General, then
// Diagnostics, each group in one unbroken run. Put a new row inside the run of its group to keep
// the usage order.
std::span<const ToolOption> toolOptions() { return kToolOptions; }

}  // namespace zlv::app
