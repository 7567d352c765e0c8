/*
 * Tests the preparation for a run against a real register: judging whether a configuration is
 * ready, printing reports, writing a config template and laying out a session folder. A fixed
 * clock feeds the functions that put dates into names, so expected ids and log names are plain
 * literals. The readiness cases start from a valid configuration and spoil one field each. Tests
 * that write files work in a temporary directory and read the bytes back, and one of them puts a
 * failing file system under the template writer. Session paths are computed first and then handed
 * to the writers that fill the folder.
 */
#include "device/datecs/real_test_prep.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/config/config_file.h"
#include "core/util/path.h"
#include "tests/support/test_support.h"

namespace zlv::device::datecs {
namespace {

namespace fs = std::filesystem;
using core::AppConfig;

// The clock is a function-local static, built on first use, so the returned reference stays valid
// for all tests. Literals such as job_20260920.log and 20260920_143005 follow from this instant
// and offset; changing either breaks them.
const core::FixedClock& testClock() {
    // 2026-09-20 11:30:05 UTC, three hours east: local 14:30:05.
    static const core::FixedClock clock(core::utcInstant(2026, 9, 20, 11, 30, 5), std::chrono::hours(3));
    return clock;
}

// std::count returns a signed difference, so the cast lets the result be compared with 1u and 2u
// without mixing signs.
std::size_t count(const std::vector<std::string>& list, const std::string& item) {
    return static_cast<std::size_t>(std::count(list.begin(), list.end(), item));
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Baseline that passes the readiness check; cases copy it and change one field, so a failure
// points at that field. The password is set to a known value so that the report tests can search
// the whole output for it.
AppConfig readyCom() {
    AppConfig c = datecsRealTestDefaultConfig("COM3");
    c.datecsOperatorPassword = "4321";
    return c;
}

TEST(RealTestReadiness, ErrorsWarningsAndReadyByConfiguration) {
    // Each row owns its configuration by value. Errors are matched by text and may repeat, while
    // warnings are compared by exact number.
    struct Case {
        const char* name;
        AppConfig config;
        bool ready;
        std::vector<std::string> errors;  // each expected at least once
        std::size_t warnings;
    };
    // Disabled is the odd case: it is not ready, yet it yields no error. The reason appears as a
    // second warning instead, which is why its row expects two warnings.
    AppConfig disabled = readyCom();
    disabled.connectionType = zlv::core::ConnectionKind::Disabled;
    AppConfig lower = readyCom();
    lower.deviceManufacturer = "datecs";
    AppConfig noLog = readyCom();
    noLog.logFolder = "";
    AppConfig noPort = readyCom();
    noPort.comPort = "";
    AppConfig noHost = datecsRealTestDefaultTcpConfig("", 3999);
    // 0 and 65536 sit just outside the accepted range 1..65535. The field must be wider than 16
    // bits, or 65536 would wrap to 0 and both rows would test the same value.
    AppConfig port0 = datecsRealTestDefaultTcpConfig("10.0.0.5", 0);
    AppConfig port65536 = datecsRealTestDefaultTcpConfig("10.0.0.5", 65536);
    AppConfig ble = readyCom();
    ble.connectionType = zlv::core::ConnectionKind::BLE;
    const Case cases[] = {
        {"ready COM", readyCom(), true, {}, 2},
        {"ready TCP", datecsRealTestDefaultTcpConfig("10.0.0.5", 4999), true, {}, 2},
        {"disabled", disabled, false, {}, 2},
        {"lower-case maker", lower, false, {"deviceManufacturer must be DATECS for DATECS real-device testing"}, 1},
        {"no log folder", noLog, false, {"logFolder must not be empty"}, 1},
        {"no COM port", noPort, false, {"comPort must not be empty for COM connection"}, 1},
        {"no TCP host", noHost, false, {"tcpHost must not be empty for TCP connection"}, 1},
        {"TCP port 0", port0, false, {"tcpPort must be in range 1..65535"}, 1},
        {"TCP port 65536", port65536, false, {"tcpPort must be in range 1..65535"}, 1},
        {"other connection", ble, false, {"connectionType must be COM or TCP for a real-device test"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DatecsRealTestReadiness r = checkDatecsRealTestReadiness(c.config, testClock());
        EXPECT_EQ(r.ready, c.ready);
        // Compares emptiness in both directions: a row without expected errors fails on any error,
        // while a row with one still tolerates further messages.
        EXPECT_EQ(r.errors.empty(), c.errors.empty());
        for (const auto& e : c.errors) EXPECT_GE(count(r.errors, e), 1u) << e;
        EXPECT_EQ(r.warnings.size(), c.warnings);
        // The first warning has a fixed place whatever the configuration. A ready configuration
        // adds a hint after it, giving two; the rows with errors stop at this one.
        EXPECT_EQ(r.warnings.front(),
                  "This check reads the configuration only: it opens no COM port or TCP connection");
        // The checklist and report folder do not depend on the outcome, so a configuration with
        // errors still gets all eight steps.
        EXPECT_EQ(r.checklist.size(), 8u);
        EXPECT_EQ(r.reportFolder, "test_reports");
    }

    // The part's own check and the configuration validation both speak up.
    EXPECT_EQ(count(checkDatecsRealTestReadiness(noLog, testClock()).errors, "logFolder must not be empty"), 2u);
    EXPECT_EQ(
        count(checkDatecsRealTestReadiness(noPort, testClock()).errors, "comPort must not be empty for COM connection"),
        2u);
    // Index 1, because the general note about reading the configuration only takes index 0.
    EXPECT_EQ(checkDatecsRealTestReadiness(disabled, testClock()).warnings[1],
              "connectionType is Disabled; enable COM or TCP before real test");
}

TEST(RealTestReadiness, ReportShowsThePasswordMaskedOnly) {
    test::TempDir dir;
    AppConfig c = readyCom();
    // The log folder lies in the temporary directory, whose path is not a literal here. The checks
    // below therefore stop at "rawLogPath=" and resume at the dated file name.
    c.logFolder = core::pathToUtf8(dir.path() / "logs");
    const std::string report = formatDatecsReadinessReport(checkDatecsRealTestReadiness(c, testClock()));
    EXPECT_TRUE(report.starts_with("DATECS real-device readiness report\nok=yes\nrawLogPath="));
    EXPECT_TRUE(contains(report, "datecs_raw_20260920.log\njobLogPath="));
    EXPECT_TRUE(contains(report, "job_20260920.log\nreportFolder=test_reports\n"));
    EXPECT_TRUE(contains(report,
                         "\nWarnings:\n- This check reads the configuration only: it opens no COM port or TCP "
                         "connection\n- Configuration is ready: --datecs-real-status <config-file> reads the "
                         "register's status (read-only)\n"
                         "\nErrors:\n- none\n\nChecklist:\n- Confirm the fiscal device is a dedicated test device\n"));
    // The summary has to be exactly what core::formatConfigMasked produces, so masking is decided
    // in one place and the report cannot drift from it.
    EXPECT_TRUE(contains(report, "\nConfig summary:\n" + core::formatConfigMasked(c) + "\n"));
    EXPECT_TRUE(contains(report, "datecsOperatorPassword=****\n"));
    // Searches the whole report, not just the summary, so a password printed in any other section
    // fails too.
    EXPECT_FALSE(contains(report, "4321"));
    EXPECT_TRUE(report.ends_with("\n"));

    const std::string instructions = formatDatecsTestInstructions(c, testClock());
    EXPECT_TRUE(instructions.starts_with(
        "DATECS real-device test instructions\nThis tool opens no COM port or TCP connection and sends no command.\n\n"
        "1. Connect the fiscal device and confirm cabling/network.\n"));
    EXPECT_TRUE(contains(instructions,
                         "\n4. Run --datecs-readiness <config-file>, then --datecs-real-status <config-file> and "
                         "--datecs-preflight-check <config-file>.\n"));
    EXPECT_TRUE(contains(instructions, "\nCurrent config:\n" + core::formatConfigMasked(c) + "\nrawLogPath="));
    EXPECT_FALSE(contains(instructions, "4321"));
    // Unlike the readiness report, the instructions end right after the last path, without a
    // closing newline.
    EXPECT_TRUE(instructions.ends_with("job_20260920.log\n"));
}

// Covers the two builders of default configurations. They fill in values without judging them;
// range checks belong to the validation and the readiness check.
TEST(RealTestConfig, DefaultsForComAndTcp) {
    const AppConfig com = datecsRealTestDefaultConfig("COM7");
    EXPECT_EQ(com.connectionType, zlv::core::ConnectionKind::COM);
    EXPECT_EQ(com.comPort, "COM7");
    EXPECT_EQ(com.baudRate, 115200);
    EXPECT_EQ(com.datecsOperatorPassword, kDatecsTestDeviceOperatorPassword);
    EXPECT_EQ(com.datecsProtocolVariant, "V1");
    EXPECT_EQ(com.logFolder, "logs");
    // The COM defaults must pass the general validation as they stand, so a template made from
    // them is usable without edits.
    EXPECT_TRUE(core::validateAppConfig(com).empty());

    // 70000 is out of range on purpose: the builder has to hand it through unchanged, neither
    // clamping nor rejecting it, so that a later check can report the value the caller gave.
    const AppConfig tcp = datecsRealTestDefaultTcpConfig("192.168.0.9", 70000);
    EXPECT_EQ(tcp.connectionType, zlv::core::ConnectionKind::TCP);
    EXPECT_EQ(tcp.comPort, "COM1");
    EXPECT_EQ(tcp.tcpHost, "192.168.0.9");
    EXPECT_EQ(tcp.tcpPort, 70000);
}

// Follows one template through its life: written, compared byte by byte, loaded back, then
// protected from a second write. The order matters, as the later steps rely on the file left by
// the first.
TEST(RealTestConfig, TemplateIsWrittenOnceAndReadsBackAsTheSameConfiguration) {
    test::TempDir dir;
    const fs::path path = dir.path() / "test.ini";
    const std::string pathText = core::pathToUtf8(path);
    const AppConfig config = datecsRealTestDefaultTcpConfig("10.1.2.3", 4000);
    const DatecsWriteResult first = writeDatecsRealTestConfigTemplate(pathText, config);
    // ASSERT rather than EXPECT, since everything below reads this file.
    ASSERT_TRUE(first.ok) << first.errorText;
    EXPECT_EQ(first.errorText, "");

    const std::string bytes = test::readFileBytes(path);
    EXPECT_TRUE(
        bytes.starts_with("# Zelvane DATECS real-device test configuration\r\n"
                          "# serialSetupMode=KnownGoodV030 (only active DATECS COM transport)\r\n# "));
    // Takes the text after the last newline of the serialized configuration and expects it, plus
    // CRLF, at the end of the file. Without any newline, npos + 1 wraps to 0 and the whole text is
    // compared.
    EXPECT_TRUE(bytes.ends_with(
        core::serializeAppConfig(config).substr(core::serializeAppConfig(config).rfind('\n') + 1) + "\r\n"));
    EXPECT_EQ(bytes.find("\n\n"), std::string::npos);
    // Visits each newline and requires a carriage return before it, so a single bare LF fails.
    // Index i - 1 is valid because the file is expected to begin with '#'. ASSERT stops at the
    // first bad line instead of reporting all of them.
    for (std::size_t i = bytes.find('\n'); i != std::string::npos; i = bytes.find('\n', i + 1)) {
        ASSERT_EQ(bytes[i - 1], '\r');
    }

    std::vector<std::string> messages;
    // An empty message list shows that the loader accepted the comment lines as well as the
    // values; the comparison after it covers the configuration as a whole.
    const AppConfig loaded = core::loadAppConfigFile(path, messages);
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(loaded, config);

    // Uses a different configuration, so an overwrite would change the bytes and be caught by the
    // comparison with the first content.
    const DatecsWriteResult second = writeDatecsRealTestConfigTemplate(pathText, datecsRealTestDefaultConfig("COM9"));
    EXPECT_FALSE(second.ok);
    EXPECT_EQ(second.errorText, "config file already exists: " + pathText);
    EXPECT_EQ(test::readFileBytes(path), bytes);

    // The writer does not create missing parent folders. This failure needs its own text, distinct
    // from the one for an existing file.
    const std::string missingFolder = core::pathToUtf8(dir.path() / "no" / "such" / "x.ini");
    const DatecsWriteResult third = writeDatecsRealTestConfigTemplate(missingFolder, config);
    EXPECT_FALSE(third.ok);
    EXPECT_EQ(third.errorText, "failed to write config file: " + missingFolder);
}

// File operations that fail at a chosen call, over the real ones.
class FailingFs final : public core::AtomicFileSystem {
public:
    // failAt counts from 1 across createNew, write, flush and close together, not per operation. A
    // number beyond the last call means that nothing fails.
    FailingFs(int failAt, std::uint32_t code) : failAt_(failAt), code_(code) {}
    // step runs first, so on a chosen failure the real file is never created and e keeps the
    // injected code.
    bool createNew(const fs::path& p, core::AtomicFileHandle& h, std::uint32_t& e) override {
        return step(e) && real().createNew(p, h, e);
    }
    bool write(core::AtomicFileHandle h, const unsigned char* d, std::size_t n, std::uint32_t& e) override {
        return step(e) && real().write(h, d, n, e);
    }
    bool flush(core::AtomicFileHandle h, std::uint32_t& e) override { return step(e) && real().flush(h, e); }
    // Closes the real handle even when a failure is injected, otherwise the file would stay open
    // while the temporary directory is cleaned up. The real error goes to a separate variable so
    // it cannot overwrite the injected code.
    bool close(core::AtomicFileHandle h, std::uint32_t& e) override {
        const bool ok = step(e);
        std::uint32_t ignored = 0;
        return real().close(h, ignored) && ok;
    }
    // replace and remove pass straight through and are not counted, so they do not shift the call
    // numbers in the table below.
    bool replace(const fs::path& a, const fs::path& b, std::uint32_t& e) override { return real().replace(a, b, e); }
    bool remove(const fs::path& p, std::uint32_t& e) override { return real().remove(p, e); }

private:
    static core::AtomicFileSystem& real() { return core::systemAtomicFileSystem(); }
    // Fails exactly once, when the running number equals failAt; later calls succeed again. With
    // failAt 2, call 1 passes, call 2 sets e and returns false, and call 3 passes.
    bool step(std::uint32_t& e) {
        if (++calls_ != failAt_) return true;
        e = code_;
        return false;
    }
    int failAt_;
    std::uint32_t code_;
    int calls_ = 0;
};

TEST(RealTestConfig, EveryFailingFileOperationIsReported) {
    struct Case {
        int failAt;
        std::uint32_t code;
        const char* prefix;
    };
    // The first counted call decides between "already exists" and "failed to write", by error
    // code. Failures in calls 2 to 4 come once the file exists and share the "finalize" text. The
    // last row succeeds because a fifth counted call is never reached.
    const Case cases[] = {
        {1, core::kErrorFileExists, "config file already exists: "},  // appeared after the check
        {1, core::kErrorAlreadyExists, "config file already exists: "},
        {1, core::kErrorAccessDenied, "failed to write config file: "},
        {2, core::kErrorWriteFault, "failed to finalize config file: "},
        {3, core::kErrorWriteFault, "failed to finalize config file: "},
        {4, core::kErrorWriteFault, "failed to finalize config file: "},
        {5, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failAt);
        // A new directory and a new FailingFs per case: a leftover file would trigger the "already
        // exists" answer, and the call counter has to start from 0.
        test::TempDir dir;
        const std::string path = core::pathToUtf8(dir.path() / "t.ini");
        FailingFs fileSystem(c.failAt, c.code);
        const DatecsWriteResult r =
            writeDatecsRealTestConfigTemplate(path, datecsRealTestDefaultConfig("COM1"), fileSystem);
        if (c.prefix == nullptr) {
            EXPECT_TRUE(r.ok);
            continue;
        }
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.errorText, c.prefix + path);
    }
}

TEST(RealTestSession, FolderNamesFromTheLocalTime) {
    EXPECT_EQ(datecsTestSessionTimestamp(testClock()), "20260920_143005");
    // preferred_separator is a wide character on Windows, hence the cast; the separator itself is
    // plain ASCII and fits in a char.
    const char sep = static_cast<char>(fs::path::preferred_separator);
    const std::string s(1, sep);
    const DatecsTestSessionFolder f = createDatecsTestSessionFolder("base", testClock());
    EXPECT_EQ(f.sessionId, "20260920_143005");
    EXPECT_EQ(f.reportFolder, "base" + s + "datecs_session_20260920_143005");
    EXPECT_EQ(f.notesFile, f.reportFolder + s + "notes.txt");
    EXPECT_EQ(f.photosFolder, f.reportFolder + s + "photos");
    EXPECT_EQ(f.logsFolder, f.reportFolder + s + "logs");
    EXPECT_EQ(f.checklistFile, f.reportFolder + s + "checklist.txt");
    // A base that already ends in a separator must not get a second one, and an empty base must
    // give a relative name without a leading separator.
    EXPECT_EQ(createDatecsTestSessionFolder("base" + s, testClock()).reportFolder, f.reportFolder);
    EXPECT_EQ(createDatecsTestSessionFolder("", testClock()).reportFolder, "datecs_session_20260920_143005");
}

TEST(RealTestSession, NotesAndChecklistAreWrittenAndReplaced) {
    test::TempDir dir;
    const DatecsTestSessionFolder f = createDatecsTestSessionFolder(core::pathToUtf8(dir.path()), testClock());
    // Writing the notes also creates the photos and logs folders, so it comes before anything that
    // expects the session folder to exist.
    ASSERT_TRUE(writeDatecsTestSessionNotes(f).ok);
    EXPECT_TRUE(fs::is_directory(core::utf8ToPath(f.photosFolder)));
    EXPECT_TRUE(fs::is_directory(core::utf8ToPath(f.logsFolder)));
    // Puts other text in the file to show that a second call replaces the notes rather than
    // keeping or extending them. Whatever an operator typed there is lost when the writer runs
    // again.
    test::writeFileBytes(core::utf8ToPath(f.notesFile), "operator notes that go");
    const DatecsWriteResult again = writeDatecsTestSessionNotes(f);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.errorText, "");
    EXPECT_EQ(test::readFileBytes(core::utf8ToPath(f.notesFile)),
              "DATECS manual test session notes\r\nsessionId=20260920_143005\r\n"
              "No photos or logs are copied automatically.\r\n");

    AppConfig c = readyCom();
    c.logFolder = core::pathToUtf8(dir.path() / "logs");
    // Written twice because the checklist, unlike the config template, may replace an existing
    // file.
    ASSERT_TRUE(writeDatecsTestChecklist(f, c, testClock()).ok);
    ASSERT_TRUE(writeDatecsTestChecklist(f, c, testClock()).ok);
    const std::string checklist = test::readFileBytes(core::utf8ToPath(f.checklistFile));
    EXPECT_TRUE(checklist.starts_with(
        "DATECS manual test session checklist\r\nPlan only. This tool opens no port and sends nothing."
        "\r\n\r\nsessionConfig:\r\ninputFolder="));
    EXPECT_TRUE(contains(checklist, "datecsOperatorPassword=****\r\n"));
    EXPECT_FALSE(contains(checklist, "4321"));
    EXPECT_TRUE(contains(checklist, "datecs_raw_20260920.log\r\n\r\nBefore connecting hardware:\r\n"));
    EXPECT_TRUE(
        checklist.ends_with("Blocked for first smoke run:\r\n- 48 Open fiscal receipt\r\n- 49 Sale item\r\n"
                            "- 56 Close fiscal receipt\r\n- 60 Cancel fiscal receipt\r\n"));
}

TEST(RealTestSession, FolderFailuresNameTheFolder) {
    test::TempDir dir;
    // An ordinary file stands where the base folder should be, so no folder can be created below
    // it.
    test::writeFileBytes(dir.path() / "blocker", "x");
    const DatecsTestSessionFolder f =
        createDatecsTestSessionFolder(core::pathToUtf8(dir.path() / "blocker"), testClock());
    const DatecsWriteResult r = writeDatecsTestSessionNotes(f);
    EXPECT_FALSE(r.ok);
    // The photos folder is named, not the logs folder, because the writer stops at the first
    // folder it cannot create.
    EXPECT_EQ(r.errorText, "failed to create photos folder: " + f.photosFolder);
    const DatecsWriteResult c = writeDatecsTestChecklist(f, readyCom(), testClock());
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.errorText, "failed to write checklist file: " + f.checklistFile);
}

}  // namespace
}  // namespace zlv::device::datecs
