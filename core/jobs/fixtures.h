#pragma once
// Reviewed sample job files. Real Olvetra job and result files are kept as
// reviewed samples under "fixtures/reviewed/" of the source tree, listed in
// "fixtures/reviewed/MANIFEST.md". Because such files can carry secrets or
// customer data, a guard decides by file name alone whether a file may be
// stored there: executables and configuration files of the legacy program,
// keys, licence files, logs and names hinting at secrets are refused, and
// only ".inp", ".out", ".txt" and ".md" are allowed.
//
// Here: the guard, the search for the sample root, the intake checklist, a
// scan of the reviewed folder, the inspection of one sample, the manifest
// draft row and the promotion plan (which writes nothing; the tool copies).

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/jobs/dry_run.h"
#include "core/jobs/legacy_command.h"
#include "core/jobs/legacy_parameters.h"

namespace zlv::core {

inline constexpr std::string_view kReviewedFixturesFolder = "fixtures/reviewed/";
inline constexpr std::string_view kFixtureManifestPath = "fixtures/reviewed/MANIFEST.md";
// The build-definition file that marks the top of the source tree.
inline constexpr std::string_view kSourceTreeMarkerFile = "CMakeLists.txt";

struct FixtureScanEntry {
    std::filesystem::path relativePath;
    bool allowed = false;
    std::string reason;
};

struct FixtureScanResult {
    bool folderExists = false;
    std::vector<FixtureScanEntry> entries;
    std::uint64_t allowedCount = 0;
    std::uint64_t rejectedCount = 0;
};

enum class FixtureKind : std::int32_t { None = 0, Input = 1, Output = 2, Notes = 3 };

struct FixtureAnalysis {
    std::filesystem::path path;
    bool guardAllowed = false;
    std::string guardReason;
    bool analyzed = false;
    std::string error;
    TextEncoding encoding = TextEncoding::Unknown;
    FixtureKind kind = FixtureKind::None;
    std::uint64_t legacyCommandCount = 0;
    std::vector<std::pair<std::string, std::uint64_t>> commandTypes;  // by name, bytewise ascending
    std::vector<LegacyParameterIssue> parameterIssues;
    std::uint64_t bridgeCommandCount = 0;
    std::vector<PipelineIssue> bridgeIssues;
    std::uint64_t executionStepCount = 0;
    std::uint64_t planWarningCount = 0;
    std::uint64_t planErrorCount = 0;
    std::string note;
};

struct FixturePromotionResult {
    std::filesystem::path sourcePath;
    std::string targetRelativePath;
    std::filesystem::path targetPath;
    bool guardAllowed = false;
    std::string guardReason;
    FixtureAnalysis analysis;
    std::string manifestRow;
    bool copyRequested = false;
    bool copied = false;
    std::string error;
};

// The nearest folder, from the current folder upwards (at most 12 folders),
// that holds both the marker file and "fixtures"; else the current folder.
std::filesystem::path findFixturesRoot();
std::filesystem::path findFixturesRootFrom(const std::filesystem::path& start);

// An ".out" path (any case) written into the current folder or the root.
bool isLocalOutFilePath(const std::filesystem::path& outputPath, const std::filesystem::path& root);
inline bool isFixturesRootCandidate(const std::filesystem::path& outputPath, const std::filesystem::path& root) {
    return isLocalOutFilePath(outputPath, root);
}

// The guard's reason, empty when the name is allowed.
std::string checkFixtureFileName(const std::filesystem::path& path);
bool isFixtureFileNameForbidden(const std::filesystem::path& path);
bool isReviewedFixtureExtension(const std::filesystem::path& path);

std::string fixtureIntakeChecklistText();
inline std::string printFixtureIntakeChecklist() { return fixtureIntakeChecklistText(); }

FixtureScanResult scanReviewedFixtures(const std::filesystem::path& root);

bool readFixtureFileText(const std::filesystem::path& path, std::string& text, std::string& error);
FixtureAnalysis inspectFixture(const std::filesystem::path& path);
void formatFixtureReport(const FixtureAnalysis& analysis, std::ostream& out);

std::string escapeManifestCell(std::string_view text);
std::string sampleKindByExtension(std::string_view path);
std::string summarizeCommandTypes(const FixtureAnalysis& analysis);
std::string collapseUnderscores(std::string_view text);
std::string reviewedFixtureFileName(std::string_view fileName);

std::string buildManifestDraftRow(const FixtureAnalysis& analysis, std::string_view sourceNote);
inline std::string analyzeFixtureSample(const FixtureAnalysis& analysis, std::string_view sourceNote) {
    return buildManifestDraftRow(analysis, sourceNote);
}

// Plans the promotion; copies nothing.
FixturePromotionResult promoteReviewedFixture(std::string_view sampleRoot, std::string_view sourcePath,
                                              std::string_view sourceNote, bool copyRequested);
void printPromotionReport(const FixturePromotionResult& result, std::ostream& out);

}  // namespace zlv::core
