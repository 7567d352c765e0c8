/*
 * Turns job files into result files without a device: each file is read, parsed, normalised,
 * planned and dry-run, and the outcome becomes a summary, an optional output text and a status
 * with an exit code. The single-job function holds that whole chain and decides whether to
 * replace, append or write nothing. The folder pass checks configuration and folders first, then
 * calls the single-job function for each matching file in name order, and derives one overall
 * status from its tallies. The remaining functions turn results into report text or history
 * records; nothing is kept between calls, so all state travels in the returned structures.
 */
#include "core/jobs/offline_processing.h"

#include <algorithm>
#include <system_error>

#include "core/config/config_file.h"
#include "core/files/atomic_file.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "core/util/time_text.h"
#include "platform/atomic_fs.h"
#include "platform/file_tree.h"
#include "platform/path_compare.h"
#include "platform/path_kind.h"

namespace fs = std::filesystem;

namespace zlv::core {

namespace {

std::string fileNameUtf8(std::string_view path) { return pathToUtf8(utf8ToPath(path).filename()); }

// The five counters that a summary, a job result, a folder item and a job
// history record all carry under the same names.
template <typename From, typename To>
void copyCounters(const From& from, To& to) {
    to.legacyCommandCount = from.legacyCommandCount;
    to.bridgeCommandCount = from.bridgeCommandCount;
    to.executionStepCount = from.executionStepCount;
    to.warningCount = from.warningCount;
    to.errorCount = from.errorCount;
}

// A job result or a folder item as a job history record.
template <typename Outcome>
JobLogRecord jobLogRecordFrom(const Outcome& outcome, std::string statusName, const Clock& clock) {
    // The status name comes in as text because the two outcome types use different status
    // enumerations. The outcome's details are not carried into the record.
    JobLogRecord rec;
    rec.timestampUtc = utcTimestampText(clock);
    rec.inputPath = outcome.inputPath;
    rec.outputPath = outcome.outputPath;
    rec.jobStatus = std::move(statusName);
    rec.exitCode = outcome.exitCode;
    rec.message = outcome.message;
    copyCounters(outcome, rec);
    rec.outputWritten = outcome.outputWritten;
    return rec;
}

}  // namespace

// Value 2 reaches "Failed" through the default branch, as does any unlisted number. Values from 3
// up mean something else in the folder enumeration, so the two name functions cannot be swapped.
std::string jobFileStatusName(std::int32_t status) {
    switch (status) {
        case 0: return "Success";
        case 1: return "WarningOnly";
        case 3: return "InputError";
        case 4: return "OutputError";
        default: return "Failed";
    }
}

std::string jobFileStatusName(JobFileStatus status) { return jobFileStatusName(static_cast<std::int32_t>(status)); }

// Here 3 is "ConfigError", while the job file variant gives "InputError" for the same number.
std::string folderProcessStatusName(std::int32_t status) {
    switch (status) {
        case 0: return "Success";
        case 1: return "WarningOnly";
        case 3: return "ConfigError";
        case 4: return "InputFolderMissing";
        case 5: return "OutputFolderError";
        default: return "Failed";
    }
}

std::string folderProcessStatusName(FolderProcessStatus status) {
    return folderProcessStatusName(static_cast<std::int32_t>(status));
}

namespace {

JobFileResult failedJobFile(JobFileStatus status, std::int32_t exitCode, std::string inputPath, std::string outputPath,
                            std::string message, std::string details) {
    // The counters stay 0 and outputWritten stays false, so a result built here reports no
    // commands and no written file, however far the job had got.
    JobFileResult r;
    r.inputPath = std::move(inputPath);
    r.outputPath = std::move(outputPath);
    r.status = status;
    r.exitCode = exitCode;
    r.message = std::move(message);
    r.details = std::move(details);
    return r;
}

}  // namespace

JobFileResult JobFileResult::inputError(std::string inputPathText, std::string outputPathText, std::string messageText,
                                        std::string detailsText) {
    return failedJobFile(JobFileStatus::InputError, 10, std::move(inputPathText), std::move(outputPathText),
                         std::move(messageText), std::move(detailsText));
}

JobFileResult JobFileResult::outputError(std::string inputPathText, std::string outputPathText, std::string messageText,
                                         std::string detailsText) {
    return failedJobFile(JobFileStatus::OutputError, 11, std::move(inputPathText), std::move(outputPathText),
                         std::move(messageText), std::move(detailsText));
}

JobRunSummary buildJobRunSummary(std::int32_t legacyCommandCount, std::int32_t bridgeCommandCount,
                                 std::int32_t executionStepCount, const DryRunExecutionResult& dryRun) {
    JobRunSummary s;
    s.legacyCommandCount = legacyCommandCount;
    s.bridgeCommandCount = bridgeCommandCount;
    s.executionStepCount = executionStepCount;
    s.warningCount = static_cast<std::int32_t>(dryRun.warningCount);
    // Errors are counted as failed steps, so two failed steps give an errorCount of 2.
    s.errorCount = static_cast<std::int32_t>(dryRun.failedStepCount);
    // Failure is tested before warnings: a run with one failed step and three warnings ends with
    // exit code 2, keeps warningCount at 3, and lists only the failed step in its details.
    if (!dryRun.success) {
        s.jobStatus = JobStatus::Failed;
        s.exitCode = 2;
        s.message = "Failed";
        for (const auto& r : dryRun.stepResults) {
            if (r.ok) continue;
            // One line per failed step. A failing step 3 adds "STEP_3_FAIL=", the command type
            // name, ": " and the step's message.
            s.details += "STEP_" + std::to_string(r.stepNumber) + "_FAIL=" + bridgeCommandTypeName(r.type) + ": " +
                         r.message + "\n";
        }
    } else if (dryRun.warningCount != 0) {
        s.jobStatus = JobStatus::WarningOnly;
        s.exitCode = 1;
        s.message = "Completed with warnings";
        s.details = "WARNINGS=" + std::to_string(dryRun.warningCount) + "\n";
    } else {
        s.jobStatus = JobStatus::Success;
        s.exitCode = 0;
        s.message = "Success";
    }
    return s;
}

std::string buildJobOutputText(const AppConfig& config, const std::vector<LegacyCommand>& commands,
                               const JobRunSummary& summary, const DryRunExecutionResult& dryRun) {
    // The diagnostic form is built from the summary alone; the commands and step results matter
    // only for the legacy form below.
    if (config.outputFormat == OutputFormat::Diagnostic) return formatBridgeSummaryBody(summary);
    // Commands and step results are paired by position, not by line number. With three commands
    // and two results, the first two get 0 or 1 and the third keeps an empty code. The double
    // bound in the loop protects both vectors when their sizes differ.
    std::vector<std::optional<int>> codes(commands.size());
    for (std::size_t i = 0; i < commands.size() && i < dryRun.stepResults.size(); ++i) {
        codes[i] = dryRun.stepResults[i].ok ? 0 : 1;
    }
    return buildLegacyOutBody(commands, config.outDeviceNumber, config.outDeviceIndex, codes);
}

JobFileResult processJobFile(const std::string& inputPath, const std::string& outputPath, const AppConfig& config) {
    // The input is checked before the output, so a call with both paths empty reports the input
    // error with exit code 10.
    if (inputPath.empty()) return JobFileResult::inputError(inputPath, outputPath, "Input path is required", "");
    if (outputPath.empty()) return JobFileResult::outputError(inputPath, outputPath, "Output path is required", "");
    const fs::path input = utf8ToPath(inputPath);
    const fs::path output = utf8ToPath(outputPath);
    if (!platform::pathExists(input))
        return JobFileResult::inputError(inputPath, outputPath, "Input file not found", inputPath);

    LegacyParseResult parsed;
    const OperationResult read = readAndParseInpFile(input, parsed);
    // A file that cannot be read or parsed ends here, before any output handling, so an existing
    // result file stays as it was.
    if (!read.ok) return JobFileResult::inputError(inputPath, outputPath, read.message, read.detailText());

    // Each stage feeds the next: parsed commands become bridge commands, those become plan steps,
    // and the dry run reports on the steps. The three sizes are counted separately in the summary
    // because the stages need not be one to one.
    const std::vector<BridgeCommand> bridge = normalizeLegacyCommands(parsed.commands);
    const DryRunExecutionPlan plan = buildDryRunExecutionPlan(bridge);
    const DryRunExecutionResult dryRun = runDryRun(plan);
    const JobRunSummary summary =
        buildJobRunSummary(static_cast<std::int32_t>(parsed.commands.size()), static_cast<std::int32_t>(bridge.size()),
                           static_cast<std::int32_t>(plan.steps.size()), dryRun);
    const std::string text = buildJobOutputText(config, parsed.commands, summary, dryRun);

    enum class Write { Nothing, Replace, Append } write = Write::Replace;
    // An explicit mode decides alone. Only when no mode is resolved does overwriteOutput count,
    // together with what already stands at the output path.
    const std::optional<OutFileMode> mode = resolveOutFileMode(config);
    if (mode == OutFileMode::None) {
        write = Write::Nothing;
    } else if (mode == OutFileMode::Append) {
        write = Write::Append;
    } else if (mode == OutFileMode::Replace) {
        write = Write::Replace;
    } else {
        // A result file the file system cannot tell about is an output
        // problem (exit code 11), not an input one.
        platform::PathEntryKind kind{};
        std::uint32_t code = 0;
        const bool known = platform::queryPathEntryKind(output, kind, code);
        // Codes 2 and 3 do not stop the job: the write stays at Replace and goes ahead. Any other
        // failed query ends the job before anything is written.
        if (!known && code != 2 && code != 3) {
            return JobFileResult::outputError(
                inputPath, outputPath,
                "filesystem error: status: " + platform::systemErrorText(code) + " [" + outputPath + "]", outputPath);
        }
        // Only an existing regular file with overwriteOutput off suppresses the write. For any
        // other kind of entry the write is still attempted, and a failure is reported by the write
        // step.
        if (known && kind == platform::PathEntryKind::RegularFile && !config.overwriteOutput) write = Write::Nothing;
    }

    bool written = false;
    if (write != Write::Nothing) {
        // Replacing or appending to the job file itself would destroy the
        // job; refuse before anything is written.
        if (namesSameExistingFile(input, output)) {
            return JobFileResult::outputError(inputPath, outputPath, refusedOverwriteOfJobFile(output).message,
                                              outputPath);
        }
        // Nothing was ruled out above, so the else branch can only mean Append.
        if (write == Write::Replace) {
            const OperationResult w = writeResultFile(output, text);
            if (!w.ok) return JobFileResult::outputError(inputPath, outputPath, w.message, w.detailText());
        } else {
            std::string error;
            if (!appendFileAtomically(output, text, error)) {
                return JobFileResult::outputError(inputPath, outputPath, error, "");
            }
        }
        // Reached only after a successful write, since both failure paths have already returned.
        written = true;
    }

    // The status reflects the dry run, not the write: a job whose dry run failed still gets its
    // result file, and outputWritten can be true beside exit code 2.
    JobFileResult r;
    r.inputPath = inputPath;
    r.outputPath = outputPath;
    switch (summary.jobStatus) {
        case JobStatus::Success: r.status = JobFileStatus::Success; break;
        case JobStatus::WarningOnly: r.status = JobFileStatus::WarningOnly; break;
        default: r.status = JobFileStatus::Failed; break;
    }
    r.exitCode = summary.exitCode;
    r.message = summary.message;
    copyCounters(summary, r);
    r.details = summary.details;
    r.outputWritten = written;
    return r;
}

std::string pathTextWithSlashes(const fs::path& path) {
    std::string text = pathToUtf8(path);
    // Every backslash is replaced, so "in\day\a.inp" becomes "in/day/a.inp".
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

bool hasInputExtension(std::string_view path, std::string_view extension) {
    const std::string name = fileNameUtf8(path);
    const std::size_t dot = name.rfind('.');
    // The dot is searched in the file name only, so a dot in a folder name cannot count. With
    // extension ".inp", "day.1.INP" matches, while ".inp" alone fails because its dot is at
    // position 0. The configured extension must include its dot to match.
    if (dot == std::string::npos || dot == 0) return false;
    return asciiLower(extension) == asciiLower(std::string_view(name).substr(dot));
}

// Reads only item.inputPath, which must be set before the call. Just the last extension is
// dropped: "in/day.1.inp" with output folder "out" and extension ".out" gives "out/day.1.out". The
// output extension is appended as it stands, so its dot must be part of the setting.
std::string outputPathForInput(const AppConfig& config, const FolderProcessItem& item) {
    const fs::path input = utf8ToPath(item.inputPath);
    const std::string stem = pathToUtf8(input.stem());
    const fs::path out = utf8ToPath(config.outputFolder) / utf8ToPath(stem + config.outputExtension);
    return pathTextWithSlashes(out);
}

bool fileNameLess(const fs::path& a, const fs::path& b) {
    // The names as the file system's code page holds them, byte by byte.
    const std::string x = platform::fileSystemNarrowName(a.filename());
    const std::string y = platform::fileSystemNarrowName(b.filename());
    // Plain char may be signed, and then byte 0xE4 would be -28 and sort before "a" (97). As
    // unsigned it is 228 and sorts after. The comparison is strict, as std::sort requires.
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char l, char r) {
        return static_cast<unsigned char>(l) < static_cast<unsigned char>(r);
    });
}

FolderProcessReport processFolderOnce(const AppConfig& config) {
    FolderProcessReport report;
    const std::vector<std::string> messages = validateAppConfig(config);
    // All validation messages are reported at once, and no folder is touched with an invalid
    // configuration.
    if (!messages.empty()) {
        report.status = FolderProcessStatus::ConfigError;
        for (const auto& m : messages) report.issues.push_back("validation error: " + m);
        return report;
    }
    if (config.moveProcessedInput) {
        // This issue also affects the final status: Success needs an empty issue list, so a pass
        // with this setting on ends at best as WarningOnly.
        report.issues.push_back(
            "warning: moveProcessedInput is configured but not implemented yet; input files were not moved");
    }
    const fs::path inputFolder = utf8ToPath(config.inputFolder);
    if (!platform::isFolderPath(inputFolder)) {
        report.status = FolderProcessStatus::InputFolderMissing;
        report.issues.push_back("Input folder does not exist: " + config.inputFolder);
        return report;
    }
    const fs::path outputFolder = utf8ToPath(config.outputFolder);
    platform::PathEntryKind outKind{};
    std::uint32_t outCode = 0;
    // A failed query counts as "does not exist" whatever its code, which leads to the creation
    // attempt below or to the missing folder error.
    const bool outExists = platform::queryPathEntryKind(outputFolder, outKind, outCode);
    if (outExists && outKind != platform::PathEntryKind::Directory) {
        report.status = FolderProcessStatus::OutputFolderError;
        report.issues.push_back("Output folder path is not a directory: " + config.outputFolder);
        return report;
    }
    if (!outExists) {
        if (!config.createMissingFolders) {
            report.status = FolderProcessStatus::OutputFolderError;
            report.issues.push_back("Output folder does not exist: " + config.outputFolder);
            return report;
        }
        // The folder is checked again after creation, so the pass goes on only when a directory
        // really stands at that path.
        if (!platform::createFolderTree(outputFolder, outCode) || !platform::isFolderPath(outputFolder)) {
            report.status = FolderProcessStatus::OutputFolderError;
            report.issues.push_back("Failed to create output folder: " + config.outputFolder);
            return report;
        }
    }

    std::vector<fs::path> files;
    std::vector<platform::FolderEntry> entries;
    if (!platform::listFolderEntries(inputFolder, entries, outCode)) {
        // An input folder that cannot be listed raises an exception instead of returning a report,
        // so callers must be ready to catch it.
        throw fs::filesystem_error("directory_iterator::directory_iterator: " + platform::systemErrorText(outCode),
                                   inputFolder, std::make_error_code(std::errc::io_error));
    }
    for (const platform::FolderEntry& entry : entries) {
        // Subfolders and entries of unknown kind are passed over silently: they appear neither in
        // the counts nor in the issues.
        if (!entry.kindKnown || entry.kind != platform::PathEntryKind::RegularFile) continue;
        const fs::path path = inputFolder / entry.name;
        if (!hasInputExtension(pathToUtf8(path), config.inputExtension)) continue;
        files.push_back(path);
    }
    // Counts only the matching regular files, not all folder entries. On return it equals
    // processedCount plus skippedCount.
    report.scannedCount = files.size();
    // Sorting makes the order of processing and of the report items independent of the order in
    // which the folder listing delivers them.
    std::sort(files.begin(), files.end(), fileNameLess);

    const std::optional<OutFileMode> mode = resolveOutFileMode(config);
    for (const fs::path& file : files) {
        FolderProcessItem item;
        item.inputPath = pathTextWithSlashes(file);
        item.outputPath = outputPathForInput(config, item);
        const bool outputExists = platform::isRegularFilePath(utf8ToPath(item.outputPath));
        // With no explicit mode, an existing result is skipped without even parsing the input. The
        // item is WarningOnly but carries exit code 0 and zero counters, unlike a job that ran
        // with warnings, which has exit code 1. An explicit mode always lets the job run.
        if (!mode.has_value() && outputExists && !config.overwriteOutput) {
            item.status = FolderProcessStatus::WarningOnly;
            item.exitCode = 0;
            item.message = "Output already exists";
            item.outputWritten = false;
            report.items.push_back(std::move(item));
            ++report.skippedCount;
            continue;
        }
        JobFileResult r;
        try {
            // Only file system errors are caught here; any other exception ends the whole pass.
            r = processJobFile(item.inputPath, item.outputPath, config);
        } catch (const fs::filesystem_error& e) {
            // One file the file system cannot answer for fails alone; the run
            // goes on with the next file.
            r = JobFileResult::inputError(item.inputPath, item.outputPath, e.what(), "");
        }
        switch (r.status) {
            case JobFileStatus::Success: item.status = FolderProcessStatus::Success; break;
            case JobFileStatus::WarningOnly: item.status = FolderProcessStatus::WarningOnly; break;
            // Input and output errors both become Failed here, since the folder enumeration uses 3
            // and 4 for other things. The cause stays visible in the exit code, 10 or 11.
            default: item.status = FolderProcessStatus::Failed; break;
        }
        item.exitCode = r.exitCode;
        item.message = r.message;
        item.outputWritten = r.outputWritten;
        copyCounters(r, item);
        // Failed jobs count as processed too, so successCount, warningCount and failedCount add up
        // to processedCount.
        ++report.processedCount;
        if (r.status == JobFileStatus::Success) {
            ++report.successCount;
        } else if (r.status == JobFileStatus::WarningOnly) {
            ++report.warningCount;
        } else {
            ++report.failedCount;
        }
        report.items.push_back(std::move(item));
    }

    // The order of these tests sets the priority: one failed file makes the pass Failed whatever
    // the others did. Two successes and one skipped file give WarningOnly, and Success needs every
    // file to succeed with no issue recorded.
    if (files.empty()) {
        report.status = FolderProcessStatus::WarningOnly;
        report.issues.push_back("No input files found");
    } else if (report.failedCount > 0) {
        report.status = FolderProcessStatus::Failed;
    } else if (report.warningCount == 0 && report.skippedCount == 0 && report.issues.empty() &&
               report.processedCount > 0 && report.successCount > 0) {
        report.status = FolderProcessStatus::Success;
    } else {
        report.status = FolderProcessStatus::WarningOnly;
    }
    return report;
}

std::string formatFolderProcessReport(const FolderProcessReport& r) {
    std::string t;
    t += "Folder process status: " + folderProcessStatusName(r.status) + "\n";
    t += "Scanned files: " + std::to_string(r.scannedCount) + "\n";
    t += "Processed files: " + std::to_string(r.processedCount) + "\n";
    t += "Success count: " + std::to_string(r.successCount) + "\n";
    t += "Warning count: " + std::to_string(r.warningCount) + "\n";
    t += "Failed count: " + std::to_string(r.failedCount) + "\n";
    t += "Skipped count: " + std::to_string(r.skippedCount) + "\n";
    // The issue and item sections are left out entirely when empty, so a report of an early stop
    // shows zero counts followed by its issues.
    if (!r.issues.empty()) {
        t += "Issues:\n";
        for (const auto& issue : r.issues) t += "- " + issue + "\n";
    }
    if (!r.items.empty()) {
        t += "Items:\n";
        for (const auto& item : r.items) {
            // A typical line reads "- in/a.inp -> out/a.out (Success, exit 0, Success)", where the
            // last word is the item's message.
            t += "- " + item.inputPath + " -> " + item.outputPath + " (" + folderProcessStatusName(item.status) +
                 ", exit " + std::to_string(item.exitCode) + ", " + item.message + ")\n";
        }
    }
    return t;
}

JobLogRecord jobLogRecordFromJobResult(const JobFileResult& r, const Clock& clock) {
    return jobLogRecordFrom(r, jobFileStatusName(r.status), clock);
}

// Uses the folder status names, so a job that ended as InputError is recorded as "Failed" with
// exit code 10 when it comes from a folder pass.
JobLogRecord jobLogRecordFromFolderItem(const FolderProcessItem& item, const Clock& clock) {
    return jobLogRecordFrom(item, folderProcessStatusName(item.status), clock);
}

}  // namespace zlv::core
