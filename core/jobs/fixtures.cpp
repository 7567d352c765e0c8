/*
 * Decides by file name whether a sample may be kept among the reviewed fixtures, inspects samples
 * and plans their promotion. Scanning, inspecting and promoting all ask the same name guard, and
 * the last two do so before they read any content. An input sample then goes from raw bytes to
 * UTF-8 text, legacy commands, bridge commands and a dry-run plan, while one FixtureAnalysis
 * collects the counts and issues. Promotion wraps that analysis and adds a target name and a
 * manifest row. Failures are stored as text in the result structs, which the report functions
 * print later.
 */
#include "core/jobs/fixtures.h"

#include <algorithm>
#include <map>
#include <system_error>

#include "core/files/file_bytes.h"
#include "core/jobs/offline_processing.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "platform/file_io.h"
#include "platform/file_tree.h"
#include "platform/path_kind.h"

namespace fs = std::filesystem;

namespace zlv::core {

namespace {

constexpr int kFixtureRootSearchDepth = 12;  // the starting folder and 11 ancestors

std::string fileNameText(const fs::path& path) { return pathToUtf8(path.filename()); }
// A name that starts with its only dot has no extension for std::filesystem, so ".inp" gives an
// empty text here.
std::string extensionText(const fs::path& path) { return pathToUtf8(path.filename().extension()); }

bool endsWith(std::string_view text, std::string_view suffix) {
    // The size test must come first: the subtraction is unsigned and would wrap around for a text
    // shorter than the suffix.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The manifest does not tell UTF-8 with a byte order mark from UTF-8 without one. Samples whose
// encoding was never detected, such as notes, get "unknown".
std::string encodingCell(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Utf8:
        case TextEncoding::Utf8Bom: return "UTF-8";
        case TextEncoding::Cp1251: return "CP1251";
        default: return "unknown";
    }
}

}  // namespace

fs::path findFixturesRootFrom(const fs::path& start) {
    fs::path folder = start;
    for (int i = 0; i < kFixtureRootSearchDepth; ++i) {
        // Both must be present in the same folder. A subfolder with its own marker file but no
        // "fixtures" does not end the search.
        if (platform::pathExists(folder / kSourceTreeMarkerFile) && platform::pathExists(folder / "fixtures")) {
            return folder;
        }
        const fs::path parent = folder.parent_path();
        // An absolute path ends at its root, which is its own parent, and a relative one ends in
        // an empty parent. Either way there is nothing further up to test.
        if (parent == folder || parent.empty()) break;
        folder = parent;
    }
    // The caller gets a usable path even when nothing was found, so a result does not prove that
    // "fixtures" exists in it.
    return start;
}

fs::path findFixturesRoot() { return findFixturesRootFrom(platform::currentWorkingFolder()); }

bool isLocalOutFilePath(const fs::path& outputPath, const fs::path& root) {
    const std::string ext = pathToUtf8(outputPath.extension());
    if (ext.size() != 4 || asciiLower(ext) != ".out") return false;
    const fs::path parent = outputPath.parent_path();
    // A bare "job.out" or "./job.out" lands in the current folder, which is accepted whatever the
    // root is.
    if (parent.empty() || parent == ".") return true;
    bool same = false;
    std::uint32_t code = 0;
    // Comparing the folder objects comes first because it can match two different spellings of one
    // folder. When it fails or finds no match, the text comparison below decides.
    if (platform::sameFileObject(parent, root, same, code) && same) return true;
    std::error_code ec;
    // The error_code form reports a failure instead of throwing, and a path that cannot be made
    // absolute is refused.
    const fs::path a = fs::absolute(parent, ec);
    if (ec) return false;
    const fs::path b = fs::absolute(root, ec);
    if (ec) return false;
    return normalizePathForComparison(a) == normalizePathForComparison(b);
}

bool isReviewedFixtureExtension(const fs::path& path) {
    const std::string ext = asciiLower(extensionText(path));
    return ext == ".inp" || ext == ".out" || ext == ".txt" || ext == ".md";
}

// Judges only the last path component and never touches the disk, so it also works for files that
// do not exist. An empty result means allowed, which callers rely on.
std::string checkFixtureFileName(const fs::path& path) {
    const std::string name = fileNameText(path);
    const std::string lower = asciiLower(name);
    if (!lower.empty()) {
        // Forbidden names are tested before the extension, so "password.txt" is refused although
        // ".txt" is an allowed extension. The tests run on the lower-case name, while the reason
        // quotes the name as given.
        const bool forbidden = lower == "olvetra.exe" || lower == "olvetra.ini" || endsWith(lower, ".key") ||
                               endsWith(lower, ".lic") || endsWith(lower, ".log") ||
                               lower.find("license") != std::string::npos ||
                               lower.find("activation") != std::string::npos ||
                               lower.find("password") != std::string::npos || lower.find("secret") != std::string::npos;
        if (forbidden) return "Forbidden fixture filename pattern: " + name;
    }
    if (isReviewedFixtureExtension(path)) return std::string();
    const std::string ext = extensionText(path);
    return "Disallowed reviewed fixture extension: " + (ext.empty() ? std::string("<none>") : ext);
}

bool isFixtureFileNameForbidden(const fs::path& path) { return !checkFixtureFileName(path).empty(); }

std::string fixtureIntakeChecklistText() {
    std::string t;
    t += "Reviewed fixture intake checklist:\n";
    t += "1. Keep original Olvetra archives outside Git.\n";
    t += "2. Extract only candidate `.inp` and `.out` text samples.\n";
    t += "3. Run:\n";
    t += "   Zelvane.exe --check-fixture <path>\n";
    t += "4. Reject binaries, INI files, keys, licenses, private configs, and logs.\n";
    t += "5. Review file content for secrets/customer data.\n";
    t += "6. Sanitize if needed.\n";
    t += "7. Place approved files only under fixtures/reviewed/.\n";
    t += "8. Add or update fixtures/reviewed/MANIFEST.md entry.\n";
    t += "9. Run tests before commit.\n";
    t += "10. Commit only reviewed `.inp/.out` fixtures and manifest updates.\n";
    t += "\n";
    // Only this line follows the constant. Steps 7 and 8 spell the folder and manifest path out,
    // so moving them means editing both places.
    t += "Manifest: " + std::string(kFixtureManifestPath) + "\n";
    return t;
}

FixtureScanResult scanReviewedFixtures(const fs::path& root) {
    FixtureScanResult result;
    const fs::path folder = root / "fixtures" / "reviewed";
    // A missing folder gives an empty result with folderExists false, which lets the caller tell
    // it from an existing folder without files.
    if (!platform::isFolderPath(folder)) return result;
    result.folderExists = true;
    // Every file below the folder; a folder that cannot be listed is
    // skipped, and links to folders are not followed.
    std::vector<fs::path> pending{fs::path("fixtures") / "reviewed"};
    // The pending list works as a stack, so folders are visited depth first without recursion.
    // Paths in it stay relative to the root, because that form goes into the entries.
    while (!pending.empty()) {
        const fs::path relativeFolder = pending.back();
        pending.pop_back();
        std::vector<platform::FolderEntry> entries;
        std::uint32_t code = 0;
        if (!platform::listFolderEntries(root / relativeFolder, entries, code)) continue;
        for (const platform::FolderEntry& found : entries) {
            // Entries of unknown kind are neither listed nor counted, and the same holds for
            // anything but regular files below.
            if (!found.kindKnown) continue;
            const fs::path relative = relativeFolder / found.name;
            if (found.kind == platform::PathEntryKind::Directory) {
                if (!found.link) pending.push_back(relative);
                continue;
            }
            if (found.kind != platform::PathEntryKind::RegularFile) continue;
            const fs::path file = root / relative;
            // This placeholder has no extension, so the guard would otherwise count it as
            // rejected.
            if (fileNameText(file) == ".gitkeep") continue;
            FixtureScanEntry entry;
            entry.relativePath = relative;
            entry.reason = checkFixtureFileName(file);
            entry.allowed = entry.reason.empty();
            (entry.allowed ? result.allowedCount : result.rejectedCount) += 1;
            result.entries.push_back(std::move(entry));
        }
    }
    // The listing order depends on the stack and the file system, so the entries are sorted to
    // make the result repeatable. Comparing unsigned bytes puts non-ASCII UTF-8 names after ASCII
    // ones, whether or not char is signed.
    std::sort(result.entries.begin(), result.entries.end(), [](const FixtureScanEntry& a, const FixtureScanEntry& b) {
        const std::string x = pathTextWithSlashes(a.relativePath);
        const std::string y = pathTextWithSlashes(b.relativePath);
        return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char l, char r) {
            return static_cast<unsigned char>(l) < static_cast<unsigned char>(r);
        });
    });
    return result;
}

// The error text is written only on failure; on success it keeps its former value.
bool readFixtureFileText(const fs::path& path, std::string& text, std::string& error) {
    switch (readWholeFile(path, text)) {
        case FileReadStatus::OpenFailed: error = "Failed to open file for reading"; return false;
        case FileReadStatus::ReadFailed: error = "Failed to read file"; return false;
        case FileReadStatus::Ok: break;
    }
    return true;
}

// Each early return leaves analyzed false, with the cause in guardReason or error. Callers must
// therefore check guardAllowed first and analyzed second before they use the counts.
FixtureAnalysis inspectFixture(const fs::path& path) {
    FixtureAnalysis a;
    a.path = path;
    const std::string reason = checkFixtureFileName(path);
    if (!reason.empty()) {
        a.guardReason = reason;
        return a;
    }
    a.guardAllowed = true;
    if (!platform::pathExists(path)) {
        a.error = "File not found";
        return a;
    }
    const std::string ext = asciiLower(extensionText(path));
    if (ext == ".inp") {
        a.kind = FixtureKind::Input;
        std::string bytes;
        if (!readFixtureFileText(path, bytes, a.error)) return a;
        // The encoding is detected on the raw bytes and then steers the conversion, so the parser
        // works on converted text.
        a.encoding = detectTextEncoding(bytes);
        const std::string text = convertToUtf8(bytes, a.encoding);
        std::vector<LegacyCommand> commands;
        const OperationResult parsed = parseLegacyCommands(text, commands);
        if (!parsed.ok) {
            a.error = parsed.message;
            return a;
        }
        // The ordered map counts commands per type name and yields them in ascending byte order,
        // the order promised for commandTypes.
        std::map<std::string, std::uint64_t> types;
        for (const LegacyCommand& c : commands) {
            ++types[legacyCommandTypeName(c.type)];
            // Parameter issues are collected from the legacy commands and kept apart from the
            // bridge issues below, so the report can show both stages.
            LegacyCommandParameters p = parseLegacyParameters(c);
            for (auto& issue : p.issues) a.parameterIssues.push_back(std::move(issue));
        }
        a.commandTypes.assign(types.begin(), types.end());
        a.legacyCommandCount = commands.size();
        const std::vector<BridgeCommand> bridge = normalizeLegacyCommands(commands);
        a.bridgeCommandCount = bridge.size();
        for (const BridgeCommand& b : bridge) {
            a.bridgeIssues.insert(a.bridgeIssues.end(), b.issues.begin(), b.issues.end());
        }
        // The plan is only built and counted, not run. Its errors do not make the inspection fail:
        // analyzed becomes true even when planErrorCount is above zero.
        const DryRunExecutionPlan plan = buildDryRunExecutionPlan(bridge);
        a.executionStepCount = plan.steps.size();
        a.planErrorCount = plan.errorCount();
        a.planWarningCount = plan.warningCount();
        a.analyzed = true;
    } else if (ext == ".out") {
        a.kind = FixtureKind::Output;
        std::string bytes;
        if (!readFixtureFileText(path, bytes, a.error)) return a;
        // For an output sample only the encoding is found out; its content is not parsed, so the
        // command counts stay zero.
        a.encoding = detectTextEncoding(bytes);
        a.note = "exact Olvetra .out compatibility is not verified yet.";
        a.analyzed = true;
    } else if (ext == ".txt" || ext == ".md") {
        // Notes are not opened at all, which is why their encoding stays Unknown.
        a.kind = FixtureKind::Notes;
        a.note = "review manually for secrets before commit.";
        a.analyzed = true;
    } else {
        a.error = "Unsupported reviewed fixture extension";
    }
    return a;
}

void formatFixtureReport(const FixtureAnalysis& a, std::ostream& out) {
    // Limits each issue list to its first ten lines. The totals above the lists are complete, so
    // 25 issues print as 25 followed by ten lines.
    constexpr std::size_t kShownIssues = 10;
    out << "Fixture: " << pathTextWithSlashes(a.path) << "\n";
    if (!a.guardAllowed) {
        out << "Guard: FORBIDDEN\n";
        out << "Reason: " << a.guardReason << "\n";
        return;
    }
    out << "Guard: ALLOWED\n";
    if (!a.analyzed) {
        out << "Error: " << a.error << "\n";
        return;
    }
    switch (a.kind) {
        case FixtureKind::Input: {
            out << "Encoding: " << textEncodingName(a.encoding) << "\n";
            out << "Commands: " << a.legacyCommandCount << "\n";
            out << "Command types:\n";
            for (const auto& [name, count] : a.commandTypes) out << "- " << name << ": " << count << "\n";
            out << "Parameter issues: " << a.parameterIssues.size() << "\n";
            for (std::size_t i = 0; i < a.parameterIssues.size() && i < kShownIssues; ++i) {
                const auto& issue = a.parameterIssues[i];
                out << "- Line " << issue.lineNumber << " " << issue.token << ": "
                    << pipelineSeverityWord(issue.severity) << ": " << issue.message << "\n";
            }
            out << "Bridge commands: " << a.bridgeCommandCount << "\n";
            out << "Bridge command issues: " << a.bridgeIssues.size() << "\n";
            for (std::size_t i = 0; i < a.bridgeIssues.size() && i < kShownIssues; ++i) {
                const auto& issue = a.bridgeIssues[i];
                out << "- Line " << issue.lineNumber << ": " << pipelineSeverityWord(issue.severity) << ": "
                    << issue.message << "\n";
            }
            out << "Execution steps: " << a.executionStepCount << "\n";
            out << "Execution plan warnings: " << a.planWarningCount << "\n";
            out << "Execution plan errors: " << a.planErrorCount << "\n";
            break;
        }
        case FixtureKind::Output:
            out << "Encoding: " << textEncodingName(a.encoding) << "\n";
            out << "Type: reviewed output fixture candidate\n";
            out << "Note: " << a.note << "\n";
            break;
        case FixtureKind::Notes:
            out << "Type: documentation/notes fixture candidate\n";
            out << "Note: " << a.note << "\n";
            break;
        default: break;
    }
}

// A bare vertical bar would end the table cell early, so "a|b" becomes "a\|b".
std::string escapeManifestCell(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '|') out += '\\';
        out += c;
    }
    return out;
}

std::string sampleKindByExtension(std::string_view path) {
    const std::string ext = asciiLower(extensionText(utf8ToPath(path)));
    if (ext == ".inp") return "inp";
    if (ext == ".out") return "out";
    if (ext == ".txt") return "txt";
    if (ext == ".md") return "md";
    return "unknown";
}

std::string summarizeCommandTypes(const FixtureAnalysis& analysis) {
    if (analysis.kind != FixtureKind::Input || analysis.commandTypes.empty()) return "n/a";
    std::vector<std::pair<std::string, std::uint64_t>> sorted = analysis.commandTypes;
    // Sorting a copy keeps the text stable even if the analysis was filled in another order. The
    // pairs SaleItem 2 and Payment 1 give "Payment:1, SaleItem:2".
    std::sort(sorted.begin(), sorted.end());
    std::string out;
    for (const auto& [name, count] : sorted) {
        if (!out.empty()) out += ", ";
        out += name + ":" + std::to_string(count);
    }
    return out;
}

// Squeezes runs first and trims the ends afterwards: "__a___b_" becomes "_a_b_" and then "a_b". A
// text of underscores alone becomes empty.
std::string collapseUnderscores(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '_' && !out.empty() && out.back() == '_') continue;
        out += c;
    }
    const std::size_t b = out.find_first_not_of('_');
    if (b == std::string::npos) return std::string();
    const std::size_t e = out.find_last_not_of('_');
    return out.substr(b, e - b + 1);
}

// Makes a plain ASCII name from the stem and lower-cases the extension. "My sale (1).INP" turns
// into "My_sale__1_", then "My_sale_1", and comes back as "My_sale_1.inp".
std::string reviewedFixtureFileName(std::string_view fileName) {
    // Only the last dot separates the extension, so the inner dot of "a.b.inp" stays in the stem.
    const std::size_t dot = fileName.rfind('.');
    const std::string_view stemPart = dot == std::string_view::npos ? fileName : fileName.substr(0, dot);
    const std::string extension = dot == std::string_view::npos ? std::string() : asciiLower(fileName.substr(dot));
    std::string stem;
    stem.reserve(stemPart.size());
    for (char c : stemPart) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_';
        // The test works on bytes, so a non-ASCII letter in UTF-8 becomes several underscores,
        // which the next step squeezes into one.
        stem += keep ? c : '_';
    }
    stem = collapseUnderscores(stem);
    // A stem with no usable character would leave a bare extension, so such names share the stem
    // "fixture". Different sources can thus get the same target name.
    if (stem.empty()) stem = "fixture";
    return stem + extension;
}

std::string buildManifestDraftRow(const FixtureAnalysis& a, std::string_view sourceNote) {
    const std::string pathText = pathToUtf8(a.path);
    std::string kindNote;
    switch (a.kind) {
        case FixtureKind::Input: kindNote = "Parser analysis only; review manually before commit."; break;
        case FixtureKind::Output:
            kindNote = "Output fixture candidate; exact Olvetra .out compatibility not verified yet.";
            break;
        case FixtureKind::Notes: kindNote = "Documentation/notes candidate; review manually for secrets."; break;
        default: kindNote = "Review manually before commit."; break;
    }
    const std::string cells[] = {
        fileNameText(a.path),
        sampleKindByExtension(pathText),
        sourceNote.empty() ? std::string("TODO") : std::string(sourceNote),
        "TODO",
        "TODO",
        "TODO",
        encodingCell(a.encoding),
        summarizeCommandTypes(a),
        kindNote,
    };
    std::string row = "|";
    for (const auto& cell : cells) {
        row += ' ';
        row += escapeManifestCell(cell);
        row += " |";
    }
    return row;
}

// The checks run from cheap to costly and stop at the first failure. Nothing is copied here:
// copyRequested is only recorded and copied stays false, so the caller must set it after copying
// and before printing the report.
FixturePromotionResult promoteReviewedFixture(std::string_view sampleRoot, std::string_view sourcePath,
                                              std::string_view sourceNote, bool copyRequested) {
    FixturePromotionResult r;
    r.sourcePath = utf8ToPath(sourcePath);
    r.copyRequested = copyRequested;
    // The target is worked out before the guard, so that the report can name it for a refused
    // source too.
    r.targetRelativePath = std::string(kReviewedFixturesFolder) + reviewedFixtureFileName(fileNameText(r.sourcePath));
    r.targetPath = utf8ToPath(sampleRoot) / utf8ToPath(r.targetRelativePath);

    const std::string reason = checkFixtureFileName(r.sourcePath);
    if (!reason.empty()) {
        r.guardReason = reason;
        return r;
    }
    r.guardAllowed = true;
    if (!platform::pathExists(r.sourcePath)) {
        r.error = "Source file not found";
        return r;
    }
    {
        std::string start;
        bool more = false;
        std::uint32_t code = 0;
        // Only the success of this read matters; what it returns is dropped.
        if (!platform::readFileStart(r.sourcePath, 0, start, more, code)) {
            r.error = "Source file is not readable";
            return r;
        }
    }
    if (!isReviewedFixtureExtension(r.sourcePath)) {
        r.error = "Unsupported reviewed fixture extension";
        return r;
    }
    platform::PathEntryKind targetKind{};
    std::uint32_t targetCode = 0;
    // Only a failed query with code 2 or 3 counts as a free target. Any other failure is treated
    // like an existing file, so a target whose state is unclear blocks the promotion.
    if (platform::queryPathEntryKind(r.targetPath, targetKind, targetCode) || (targetCode != 2 && targetCode != 3)) {
        r.error = "Target file already exists";
        return r;
    }
    r.analysis = inspectFixture(r.sourcePath);
    if (!r.analysis.analyzed) {
        // The analysis is kept in the result even when it failed, and the general text stands in
        // if it gave no error.
        r.error = r.analysis.error.empty() ? std::string("Fixture analysis failed") : r.analysis.error;
        return r;
    }
    r.manifestRow = buildManifestDraftRow(r.analysis, sourceNote);
    return r;
}

void printPromotionReport(const FixturePromotionResult& r, std::ostream& out) {
    out << "Promotion mode: " << (r.copyRequested ? "copy" : "dry-run") << "\n";
    out << "Source: " << pathToUtf8(r.sourcePath) << "\n";
    out << "Target: " << r.targetRelativePath << "\n";
    // A refusal or an error ends the report here, so the analysis, the manifest row and the next
    // steps appear only for a plan that passed each check.
    if (!r.guardAllowed) {
        out << "Guard: FORBIDDEN\n";
        out << "Reason: " << r.guardReason << "\n";
        if (!r.error.empty()) out << "Error: " << r.error << "\n";
        return;
    }
    out << "Guard: ALLOWED\n";
    if (!r.error.empty()) {
        out << "Error: " << r.error << "\n";
        return;
    }
    formatFixtureReport(r.analysis, out);
    if (!r.manifestRow.empty()) {
        out << "\n";
        out << "Manifest draft row:\n";
        out << r.manifestRow << "\n";
    }
    out << "Next steps:\n";
    out << "1. Review the source file manually for secrets/customer data.\n";
    out << "2. Re-run with --copy when approved.\n";
    out << "3. Paste the manifest row into fixtures/reviewed/MANIFEST.md.\n";
    out << "4. Run --scan-reviewed-fixtures and tests before commit.\n";
    // In a dry run this line is left out, since "no" could be read as a failed copy.
    if (r.copyRequested) out << "Copied: " << (r.copied ? "yes" : "no") << "\n";
}

}  // namespace zlv::core
