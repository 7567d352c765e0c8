// Whole real jobs against the simulated register: the job kinds of
// examples/, the ways a job can end, what the result file then holds (or
// that there is none), and what the register's journal shows was printed.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/jobs/legacy_command.h"
#include "pipeline_harness.h"
#include "platform/path_kind.h"
#include "tests/support/faulty_file_system.h"

namespace zlv::pipeline_test {
namespace {

using core::CashOperation;
using core::RealJobFinalStatus;

constexpr const char* kDeviceNumber = "02517985";

std::vector<std::string> linesOf(const std::string& body) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= body.size()) {
        const std::size_t end = body.find("\r\n", start);
        lines.push_back(body.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return lines;
}

bool contains(const std::vector<std::string>& texts, const std::string& part) {
    for (const std::string& t : texts) {
        if (t.find(part) != std::string::npos) return true;
    }
    return false;
}

// One job kind of examples/, run to success: one result line per job line
// with the register's number and code 0, and the register's journal holds
// exactly the job's one document.
TEST(RealJobPipeline, ExampleJobsPrintOnceAndAnswer) {
    struct Case {
        const char* file;
        const char* effect;  // the journal entry of the finished document (none for a query)
        int resultLines;
        CashOperation cashOperation;
    };
    const Case cases[] = {
        {"cash_sale_units.inp", "receipt-close", 4, CashOperation::None},
        {"discount_two_payments.inp", "receipt-close", 5, CashOperation::None},
        {"non_fiscal.inp", "nonfiscal-close", 4, CashOperation::None},
        {"cash_in.inp", "cash-in", 1, CashOperation::CashIn},
        {"x_report.inp", "report-x", 1, CashOperation::None},
        {"pass_through.inp", nullptr, 1, CashOperation::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        SimJob job;
        job.copyExample(c.file);
        const RealJobResult r = job.run(c.file);
        EXPECT_EQ(r.finalStatus, RealJobFinalStatus::Success) << r.message;
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.validationOk && r.identityReadOk && r.executionStarted && r.outputWritten);
        EXPECT_EQ(r.outDeviceNumber, kDeviceNumber);
        EXPECT_EQ(r.model, "DP-25X");
        EXPECT_EQ(r.cashOperation, c.cashOperation);
        const std::vector<std::string> lines = linesOf(job.output(c.file));
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.resultLines));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string head = "," + std::string(kDeviceNumber) + "," + std::to_string(i % 10) + ",0;";
            EXPECT_NE(lines[i].find(head), std::string::npos) << lines[i];
        }
        if (c.effect) {
            EXPECT_EQ(job.journalCount(c.effect), 1u);
        }
        EXPECT_EQ(job.journalCount("duplicate"), 0u);
        EXPECT_EQ(job.journalCount("receipt-cancel"), 0u);
    }
}

TEST(RealJobPipeline, InvalidJobAnswersWithTheEarlyFailureBody) {
    SimJob job;
    job.copyExample("invalid.inp");
    const RealJobResult r = job.run("invalid.inp");
    EXPECT_EQ(r.finalStatus, RealJobFinalStatus::ValidationFailed);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.message.rfind("real job input validation failed: ", 0), 0u) << r.message;
    EXPECT_TRUE(r.outputWritten);
    EXPECT_EQ(job.output("invalid.inp"), "S,1,______,0,__;Coffee;1.234;1;\r\nT,1,______,1,__;1;");
    EXPECT_EQ(job.journalCount("rx"), 0u) << "nothing may reach the register";
}

TEST(RealJobPipeline, RefusedAndUnreadableJobsTouchNothing) {
    SimJob job;
    job.copyExample("cash_sale_units.inp");
    RealJobRequest unconfirmed = job.request("cash_sale_units.inp");
    unconfirmed.executeRealAction = false;
    const RealJobResult refused = job.run(unconfirmed);
    EXPECT_EQ(refused.finalStatus, RealJobFinalStatus::Refused);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.message, "real job requires explicit confirmation flags");

    const RealJobResult missing = job.run("missing.inp");
    EXPECT_EQ(missing.finalStatus, RealJobFinalStatus::ValidationFailed);
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.message.rfind("input parse failed: ", 0), 0u) << missing.message;
    EXPECT_FALSE(job.hasOutput("missing.inp"));
    EXPECT_FALSE(job.hasOutput("cash_sale_units.inp"));
    EXPECT_EQ(job.journalCount("rx"), 0u);
}

// A device-number setting that names another register: a settings error,
// refused before anything fiscal is sent and never retried by the bridge;
// the hook before the fiscal commands is never reached, and when it refuses,
// nothing fiscal is sent either.
TEST(RealJobPipeline, SettingsMismatchAndAStoreThatCannotRecordStopBeforeFiscalCommands) {
    SimJob job;
    job.copyExample("cash_sale_units.inp");
    job.config().datecsOutDeviceNumberOverride = "11111111";
    RealJobRequest request = job.request("cash_sale_units.inp");
    int hookCalls = 0;
    request.beforeFiscalCommands = [&](const std::string&, std::string&) { return ++hookCalls > 0; };
    const RealJobResult mismatch = job.run(request);
    EXPECT_EQ(mismatch.finalStatus, RealJobFinalStatus::Refused);
    EXPECT_EQ(mismatch.message,
              "settings error: configured outDeviceNumber 11111111 does not match the register 02517985");
    EXPECT_FALSE(canRetryBeforeMutation(mismatch));
    EXPECT_EQ(hookCalls, 0);

    job.config().datecsOutDeviceNumberOverride.clear();
    request = job.request("cash_sale_units.inp");
    std::string seenNumber;
    request.beforeFiscalCommands = [&](const std::string& number, std::string& error) {
        seenNumber = number;
        error = "disk full";
        return false;
    };
    const RealJobResult stopped = job.run(request);
    EXPECT_TRUE(stopped.stoppedBeforeFiscalCommands);
    EXPECT_EQ(stopped.message, "stopped before the first fiscal command: disk full");
    EXPECT_FALSE(stopped.mutationCommandSent);
    EXPECT_FALSE(canRetryBeforeMutation(stopped));
    EXPECT_EQ(seenNumber, "02517985");
    EXPECT_FALSE(job.hasOutput("cash_sale_units.inp"));
    EXPECT_EQ(job.journalCount("receipt-open"), 0u);
}

// The hook after the register proved the receipt closed runs before the
// result file is written, with the register's number; when it refuses, the
// receipt stays printed and no success answer is written.
TEST(RealJobPipeline, TheCloseIsRecordedBeforeTheSuccessAnswer) {
    for (const bool recorded : {true, false}) {
        SimJob job;
        job.copyExample("cash_sale_units.inp");
        RealJobRequest request = job.request("cash_sale_units.inp");
        int calls = 0;
        bool resultFileBefore = true;
        std::string seenNumber;
        request.beforeSuccessAnswer = [&](const std::string& number, std::string& error) {
            ++calls;
            seenNumber = number;
            resultFileBefore = job.hasOutput("cash_sale_units.inp");
            if (!recorded) error = "disk full";
            return recorded;
        };
        const RealJobResult r = job.run(request);
        EXPECT_EQ(calls, 1) << recorded;
        EXPECT_FALSE(resultFileBefore) << recorded;
        EXPECT_EQ(seenNumber, "02517985");
        EXPECT_EQ(job.journalCount("receipt-close"), 1u) << recorded;
        EXPECT_EQ(job.hasOutput("cash_sale_units.inp"), recorded);
        EXPECT_EQ(r.finalStatus, recorded ? RealJobFinalStatus::Success : RealJobFinalStatus::ExecutionFailed);
        if (!recorded) {
            EXPECT_TRUE(r.mutationCommandSent);
            EXPECT_FALSE(canRetryBeforeMutation(r));
        }
    }
}

// Ways a job ends after the register was asked: what the result says, the
// result file written or not, and the receipts the register printed.
TEST(RealJobPipeline, OutcomesAgainstTheRegister) {
    struct Case {
        const char* name;
        const char* file;
        const char* fault;    // a fault rule, or nullptr
        const char* comPort;  // nullptr: the register's port
        RealJobFinalStatus status;
        int exitCode;
        bool mutationSent;
        const char* resultHead;  // the result file begins so; "" none; nullptr: untouched
        std::size_t receipts;
    };
    const Case cases[] = {
        // The register never reached: nothing about this job is known, an
        // earlier result file stays as it was.
        {"port missing", "cash_sale_units.inp", nullptr, "COM9", RealJobFinalStatus::IdentityFailed, 10, false, nullptr,
         0},
        {"identity unanswered", "cash_sale_units.inp", "cmd=90 action=noanswer", nullptr,
         RealJobFinalStatus::IdentityFailed, 1, false, nullptr, 0},
        {"refused before any mutation", "pass_through.inp", "cmd=74 action=nak", nullptr,
         RealJobFinalStatus::ExecutionFailed, 1, false, "350,1,02517985,0,1;74", 0},
        {"device error of a read-only pass-through", "pass_through.inp", "cmd=74 action=error code=-111016", nullptr,
         RealJobFinalStatus::Success, 0, false, "350,1,02517985,0,-111016;74", 0},
        // A receipt that may be open or half printed: no answer, and the
        // earlier file goes so it is not read as this job's.
        {"sale refused after the receipt opened", "cash_sale_units.inp", "cmd=49 action=error code=-111016", nullptr,
         RealJobFinalStatus::ExecutionFailed, 1, true, "", 0},
        {"Z report due at the opening", "cash_sale_units.inp", "cmd=48 action=error code=-111024", nullptr,
         RealJobFinalStatus::ExecutionFailed, 1, true, "", 0},
        {"close answer lost", "cash_sale_units.inp", "cmd=56 action=lost", nullptr, RealJobFinalStatus::Unknown, 11,
         true, "", 1},
        {"line dropped after the payment ran", "cash_sale_units.inp", "cmd=53 action=close exec=1", nullptr,
         RealJobFinalStatus::Unknown, 11, true, "", 0},
        {"register busy past every limit at the close", "cash_sale_units.inp", "cmd=56 action=synforever", nullptr,
         RealJobFinalStatus::Unknown, 11, true, "", 0},
        {"garbled answer to the close", "cash_sale_units.inp", "cmd=56 action=badbcc", nullptr,
         RealJobFinalStatus::Unknown, 11, true, "", 1},
        // A close the register refused (empty data, refusal bits, the receipt
        // still open) or answered OK beside "receipt open" is no printed receipt.
        {"close refused by the status bits", "cash_sale_units.inp", "cmd=56 action=status bits=not-permitted exec=0",
         nullptr, RealJobFinalStatus::ExecutionFailed, 1, true, "", 0},
        {"close refused with a code and the bits", "cash_sale_units.inp", "cmd=56 action=refuse code=-111018", nullptr,
         RealJobFinalStatus::ExecutionFailed, 1, true, "", 0},
        {"close answered OK while the receipt shows open", "cash_sale_units.inp", "cmd=56 action=reply data=3009",
         nullptr, RealJobFinalStatus::Unknown, 11, true, "", 0},
        // The register's answer to the last payment asks for more than the
        // job pays: no close, the receipt left open, no answer written.
        {"last payment answered D", "cash_sale_units.inp", "cmd=53 action=reply exec=1 data=30094409302E303309",
         nullptr, RealJobFinalStatus::ExecutionFailed, 1, true, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimJob job;
        job.copyExample(c.file);
        if (c.comPort) job.config().comPort = c.comPort;
        if (c.fault) job.control(std::string("fault ") + c.fault);
        test::writeFileBytes(job.outputPath(c.file), "OLD");
        const RealJobResult r = job.run(c.file);
        EXPECT_EQ(r.finalStatus, c.status) << r.message;
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.mutationCommandSent, c.mutationSent);
        EXPECT_FALSE(r.message.empty());
        EXPECT_EQ(r.errors.empty(), c.status == RealJobFinalStatus::Success) << r.message;
        if (c.resultHead == nullptr) {
            EXPECT_FALSE(r.outputWritten);
            EXPECT_EQ(job.output(c.file), "OLD");
        } else if (std::string(c.resultHead).empty()) {
            EXPECT_FALSE(r.outputWritten);
            EXPECT_FALSE(job.hasOutput(c.file));
        } else {
            EXPECT_TRUE(r.outputWritten);
            EXPECT_EQ(job.output(c.file).rfind(c.resultHead, 0), 0u) << job.output(c.file);
        }
        EXPECT_EQ(job.journalCount("receipt-close"), c.receipts);
    }
}

// A receipt printed whose answer cannot be written is no success: the
// result says so and the exit code is 11, printed but not answered.
// The result file's write fails after the receipt printed (a folder at the
// output path is refused before anything is sent, see below).
TEST(RealJobPipeline, UnwritableResultFileIsAFailure) {
    SimJob job;
    job.copyExample("cash_sale_units.inp");
    test::FaultyFileSystem files;
    files.failAtCall = 1;
    const RealJobResult r = job.run(job.request("cash_sale_units.inp"), files);
    EXPECT_EQ(r.finalStatus, RealJobFinalStatus::ExecutionFailed);
    EXPECT_EQ(r.exitCode, 11);
    EXPECT_FALSE(r.outputWritten);
    EXPECT_FALSE(r.errors.empty());
    EXPECT_EQ(job.journalCount("receipt-close"), 1u);
}

// The result file's write failing at its Nth file-system call, for every N:
// the receipt is printed once, and the result file holds either the earlier
// answer (append) or the whole new one, never a part, with no temporary file
// left. An earlier result that replace mode cannot remove keeps the job from
// being sent at all.
TEST(RealJobPipeline, ResultWriteFailingAtEveryStep) {
    const std::string file = "cash_sale_units.inp";
    for (const char* mode : {"replace", "append"}) {
        bool completed = false;
        for (int n = 1; n <= 20 && !completed; ++n) {
            SCOPED_TRACE(std::string(mode) + " call " + std::to_string(n));
            SimJob job;
            job.copyExample(file);
            job.config().outFileMode = mode;
            test::writeFileBytes(job.outputPath(file), "OLD");
            test::FaultyFileSystem files;
            files.failAtCall = n;
            const bool replace = std::string(mode) == "replace";
            if (replace && n == 1) files.failCode = 32;  // ERROR_SHARING_VIOLATION: a reader holds it
            const RealJobResult r = job.run(job.request(file), files);
            completed = files.calls < n;
            if (replace && n == 1) {
                // The earlier result's removal, before anything is sent.
                EXPECT_EQ(r.finalStatus, RealJobFinalStatus::ExecutionFailed);
                EXPECT_FALSE(r.executionStarted);
                EXPECT_TRUE(core::canRetryBeforeMutation(r));
                EXPECT_NE(r.message.find("the earlier result file "), std::string::npos) << r.message;
                EXPECT_NE(r.message.find("cash_sale_units.out cannot be replaced (nothing was sent): "),
                          std::string::npos)
                    << r.message;
                EXPECT_NE(r.message.find("(32)"), std::string::npos) << r.message;
                EXPECT_TRUE(r.resultFileBlocked) << "the result file holds the job, not the connection";
                EXPECT_EQ(job.output(file), "OLD");
                EXPECT_EQ(job.journalCount("receipt-close"), 0u);
                continue;
            }
            if (replace && !r.outputWritten) {
                // The earlier answer went before the receipt: none is left.
                EXPECT_EQ(r.finalStatus, RealJobFinalStatus::ExecutionFailed);
                EXPECT_FALSE(fs::exists(job.outputPath(file)));
                EXPECT_EQ(job.journalCount("receipt-close"), 1u);
                continue;
            }
            const std::string body = job.output(file);
            if (r.outputWritten) {
                EXPECT_EQ(r.finalStatus, RealJobFinalStatus::Success);
                EXPECT_NE(body.find("T,1,02517985,3,0;0;6.85;"), std::string::npos) << body;
                EXPECT_EQ(body.rfind(std::string(mode) == "append" ? "OLD\r\nS," : "S,", 0), 0u) << body;
            } else {
                EXPECT_EQ(r.finalStatus, RealJobFinalStatus::ExecutionFailed);
                EXPECT_EQ(r.exitCode, 11);
                EXPECT_EQ(body, "OLD");
            }
            EXPECT_EQ(job.journalCount("receipt-close"), 1u);
            for (const auto& entry : fs::directory_iterator(job.dir() / "out")) {
                EXPECT_FALSE(core::isAtomicTemporaryFileName(core::pathToUtf8(entry.path().filename())));
            }
        }
        EXPECT_TRUE(completed) << mode << ": a run without an injected failure";
    }
}

// The result-file rule: every outFileMode against a confirmed, an
// unconfirmed and an undetermined completion, with an earlier result file.
TEST(RealJobPipeline, OutFileModes) {
    enum class Completion { Confirmed, Unconfirmed, Unknown };
    struct Case {
        const char* mode;
        Completion completion;
        const char* expected;  // "OLD", "NEW", "OLD+NEW" or "" (no file)
        RealJobFinalStatus status;
        bool disabledByMode;
    };
    const Case cases[] = {
        {"none", Completion::Confirmed, "OLD", RealJobFinalStatus::Success, true},
        {"replace", Completion::Confirmed, "NEW", RealJobFinalStatus::Success, false},
        {"append", Completion::Confirmed, "OLD+NEW", RealJobFinalStatus::Success, false},
        // Without a mode an earlier result would stay where the point-of-sale
        // program reads it: refused before anything is sent.
        {"", Completion::Confirmed, "OLD", RealJobFinalStatus::ValidationFailed, false},
        {"none", Completion::Unconfirmed, "", RealJobFinalStatus::ExecutionFailed, false},
        {"replace", Completion::Unconfirmed, "", RealJobFinalStatus::ExecutionFailed, false},
        {"append", Completion::Unconfirmed, "OLD", RealJobFinalStatus::ExecutionFailed, false},
        {"", Completion::Unconfirmed, "OLD", RealJobFinalStatus::ValidationFailed, false},
        {"none", Completion::Unknown, "", RealJobFinalStatus::Unknown, false},
        {"replace", Completion::Unknown, "", RealJobFinalStatus::Unknown, false},
        {"append", Completion::Unknown, "OLD", RealJobFinalStatus::Unknown, false},
        {"", Completion::Unknown, "OLD", RealJobFinalStatus::ValidationFailed, false},
    };
    const std::string file = "cash_sale_units.inp";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("mode '") + c.mode + "' completion " + std::to_string(static_cast<int>(c.completion)));
        SimJob job;
        job.copyExample(file);
        job.config().outFileMode = c.mode;
        if (c.completion == Completion::Unconfirmed) job.control("fault cmd=49 action=error code=-111016");
        if (c.completion == Completion::Unknown) job.control("fault cmd=56 action=lost");
        test::writeFileBytes(job.outputPath(file), "OLD");
        const RealJobResult r = job.run(file);
        EXPECT_EQ(r.finalStatus, c.status) << r.message;
        EXPECT_EQ(r.outputDisabledByMode, c.disabledByMode);
        const std::string expected = c.expected;
        if (expected.empty()) {
            EXPECT_FALSE(job.hasOutput(file));
        } else if (expected == "OLD") {
            EXPECT_EQ(job.output(file), "OLD");
        } else {
            const std::string body = job.output(file);
            const std::string prefix = expected == "OLD+NEW" ? "OLD\r\nS,1,02517985,0,0;" : "S,1,02517985,0,0;";
            EXPECT_EQ(body.rfind(prefix, 0), 0u) << body;
        }
        if (c.status == RealJobFinalStatus::ValidationFailed) {
            EXPECT_NE(r.message.find(r.outputPath), std::string::npos) << r.message;
            EXPECT_EQ(job.reg().journal().count("rx"), 0u) << "nothing was sent";
            EXPECT_EQ(r.exitCode, 2);
        } else if (c.completion != Completion::Confirmed) {
            EXPECT_TRUE(contains(r.warnings, "OUT suppressed: fiscal completion not confirmed"));
            EXPECT_EQ(contains(r.warnings, "Append OUT preserved"), std::string(c.mode) == "append");
        }
    }
}

// Something at the output path that no result file can replace or append
// to (a folder, a link that points nowhere), or a path longer than the
// system takes: refused before the first frame, whatever the mode that
// writes; nothing is removed or written there.
TEST(RealJobPipeline, AnOutputPathNoFileCanTakeIsRefusedBeforeAnyFrame) {
    const std::string file = "cash_sale_units.inp";
    struct Case {
        const char* name;
        std::function<std::string(SimJob&)> make;  // gives the output path
        const char* reason;
    };
    std::vector<Case> cases = {
        {"a folder",
         [&](SimJob& job) {
             fs::create_directories(job.outputPath(file) / "inside");
             return core::pathToUtf8(job.outputPath(file));
         },
         "it is a folder"},
        {"a path past the system's limit",
         [&](SimJob& job) {
             std::string path = core::pathToUtf8(job.dir());
             while (path.size() + 6 <= platform::pathUnitLimit()) path += "/" + std::string(200, 'd');
             return path + "/r.out";
         },
         "more than the"},
        {"a name past 255",
         [&](SimJob& job) { return core::pathToUtf8(job.dir() / "out") + "/" + std::string(256, 'n') + ".out"; },
         "a name in it is longer than 255 characters"},
    };
#ifndef _WIN32
    cases.push_back({"a link that points nowhere",
                     [&](SimJob& job) {
                         fs::create_symlink(job.dir() / "gone", job.outputPath(file));
                         return core::pathToUtf8(job.outputPath(file));
                     },
                     "it is a link that points nowhere"});
#endif
    for (const Case& c : cases) {
        for (const char* mode : {"replace", "append", ""}) {
            SCOPED_TRACE(std::string(c.name) + ", mode '" + mode + "'");
            SimJob job;
            job.copyExample(file);
            fs::create_directories(job.dir() / "out");
            job.config().outFileMode = mode;
            RealJobRequest request = job.request(file);
            request.outputPath = c.make(job);
            const RealJobResult r = job.run(request);
            EXPECT_EQ(r.finalStatus, RealJobFinalStatus::ValidationFailed) << r.message;
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_NE(r.message.find("the result file cannot be written at the output path: "), std::string::npos)
                << r.message;
            EXPECT_NE(r.message.find(c.reason), std::string::npos) << r.message;
            EXPECT_EQ(job.reg().journal().count("rx"), 0u) << "nothing was sent";
            if (std::string(c.name) == "a folder") {
                EXPECT_TRUE(fs::exists(job.outputPath(file) / "inside"));
            }
        }
    }
}

TEST(RealJobPipeline, PassThroughAnswerJoinsItsLine) {
    SimJob job;
    job.writeJob("pt.inp", "350;90\r\n350;74\r\n");
    const RealJobResult r = job.run("pt.inp");
    ASSERT_EQ(r.finalStatus, RealJobFinalStatus::Success) << r.message;
    const std::vector<std::string> lines = linesOf(job.output("pt.inp"));
    ASSERT_EQ(lines.size(), 2u);
    // The identity answer (model, firmware, ..., the fiscal number) after the
    // line's own payload.
    EXPECT_EQ(lines[0].rfind("350,1,02517985,0,0;90;", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("DP-25X"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("02517985", 20), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].rfind("350,1,02517985,1,0;74;", 0), 0u) << lines[1];
}

// The register is asked for its print width once per process and
// endpoint; a width it cannot give falls back to 42 for that job only, and
// the next job asks again.
TEST(RealJobPipeline, PrintWidthFromRegisterCacheAndFallback) {
    const std::string longText(46, 'W');
    const std::string job =
        "S,1,______,_,__;Bread;B;0.85;1\r\nP,1,______,_,__;" + longText + ";0" + "\r\nT,1,______,_,__;0;0.85\r\n";
    struct Case {
        int registerColumns;
        const char* firstWarning;  // nullptr: none
        bool wholeText;            // the text fits the width the receipts were planned with
        std::size_t reads;         // command 255 reads over both jobs
    };
    const Case cases[] = {
        {48, nullptr, true, 1},
        {999, "print columns: fallback 42 (unparseable PrintColumns value", false, 2},
    };
    // The warning of a cut line names the width the line was cut to: the
    // register's, not the configured one.
    {
        sim::RegisterState state;
        state.printColumns = 32;
        SimJob j(state);
        j.writeJob("narrow.inp", job);
        const RealJobResult r = j.run("narrow.inp");
        EXPECT_EQ(r.finalStatus, RealJobFinalStatus::Success) << r.message;
        EXPECT_TRUE(contains(r.warnings, "fiscal text cut to 30 characters")) << ::testing::PrintToString(r.warnings);
        EXPECT_FALSE(contains(r.warnings, "cut to 40")) << ::testing::PrintToString(r.warnings);
        const auto texts = j.reg().journal().entriesOfKind("text");
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_NE(texts[0].text.find("text=" + std::string(30, 'W')), std::string::npos) << texts[0].text;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.registerColumns);
        sim::RegisterState state;
        state.printColumns = c.registerColumns;
        SimJob j(state);
        j.writeJob("a.inp", job);
        j.writeJob("b.inp", job);
        const RealJobResult first = j.run("a.inp");
        const RealJobResult second = j.run("b.inp");
        EXPECT_EQ(first.finalStatus, RealJobFinalStatus::Success) << first.message;
        EXPECT_EQ(second.finalStatus, RealJobFinalStatus::Success) << second.message;
        EXPECT_EQ(contains(first.warnings, "print columns"), c.firstWarning != nullptr);
        if (c.firstWarning) {
            EXPECT_TRUE(contains(first.warnings, c.firstWarning));
        }
        // A width read from the register is said on the first job only; a fallback on each.
        EXPECT_EQ(contains(second.warnings, "print columns"), c.firstWarning != nullptr);
        std::size_t whole = 0;
        for (const auto& e : j.reg().journal().entriesOfKind("text")) {
            if (e.text.find(longText) != std::string::npos) ++whole;
        }
        EXPECT_EQ(whole, c.wholeText ? 2u : 0u);
        std::size_t asked = 0;
        for (const auto& e : j.reg().journal().entriesOfKind("rx")) {
            if (e.text.find("cmd=255") != std::string::npos) ++asked;
        }
        EXPECT_EQ(asked, c.reads) << "only a width the register gave is cached";
    }
}

// A job the folder bridge runs again because nothing fiscal was sent must
// not leave a failure answer behind: its printed receipt's answer follows.
TEST(RealJobPipeline, BridgeRetryLeavesNoResultFile) {
    SimJob job;
    job.copyExample("pass_through.inp");
    job.control("fault cmd=74 action=nak");
    RealJobRequest bridge = job.request("pass_through.inp");
    bridge.origin = core::kRealJobOriginFolderBridge;
    const RealJobResult failed = job.run(bridge);
    EXPECT_EQ(failed.finalStatus, RealJobFinalStatus::ExecutionFailed);
    EXPECT_TRUE(core::canRetryBeforeMutation(failed));
    EXPECT_FALSE(failed.outputWritten);
    EXPECT_FALSE(job.hasOutput("pass_through.inp"));

    const RealJobResult retried = job.run(bridge);
    EXPECT_EQ(retried.finalStatus, RealJobFinalStatus::Success) << retried.message;
    EXPECT_EQ(linesOf(job.output("pass_through.inp")).size(), 1u);
}

// A result file that would take the job file's place is refused before the
// register is asked.
TEST(RealJobPipeline, ResultFileNeverReplacesTheJobFile) {
    SimJob job;
    job.copyExample("cash_sale_units.inp");
    const std::string original = test::readFileBytes(job.inputPath("cash_sale_units.inp"));
    RealJobRequest r = job.request("cash_sale_units.inp");
    r.outputPath = r.inputPath;
    const RealJobResult result = job.run(r);
    EXPECT_EQ(result.finalStatus, RealJobFinalStatus::ValidationFailed);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_FALSE(result.outputWritten);
    EXPECT_EQ(test::readFileBytes(job.inputPath("cash_sale_units.inp")), original);
    EXPECT_EQ(job.journalCount("rx"), 0u);
}

}  // namespace
}  // namespace zlv::pipeline_test
