// Maintenance tools for the reviewed sample job files under
// "fixtures/reviewed/": the file-name guard, analysis, the manifest draft
// row, promotion (a dry run unless "--copy"), the manifest check, the intake
// checklist and the scan of the reviewed folder. Files only: no device, no
// configuration file.

#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>

#include "app/tool_context.h"
#include "app/tool_handlers.h"
#include "core/jobs/fixtures.h"
#include "core/jobs/offline_processing.h"
#include "core/util/path.h"
#include "platform/atomic_fs.h"
#include "platform/file_io.h"
#include "platform/file_tree.h"
#include "platform/path_kind.h"

namespace fs = std::filesystem;

namespace zlv::app {

namespace {

// A copy under a name that must be free: an existing target is refused, a
// copy that fails halfway is removed again.
bool copyToNewFile(const fs::path& source, const fs::path& target) {
    // The whole source is read before the target is created, so an unreadable source leaves
    // nothing behind under the target name.
    std::string bytes;
    bool opened = false;
    std::uint32_t code = 0;
    if (!platform::readFileBytes(source, bytes, opened, code)) return false;
    platform::NativeFileHandle out = 0;
    // The exclusive create is what refuses a taken name: it fails when the target is already
    // there, and this return comes before the removal below, so a file that someone else made is
    // never deleted.
    if (!platform::createNewFileExclusive(target, out, code)) return false;
    bool ok = platform::writeWholeBuffer(out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), code);
    // The close stands left of && so that it runs even after a failed write. A close that fails
    // also counts as a failed copy.
    ok = platform::closeFileHandle(out, code) && ok;
    if (!ok) platform::removeFileIfPresent(target, code);
    return ok;
}

// Positions in the argument list: the tool's own option sits at 1, so its first operand is at 2
// and the optional note at 3.
constexpr int kPathArg = 2;
constexpr int kNoteArg = 3;

// An argument as UTF-8 text (the narrow code page on Windows).
std::string argumentUtf8(const ToolContext& ctx, int i) { return core::pathToUtf8(ctx.path(i)); }

// The analysis, with a file system that cannot answer reported as an error.
core::FixtureAnalysis inspect(const fs::path& path) {
    try {
        return core::inspectFixture(path);
    } catch (const fs::filesystem_error& e) {
        // The name guard is asked again here, so the report still tells an allowed name from a
        // forbidden one, and the error carries the file system's text.
        core::FixtureAnalysis a;
        a.path = path;
        a.guardReason = core::checkFixtureFileName(path);
        a.guardAllowed = a.guardReason.empty();
        a.error = e.what();
        return a;
    }
}

// Falls back to the current working folder when the search for the root throws, so callers get a
// path to work with instead of an exception.
fs::path fixturesRoot() {
    try {
        return core::findFixturesRoot();
    } catch (const fs::filesystem_error&) {
        return platform::currentWorkingFolder();
    }
}

}  // namespace

// --check-fixture <path>
int runCheckFixture(const ToolContext& ctx) {
    // An empty reason means the name is allowed. The exit code follows the verdict, 0 for allowed
    // and 1 for forbidden, so scripts can use it as a gate.
    const std::string reason = core::checkFixtureFileName(ctx.path(kPathArg));
    if (!reason.empty()) {
        ctx.out << "FORBIDDEN\n" << ctx.text(kPathArg) << "\nReason: " << reason << '\n';
        return 1;
    }
    ctx.out << "ALLOWED\n" << ctx.text(kPathArg) << '\n';
    return 0;
}

// --analyze-fixture <path>
int runAnalyzeFixture(const ToolContext& ctx) {
    const core::FixtureAnalysis analysis = inspect(ctx.path(kPathArg));
    core::formatFixtureReport(analysis, ctx.out);
    return analysis.guardAllowed && analysis.analyzed ? 0 : 1;
}

// --manifest-draft <path> [source-note], and --analyze-and-draft
int runManifestDraft(const ToolContext& ctx) {
    const core::FixtureAnalysis analysis = inspect(ctx.path(kPathArg));
    core::formatFixtureReport(analysis, ctx.out);
    // The report is printed either way, but a draft row needs both an allowed name and a finished
    // analysis.
    if (!(analysis.guardAllowed && analysis.analyzed)) return 1;
    const std::string note = ctx.has(kNoteArg) ? argumentUtf8(ctx, kNoteArg) : std::string();
    ctx.out << '\n' << "Manifest draft row:\n" << core::analyzeFixtureSample(analysis, note) << '\n';
    return 0;
}

// --promote-fixture <source-path> [source-note] [--copy], and
// --promote-reviewed-fixture
int runPromoteFixture(const ToolContext& ctx) {
    // "--copy" counts only as the last argument and is then cut off, so it can't be taken for the
    // note. With "--promote-fixture a.inp --copy", argc is 4 and last drops from 3 to 2: the
    // source is a.inp and the note stays empty.
    int last = ctx.argc - 1;
    const bool copy = last >= kPathArg && ctx.text(last) == "--copy";
    if (copy) --last;
    const std::string source = last >= kPathArg ? argumentUtf8(ctx, kPathArg) : std::string();
    const std::string note = last >= kNoteArg ? argumentUtf8(ctx, kNoteArg) : std::string();

    const fs::path root = fixturesRoot();
    core::FixturePromotionResult result;
    try {
        result = core::promoteReviewedFixture(core::pathToUtf8(root), source, note, copy);
    } catch (const fs::filesystem_error& e) {
        // Fills in by hand what the report and the exit code below need, since the assignment from
        // the call never took place.
        result.sourcePath = core::utf8ToPath(source);
        result.copyRequested = copy;
        result.guardReason = core::checkFixtureFileName(result.sourcePath);
        result.guardAllowed = result.guardReason.empty();
        result.error = e.what();
    }

    // The file is copied here, and only when it was asked for, the guard and the analysis passed
    // and no error is recorded.
    if (copy && result.guardAllowed && result.analysis.analyzed && result.error.empty()) {
        platform::PathEntryKind kind{};
        std::uint32_t code = 0;
        // The copy goes on only if the query fails with code 2 or 3. A target that is found, or
        // any other failure code, stops it before a folder or file is created.
        if (platform::queryPathEntryKind(result.targetPath, kind, code) || (code != 2 && code != 3)) {
            result.error = "Target file already exists";
        } else if (!platform::createFolderTree(result.targetPath.parent_path(), code)) {
            result.error = "Failed to create reviewed fixtures directory";
        } else if (copyToNewFile(result.sourcePath, result.targetPath)) {
            result.copied = true;
        } else {
            result.error = "Failed to copy reviewed fixture";
        }
    }

    core::printPromotionReport(result, ctx.out);
    // A dry run succeeds without a copied file; with "--copy" the run fails unless the copy was
    // really made.
    const bool failed =
        !result.guardAllowed || !result.error.empty() || !result.analysis.analyzed || (copy && !result.copied);
    return failed ? 1 : 0;
}

// --fixture-manifest
int runFixtureManifest(const ToolContext& ctx) {
    const fs::path manifest = fixturesRoot() / core::utf8ToPath(core::kFixtureManifestPath);
    // Only a regular file counts, so a folder of that name reports "no" and gives exit code 1.
    const bool exists = platform::isRegularFilePath(manifest);
    ctx.out << core::kFixtureManifestPath << '\n';
    ctx.out << "Exists: " << (exists ? "yes" : "no") << '\n';
    ctx.out << "Reviewed real fixtures must be documented in the manifest before commit.\n";
    return exists ? 0 : 1;
}

// --fixture-intake-checklist
int runFixtureIntakeChecklist(const ToolContext& ctx) {
    ctx.out << core::printFixtureIntakeChecklist();
    return 0;
}

// --scan-reviewed-fixtures
int runScanReviewedFixtures(const ToolContext& ctx) {
    core::FixtureScanResult scan;
    try {
        // fixturesRoot handles its own file system errors, so what is caught here comes from the
        // scan itself.
        scan = core::scanReviewedFixtures(fixturesRoot());
    } catch (const fs::filesystem_error& e) {
        ctx.err << "Failed to scan fixtures/reviewed/: " << e.what() << '\n';
        return 1;
    }
    if (!scan.folderExists) {
        ctx.err << "fixtures/reviewed/ not found\n";
        return 1;
    }
    for (const auto& entry : scan.entries) {
        const std::string path = core::pathTextWithSlashes(entry.relativePath);
        if (entry.allowed) {
            ctx.out << "ALLOWED  " << path << '\n';
        } else {
            ctx.out << "FORBIDDEN " << path << " Reason: " << entry.reason << '\n';
        }
    }
    ctx.out << "Reviewed fixtures scanned: " << scan.entries.size() << '\n';
    ctx.out << "Allowed: " << scan.allowedCount << '\n';
    ctx.out << "Forbidden: " << scan.rejectedCount << '\n';
    // One forbidden entry is enough for exit code 1, though the full list and the totals are still
    // printed first.
    return scan.rejectedCount != 0 ? 1 : 0;
}

}  // namespace zlv::app
