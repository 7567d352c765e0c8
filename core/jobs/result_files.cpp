/*
 * Builds the text bodies of result files, writes them, and decides whether a result may be written
 * at all. The formatters turn their arguments into a string and touch no file; writeResultFile
 * puts a finished body on disk. runMinimalFakeJob joins these steps: it compares the two paths,
 * parses the input, sends the raw lines, then writes an OK or ERROR body. decideResultFileWrite is
 * separate from that path and only returns a decision, which its caller has to carry out.
 */
#include "core/jobs/result_files.h"

#include <system_error>

#include "core/util/path.h"
#include "core/jobs/fiscal_transport.h"
#include "platform/file_io.h"
#include "platform/file_tree.h"

namespace zlv::core {

std::string jobStatusWord(std::int32_t status) {
    switch (status) {
        case 0: return "SUCCESS";
        case 2: return "WARNING_ONLY";
        default: return "FAILED";
    }
}

// Goes through the integer overload, so an enum value and a raw number share one mapping.
std::string jobStatusWord(JobStatus status) { return jobStatusWord(static_cast<std::int32_t>(status)); }

// Token "S", index 1, number "12", sequence 13, code "0" and payload "a;b" give "S,1,12,3,0;a;b;".
std::string formatLegacyOutLine(std::string_view token, std::string_view rawPayload, int deviceIndex,
                                std::string_view deviceNumber, int sequence, std::string_view code) {
    std::string line;
    // The extra 16 bytes cover the seven fixed characters and an index of up to nine digits; a
    // longer index only makes the string grow.
    line.reserve(token.size() + rawPayload.size() + deviceNumber.size() + code.size() + 16);
    line.append(token);
    line += ',';
    line += std::to_string(deviceIndex);
    line += ',';
    line.append(deviceNumber);
    line += ',';
    // The remainder of a negative number is negative in C++, so without the test -1 would give the
    // character before '0' instead of a digit.
    line += static_cast<char>('0' + (sequence < 0 ? 0 : sequence % 10));
    line += ',';
    line.append(code);
    line += ';';
    line.append(rawPayload);
    // With an empty payload the line already ends with the ';' after the code, so no second one is
    // added.
    if (line.back() != ';') line += ';';
    return line;
}

// Two counters run here: i pairs a command with its code, written numbers the lines. With tokens
// "A", "" and "B", the line for "B" takes codes[2] but sequence digit 1.
std::string buildLegacyOutBody(const std::vector<LegacyCommand>& commands, std::string_view deviceNumber,
                               int deviceIndex, const std::vector<std::optional<int>>& codes) {
    std::string body;
    int written = 0;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const LegacyCommand& c = commands[i];
        if (c.token.empty()) continue;
        const std::string code = (i < codes.size() && codes[i].has_value()) ? std::to_string(*codes[i]) : "__";
        // The separator goes before a line, and tests written rather than i, so that leading
        // commands without a token leave no empty line at the top.
        if (written > 0) body += "\r\n";
        body += formatLegacyOutLine(c.token, c.rawPayload(), deviceIndex, deviceNumber, written, code);
        ++written;
    }
    return body;
}

std::string formatBridgeSummaryBody(const JobRunSummary& s) {
    std::string body;
    body += "STATUS=" + jobStatusWord(s.jobStatus) + "\n";
    body += "CODE=" + std::to_string(s.exitCode) + "\n";
    body += "MESSAGE=" + s.message + "\n";
    body += "LEGACY_COMMANDS=" + std::to_string(s.legacyCommandCount) + "\n";
    body += "BRIDGE_COMMANDS=" + std::to_string(s.bridgeCommandCount) + "\n";
    body += "EXECUTION_STEPS=" + std::to_string(s.executionStepCount) + "\n";
    body += "WARNINGS=" + std::to_string(s.warningCount) + "\n";
    body += "ERRORS=" + std::to_string(s.errorCount) + "\n";
    if (!s.details.empty()) {
        body += "DETAILS_BEGIN\n";
        body += s.details;
        // DETAILS_END must start its own line, so a line end is added only when the details lack
        // one.
        if (s.details.back() != '\n') body += '\n';
        body += "DETAILS_END\n";
    }
    return body;
}

std::string formatOkResultBody() { return "OK\nCODE=0\nMESSAGE=Success\n"; }

std::string formatErrorResultBody(std::string_view code, std::string_view message) {
    std::string body = "ERROR\nCODE=";
    body.append(code);
    body += "\nMESSAGE=";
    body.append(message);
    body += '\n';
    return body;
}

OperationResult writeResultFile(const std::filesystem::path& path, std::string_view body) {
    // An error the system reports only when the file is closed still counts
    // as a failed write.
    std::uint32_t code = 0;
    // Both failures carry the same code; this flag only selects the message, telling a file that
    // could not be opened from one that failed later.
    bool opened = false;
    if (!platform::writeFileBytes(path, body, platform::FileWriteMode::Replace, code, &opened)) {
        if (!opened) {
            return OperationResult::failure("OUT_WRITE_FAILED", "Failed to open output file for writing",
                                            pathToUtf8(path));
        }
        return OperationResult::failure("OUT_WRITE_FAILED", "Failed to write output file", pathToUtf8(path));
    }
    return OperationResult::success("Output write completed");
}

bool namesSameExistingFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    bool same = false;
    std::uint32_t code = 0;
    // A comparison that itself fails gives false, the same answer as two different files.
    return platform::sameFileObject(a, b, same, code) && same;
}

OperationResult refusedOverwriteOfJobFile(const std::filesystem::path& outputPath) {
    return OperationResult::failure(
        "OUT_WRITE_FAILED", "Output path names the input job file; refusing to overwrite it", pathToUtf8(outputPath));
}

// The job's own failure is returned once its ERROR body is on disk. If that write fails too, the
// write failure is returned instead, since the reader of the output file then has no answer to
// find.
OperationResult runMinimalFakeJob(const std::filesystem::path& inputPath, const std::filesystem::path& outputPath) {
    // Neither body may replace the job file it answers.
    if (namesSameExistingFile(inputPath, outputPath)) return refusedOverwriteOfJobFile(outputPath);
    LegacyParseResult parsed;
    OperationResult read = readAndParseInpFile(inputPath, parsed);
    if (!read.ok) {
        OperationResult written = writeResultFile(outputPath, formatErrorResultBody(read.code, read.message));
        return written.ok ? read : written;
    }
    transport::FakeTransport transport(static_cast<std::int32_t>(transport::FakeTransportMode::Accept), "FISCAL_ERROR");
    // Sending stops at the first refused line, and later commands are not sent. A job without
    // commands sends nothing and gets the OK body.
    for (const LegacyCommand& c : parsed.commands) {
        OperationResult sent = transport.send(c.rawLine());
        if (!sent.ok) {
            OperationResult written = writeResultFile(outputPath, formatErrorResultBody(sent.code, sent.message));
            return written.ok ? sent : written;
        }
    }
    return writeResultFile(outputPath, formatOkResultBody());
}

// An absent mode is not an error: decideResultFileWrite then falls back to its overwrite and
// exists flags.
std::optional<OutFileMode> resolveOutFileMode(const AppConfig& config) {
    if (config.outFileMode.empty()) return std::nullopt;
    return parseOutFileMode(config.outFileMode);
}

bool isNotAppendMode(std::optional<OutFileMode> mode) { return !(mode.has_value() && *mode == OutFileMode::Append); }

ResultFileDecision decideResultFileWrite(std::optional<OutFileMode> mode, bool overwriteOutput, bool outputExists,
                                         bool completionConfirmed, bool outcomeUndetermined) {
    // Tested before the mode, so that even Replace or Append leaves the output alone while the
    // job's outcome is unknown or its completion unconfirmed.
    if (outcomeUndetermined || !completionConfirmed) return {ResultFileAction::Skip, true, false};
    if (mode.has_value()) {
        switch (*mode) {
            case OutFileMode::None: return {ResultFileAction::Skip, true, false};
            case OutFileMode::Replace: return {ResultFileAction::Write, true, true};
            case OutFileMode::Append: return {ResultFileAction::Append, true, true};
        }
    }
    // Without a mode, an existing file is replaced only when overwriting is on; otherwise the
    // result is Refuse, the one decision with allowed set to false.
    if (!outputExists || overwriteOutput) return {ResultFileAction::Write, true, true};
    return {ResultFileAction::Refuse, false, false};
}

}  // namespace zlv::core
