/*
 * Pins the exact bytes of the result text a job leaves behind and the rules for writing it to
 * disk. The first tests feed small job texts through a parse helper into the line builder and
 * compare whole strings, so a changed separator or line end fails. The middle tests cover the
 * status bodies and the choice between writing, appending, skipping and refusing. The last ones
 * use a temporary folder and check both the returned error and what the file holds afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/jobs/result_files.h"
#include "tests/support/test_support.h"

namespace {

using zlv::core::LegacyCommand;
using zlv::core::OutFileMode;
using zlv::core::ResultFileAction;
using zlv::core::ResultFileDecision;

// Ignores what the parser itself returns, so a caller sees a line that was not accepted only
// through the command list or the built body.
std::vector<LegacyCommand> parse(const std::string& text) {
    std::vector<LegacyCommand> commands;
    zlv::core::parseLegacyCommands(text, commands);
    return commands;
}

TEST(ResultFiles, LegacyShortFormByteForByte) {
    // The first line ends without a semicolon and gains one, the second already has one and it is
    // not doubled. Short form and plain form come out alike.
    const auto commands = parse("S,1,______,_,__;Bread;1.50;1\nS;Milk;A;0.90;2;\n#comment\nT;0;3.30");
    // Codes are matched by position in the command list, where the comment line holds a place: T
    // is entry 3 and gets code 1. The sequence digit counts only written lines, so T shows 2.
    const std::string body = zlv::core::buildLegacyOutBody(commands, "DT123456", 1, {0, 0, std::nullopt, 1});
    EXPECT_EQ(body,
              "S,1,DT123456,0,0;Bread;1.50;1;\r\n"
              "S,1,DT123456,1,0;Milk;A;0.90;2;\r\n"
              "T,1,DT123456,2,1;0;3.30;");
}

TEST(ResultFiles, ShortFormCodesSequenceAndEmptyPayloads) {
    // Missing codes show "__"; lower-case letters get a line; the sequence
    // digit wraps after 9.
    std::string text;
    for (int i = 0; i < 11; ++i) text += "s;x\n";
    text += "Y\n";
    const auto commands = parse(text);
    // The code list is shorter than the command list: entry 1 gives 5, while entry 0 and
    // everything past the end show "__".
    const std::string body = zlv::core::buildLegacyOutBody(commands, "00000000", 2, {std::nullopt, 5});
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Lines are separated, not ended, by CR LF, so the last piece has no line end and is added
    // after the loop.
    for (std::size_t at; (at = body.find("\r\n", start)) != std::string::npos; start = at + 2) {
        lines.push_back(body.substr(start, at - start));
    }
    lines.push_back(body.substr(start));
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "s,2,00000000,0,__;x;");
    EXPECT_EQ(lines[1], "s,2,00000000,1,5;x;");
    // The eleventh line has index 10, which wraps to digit 0.
    EXPECT_EQ(lines[10], "s,2,00000000,0,__;x;");
    EXPECT_EQ(lines[11], "Y,2,00000000,1,__;");
    // Neither a comment nor the bare number line yields an output line, so the body is empty
    // rather than a lone line end.
    EXPECT_EQ(zlv::core::buildLegacyOutBody(parse("#only\n3501"), "0", 1, {}), "");
    // A negative sequence number is shown as 0, not with a sign or as a remainder.
    EXPECT_EQ(zlv::core::formatLegacyOutLine("S", "Bread;1.50;1", 1, "______", -3, "__"),
              "S,1,______,0,__;Bread;1.50;1;");
}

TEST(ResultFiles, DiagnosticBody) {
    zlv::core::JobRunSummary s;
    s.jobStatus = zlv::core::JobStatus::WarningOnly;
    s.exitCode = 1;
    s.message = "Completed with warnings";
    s.legacyCommandCount = 3;
    s.bridgeCommandCount = 3;
    s.executionStepCount = 3;
    s.warningCount = 1;
    // ERRORS=0 comes from a field this test leaves at its default, so the line is written even
    // when the count is zero.
    const std::string head =
        "STATUS=WARNING_ONLY\nCODE=1\nMESSAGE=Completed with warnings\nLEGACY_COMMANDS=3\nBRIDGE_COMMANDS=3\n"
        "EXECUTION_STEPS=3\nWARNINGS=1\nERRORS=0\n";
    EXPECT_EQ(zlv::core::formatBridgeSummaryBody(s), head);
    s.details = "WARNINGS=1\n";
    EXPECT_EQ(zlv::core::formatBridgeSummaryBody(s), head + "DETAILS_BEGIN\nWARNINGS=1\nDETAILS_END\n");
    // Details without a final line end get one, so DETAILS_END starts its own line; the details
    // above had one and got no blank line.
    s.details = "no line end";
    EXPECT_EQ(zlv::core::formatBridgeSummaryBody(s), head + "DETAILS_BEGIN\nno line end\nDETAILS_END\n");
    // A status forced in by a cast must read as FAILED, not as a success. The 14 characters
    // compared are exactly that first line with its line end.
    s.jobStatus = static_cast<zlv::core::JobStatus>(7);
    EXPECT_EQ(zlv::core::formatBridgeSummaryBody(s).substr(0, 14), "STATUS=FAILED\n");
    EXPECT_EQ(zlv::core::jobStatusWord(zlv::core::JobStatus::Success), "SUCCESS");
}

TEST(ResultFiles, MinimalBodies) {
    EXPECT_EQ(zlv::core::formatOkResultBody(), "OK\nCODE=0\nMESSAGE=Success\n");
    EXPECT_EQ(zlv::core::formatErrorResultBody("TIMEOUT", "Simulated transport timeout"),
              "ERROR\nCODE=TIMEOUT\nMESSAGE=Simulated transport timeout\n");
}

TEST(ResultFiles, WriteDecisionTable) {
    struct Case {
        std::optional<OutFileMode> mode;
        bool overwrite, exists, confirmed, undetermined;
        ResultFileDecision expected;
    };
    // The first flag is false only for a refusal, the second is true only when the file gets
    // written. A skip therefore does not count as a failure.
    const ResultFileDecision skip{ResultFileAction::Skip, true, false};
    const ResultFileDecision write{ResultFileAction::Write, true, true};
    const ResultFileDecision append{ResultFileAction::Append, true, true};
    const ResultFileDecision refuse{ResultFileAction::Refuse, false, false};
    // An undetermined or unconfirmed outcome wins over any mode. After that an explicit mode
    // decides alone: Replace writes over an existing file although overwrite is false. Only
    // without a mode do overwrite and exists matter: with overwrite false, a free name is written
    // (case 6) and a taken one refused (case 8).
    const std::vector<Case> cases = {
        {OutFileMode::Replace, false, true, true, true, skip},   // undetermined outcome
        {OutFileMode::Append, true, false, false, false, skip},  // completion not confirmed
        {std::nullopt, true, false, false, true, skip},
        {OutFileMode::None, false, false, true, false, skip},
        {OutFileMode::Replace, false, true, true, false, write},
        {OutFileMode::Append, false, true, true, false, append},
        {std::nullopt, false, false, true, false, write},
        {std::nullopt, true, true, true, false, write},
        {std::nullopt, false, true, true, false, refuse},
        {static_cast<OutFileMode>(9), false, true, true, false, refuse},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(zlv::core::decideResultFileWrite(c.mode, c.overwrite, c.exists, c.confirmed, c.undetermined),
                  c.expected)
            << "case " << i;
    }
}

TEST(ResultFiles, OutFileModeTexts) {
    zlv::core::AppConfig config;
    // Letter case is ignored but blanks are not trimmed, so " append" gives no mode, as any
    // unknown word does. The decision then falls back to the overwrite flag.
    const std::vector<std::pair<std::string, std::optional<OutFileMode>>> cases = {
        {"", std::nullopt},
        {"none", OutFileMode::None},
        {"DoNotProduce", OutFileMode::None},
        {"do_not_produce", OutFileMode::None},
        {"Replace", OutFileMode::Replace},
        {"aPPend", OutFileMode::Append},
        {" append", std::nullopt},
        {"overwrite", std::nullopt},
    };
    for (const auto& [text, mode] : cases) {
        config.outFileMode = text;
        EXPECT_EQ(zlv::core::resolveOutFileMode(config), mode) << text;
    }
    EXPECT_TRUE(zlv::core::isNotAppendMode(std::nullopt));
    EXPECT_TRUE(zlv::core::isNotAppendMode(OutFileMode::Replace));
    EXPECT_FALSE(zlv::core::isNotAppendMode(OutFileMode::Append));
}

TEST(ResultFiles, WriteResultFileAndTheMinimalFakeJob) {
    zlv::test::TempDir dir;
    const auto out = dir / "job.out";
    // The old content is longer than the new, so a write that did not cut the file would leave a
    // visible tail.
    zlv::test::writeFileBytes(out, "old content that is longer");
    ASSERT_TRUE(zlv::core::writeResultFile(out, "new").ok);
    EXPECT_EQ(zlv::test::readFileBytes(out), "new");

    // The parent folder is not created on the way; the open fails and has its own message,
    // distinct from a failed write.
    const auto failed = zlv::core::writeResultFile(dir / "missing" / "job.out", "x");
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.code, "OUT_WRITE_FAILED");
    EXPECT_EQ(failed.message, "Failed to open output file for writing");

    // A device that takes no data: the write itself fails and says so.
    std::error_code ec;
    if (std::filesystem::exists("/dev/full", ec)) {
        // Opening this device works and only writing fails. So short a text can sit in a stream
        // buffer until it is flushed, so the result of that step matters too.
        const auto full = zlv::core::writeResultFile("/dev/full", "S,1,00000000,0,0;Bread;1.50;1;");
        EXPECT_FALSE(full.ok);
        EXPECT_EQ(full.code, "OUT_WRITE_FAILED");
        EXPECT_EQ(full.message, "Failed to write output file");
        EXPECT_EQ(full.detailText(), "/dev/full");
    }

    zlv::test::writeFileBytes(dir / "job.inp", "S;Bread;A;1.50;1\r\nT;0;1.50\r\n");
    const auto ok = zlv::core::runMinimalFakeJob(dir / "job.inp", out);
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(zlv::test::readFileBytes(out), "OK\nCODE=0\nMESSAGE=Success\n");

    // The output still holds the OK text of the run before; the error text must replace it, or a
    // reader would take the failed job for a good one.
    const auto missing = zlv::core::runMinimalFakeJob(dir / "nope.inp", out);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.code, "INPUT_READ_FAILED");
    EXPECT_EQ(zlv::test::readFileBytes(out),
              "ERROR\nCODE=INPUT_READ_FAILED\nMESSAGE=Failed to open input file for reading\n");

    // With both paths unusable the output error is the one returned, since the input error could
    // not be written anywhere.
    const auto neither = zlv::core::runMinimalFakeJob(dir / "nope.inp", dir / "missing" / "x.out");
    EXPECT_EQ(neither.code, "OUT_WRITE_FAILED");
}

TEST(ResultFiles, TheMinimalFakeJobNeverReplacesTheJobFileItself) {
    zlv::test::TempDir dir;
    const std::string job = "S;Bread;A;1.50;1\r\nT;0;1.50\r\n";
    zlv::test::writeFileBytes(dir / "job.inp", job);
    std::vector<std::string> names = {"job.inp", "./job.inp"};
    std::error_code ec;
    // The upper-case name exists only where the file system ignores letter case; elsewhere it
    // would be an ordinary free name and the job would succeed.
    if (std::filesystem::exists(dir / "JOB.INP", ec)) names.push_back("JOB.INP");  // letter case ignored
#ifdef _WIN32
    EXPECT_EQ(names.size(), 3u);
#endif
    for (const std::string& name : names) {
        const auto r = zlv::core::runMinimalFakeJob(dir / "job.inp", dir / name);
        EXPECT_FALSE(r.ok) << name;
        EXPECT_EQ(r.code, "OUT_WRITE_FAILED");
        EXPECT_EQ(r.message, "Output path names the input job file; refusing to overwrite it");
        // The refusal must also keep the error text out of the file, unlike the missing-input
        // case, because here the output is the job itself.
        EXPECT_EQ(zlv::test::readFileBytes(dir / "job.inp"), job) << name;
    }
}

}  // namespace
