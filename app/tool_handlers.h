/*
 * Declares the entry points of the command-line tools, free functions of one signature, so that a
 * table can hold them as plain function pointers and the program can use any result as its exit
 * code. A handler receives its arguments and its two output streams through the ToolContext. The
 * context is const, but its streams are references: a handler can write to them, yet cannot change
 * argc or point argv elsewhere.
 */
#pragma once
// Handlers of the command-line tools, one per option (aliases share one).
// Each returns the process exit code. A handler is declared here and defined
// in the tools_*.cpp file of its group; the option table names it once built.

#include "app/tool_context.h"

namespace zlv::app {

// Arguments are read by index over the whole vector, where index 0 is normally the program itself.
// With argc 3, has(2) is true and has(3) is false. An empty text(i) does not prove that the
// argument is absent; has(i) does.
int runProcessJob(const ToolContext& ctx);
int runFolderBridgeReal(const ToolContext& ctx);
int runProcessJobReal(const ToolContext& ctx);
int runProcessFolder(const ToolContext& ctx);
int runVersion(const ToolContext& ctx);
int runParse(const ToolContext& ctx);
int runNormalize(const ToolContext& ctx);
int runExecutionPlan(const ToolContext& ctx);
int runDryRunExecute(const ToolContext& ctx);
int runShowConfig(const ToolContext& ctx);
int runWriteDefaultConfig(const ToolContext& ctx);
int runShowHistory(const ToolContext& ctx);
int runClearTestLogs(const ToolContext& ctx);
int runDeviceInfo(const ToolContext& ctx);
int runTestDevice(const ToolContext& ctx);
int runDatecsTransportInfo(const ToolContext& ctx);
int runDatecsFakeExchange(const ToolContext& ctx);
int runDatecsBuildFrame(const ToolContext& ctx);
// Has the same signature as runDatecsBuildFrame, so the compiler does not notice when a table
// entry names one in place of the other.
int runDatecsV1BuildFrame(const ToolContext& ctx);
int runDatecsV1ParseHex(const ToolContext& ctx);
int runDatecsProtocolCompare(const ToolContext& ctx);
int runDatecsParseHex(const ToolContext& ctx);
int runDatecsCommandCatalog(const ToolContext& ctx);
int runDatecsCommandInfo(const ToolContext& ctx);
int runDatecsBuildCommand(const ToolContext& ctx);
int runDatecsSmokePlan(const ToolContext& ctx);
int runDatecsWriteComTestConfig(const ToolContext& ctx);
int runDatecsKnownGoodSmoke(const ToolContext& ctx);
int runDatecsCommandPreview(const ToolContext& ctx);
int runDatecsDeviceInfo(const ToolContext& ctx);
int runDatecsWriteTcpTestConfig(const ToolContext& ctx);
int runDatecsReadiness(const ToolContext& ctx);
int runDatecsCreateSessionReport(const ToolContext& ctx);
int runDatecsRealTestInstructions(const ToolContext& ctx);
int runListComPorts(const ToolContext& ctx);
int runDatecsComEnvironment(const ToolContext& ctx);
int runDatecsSuggestComTestConfig(const ToolContext& ctx);
int runComOpenTest(const ToolContext& ctx);
int runDatecsComOpenTestCommand(const ToolContext& ctx);
int runDatecsRealStatus(const ToolContext& ctx);
int runDatecsRealV1Status(const ToolContext& ctx);
int runDatecsDecodeStatus(const ToolContext& ctx);
int runDatecsDecodeResponse(const ToolContext& ctx);
int runDatecsRealClock(const ToolContext& ctx);
int runDatecsClockDriftCheck(const ToolContext& ctx);
int runDatecsParseClockData(const ToolContext& ctx);
int runDatecsPreflightCheck(const ToolContext& ctx);
int runDatecsRecoveryPlan(const ToolContext& ctx);
int runDatecsRecoveryPlanFromBlockers(const ToolContext& ctx);
int runDatecsRecoveryActionInfo(const ToolContext& ctx);
int runDatecsConfirmRecoveryAction(const ToolContext& ctx);
int runDatecsBuildPrintPlan(const ToolContext& ctx);
int runDatecsWritePrintPlan(const ToolContext& ctx);
int runUnitParsePreview(const ToolContext& ctx);
int runDatecsExecutePrintPlan(const ToolContext& ctx);
int runDatecsBuildTimeSyncCommand(const ToolContext& ctx);
int runDatecsTimeSyncDryRun(const ToolContext& ctx);
int runDatecsTimeChangeSafetyPlan(const ToolContext& ctx);
int runDatecsZReportSafetyPlan(const ToolContext& ctx);
int runDatecsRealZReport(const ToolContext& ctx);
int runDatecsRealTimeSync(const ToolContext& ctx);
int runDatecsRealReadCommand(const ToolContext& ctx);
// A function separate from runProcessJob and runProcessFolder, not an overload of them; a change
// to one does not carry over to the others by itself.
int runProcess(const ToolContext& ctx);
int runCheckFixture(const ToolContext& ctx);
int runAnalyzeFixture(const ToolContext& ctx);
int runManifestDraft(const ToolContext& ctx);
int runPromoteFixture(const ToolContext& ctx);
int runFixtureManifest(const ToolContext& ctx);
int runFixtureIntakeChecklist(const ToolContext& ctx);
// A declaration alone links until something calls the function or takes its address, so a table
// entry needs the definition in the build as well.
int runScanReviewedFixtures(const ToolContext& ctx);

}  // namespace zlv::app
