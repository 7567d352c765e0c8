/*
 * Checks how the INI settings file is read, written and located. Most tests pass text through
 * loadText, which goes by way of a real file, and then compare the resulting record and the
 * collected messages. Loading starts from defaultAppSettings, so a bad or absent key normally
 * leaves its default, and problems are reported as messages while the load goes on. Saving is
 * checked byte for byte and by reading back. The remaining tests cover text encodings, line ends,
 * files that cannot be opened, and the choice between the program folder and the local data
 * folder.
 */
#include "core/config/app_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/config/config_file.h"
#include "core/util/product_version.h"
#include "core/files/atomic_file.h"
#include "core/util/path.h"
#include "tests/support/test_support.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace zlv::core {
namespace {

namespace fs = std::filesystem;
using zlv::test::readFileBytes;
using zlv::test::TempDir;
using zlv::test::writeFileBytes;

// Every line gets an ending, the last one included, as the written file has it.
std::string crlf(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return out;
}

// The full text a save of the defaults must give, with its order of keys, blank lines and
// sections. The version and the password come from the program's constants, so a change there does
// not break the comparison. There is no outFileMode line: its default is empty, and a save leaves
// the key out then.
std::string defaultFileText() {
    std::vector<std::string> lines = {
        "# Zelvane " + std::string(productVersionText()),
        "",
        "[Bridge]",
        "inputFolder=input",
        "inputMask=*.txt",
        "outputFolder=output",
        "outputExtension=.out",
        "pollIntervalMs=500",
        "stableFileChecks=3",
        "stableFileDelayMs=200",
        "successInputAction=Delete",
        "failureInputAction=MoveToError",
        "errorFolder=error",
        "archiveFolder=archive",
        "logFolder=logs",
        "startPaused=false",
        "createMissingFolders=true",
        "overwriteOutput=false",
        "appendDateTimeToOutput=false",
        "outputDateTimeFormat=yyyyMMdd_HHmmss_fff",
        "",
        "[DATECS]",
        "deviceManufacturer=DATECS",
        "connectionType=COM",
        "comPort=COM3",
        "baudRate=115200",
        "tcpHost=",
        "tcpPort=3999",
        "serialSetupMode=KnownGoodV030",
        "datecsProtocolVariant=V1",
        "datecsFiscalFrameMode=PosCompatible",
        "datecsOperatorNumber=1",
        "datecsOperatorPassword=" + std::string(defaults::kIniDatecsOperatorPassword),
        "datecsTillNumber=1",
        "datecsOutDeviceNumberOverride=",
        "enableCommand350=true",
        "unitMode=Olvetra",
        "defaultUnit=",
        "drawerImpulseMs=150",
        "interCommandDelayMs=0",
        "advertisingEnabled=false",
        "advertisingLineCount=1",
    };
    // All ten advertising lines are written although advertisingLineCount is 1, so texts beyond
    // the count are not lost on a save.
    for (int n = 1; n <= 10; ++n) {
        const std::string k = "advertisingLine" + std::to_string(n);
        lines.push_back(k + "Text=");
        lines.push_back(k + "Alignment=1");
        lines.push_back(k + "Bold=false");
        lines.push_back(k + "Italic=false");
        lines.push_back(k + "High=false");
        lines.push_back(k + "Underline=false");
    }
    for (const char* l : {"advertisingQrEnabled=false",
                          "advertisingQrData=",
                          "advertisingQrSize=5",
                          "advertisingPromoOrder=qr_then_advertising",
                          "printColumns=42",
                          "printColumnsFromDevice=false",
                          "",
                          "[Application]",
                          "uiLanguage=ru",
                          "uiTheme=system",
                          "minimizeToTray=true",
                          "closeToTray=true",
                          "mainWindowPosValid=false",
                          "mainWindowX=0",
                          "mainWindowY=0",
                          "runAtWindowsStartup=true",
                          "startProcessingOnLaunch=true",
                          "startMinimizedToTray=false",
                          "autoProcessingAcknowledged=false",
                          "showErrorNotifications=true",
                          "deviceNotFoundNotifyAfterSeconds=120",
                          "logMode=Normal",
                          "includeInpContentInLogs=false",
                          "autoCompleteOpenReceipt=false",
                          "extendedOutError=false",
                          "includeReceiptDetailsInOut=false"}) {
        lines.push_back(l);
    }
    return crlf(lines);
}

// Loads text written to a file; messages collected.
struct Loaded {
    AppSettings settings;
    std::vector<std::string> messages;
};
// The folder lives only for this call; the result holds the record and the messages, and nothing
// in it needs the file afterwards. The text is written as bytes, so byte order marks and odd line
// ends reach the loader unchanged.
Loaded loadText(const std::string& text) {
    TempDir dir;
    writeFileBytes(dir / "Zelvane.ini", text);
    Loaded l;
    l.settings = loadAppSettings(dir / "Zelvane.ini", l.messages);
    return l;
}

TEST(AppSettingsRecord, SectionedFileDefaults) {
    const AppSettings d = defaultAppSettings();
    EXPECT_EQ(d.connectionType, zlv::core::ConnectionKind::COM);
    EXPECT_EQ(d.comPort, "COM3");
    EXPECT_EQ(d.tcpHost, "");
    EXPECT_EQ(d.datecsOperatorPassword.size(), 1u);
    AppSettings plain;
    EXPECT_EQ(plain.connectionType, zlv::core::ConnectionKind::Disabled);
    // Compares only the AppConfig part, which a plain record must leave at its own defaults.
    EXPECT_EQ(static_cast<const AppConfig&>(plain), AppConfig{});
    // After these four fields are copied the records must be equal, which proves that the file's
    // defaults differ from the plain ones nowhere else.
    plain.connectionType = d.connectionType;
    plain.comPort = d.comPort;
    plain.tcpHost = d.tcpHost;
    plain.datecsOperatorPassword = d.datecsOperatorPassword;
    EXPECT_EQ(plain, d);
}

TEST(AppSettingsFile, DefaultsWriteByteExactAndReadBack) {
    TempDir dir;
    // The folder "sub" does not exist yet, so the save has to create it.
    const fs::path path = dir / "sub" / "Zelvane.ini";
    // Preset so that a successful save is seen to clear an old error text.
    std::string error = "stale";
    ASSERT_TRUE(saveAppSettings(path, defaultAppSettings(), error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(readFileBytes(path), defaultFileText());
    std::vector<std::string> messages;
    // Starts at a wrong value, so the check below shows that the load really sets it.
    SettingsFileStatus status = SettingsFileStatus::Missing;
    EXPECT_EQ(loadAppSettings(path, messages, &status), defaultAppSettings());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(status, SettingsFileStatus::Read);
    // A save goes through a temporary file, and none may be left beside the finished one.
    for (const auto& e : fs::directory_iterator(dir / "sub")) {
        EXPECT_FALSE(isAtomicTemporaryFileName(pathToUtf8(e.path().filename())));
    }
}

// Sets the fields to values mostly away from their defaults, so a key that is not written or not
// read shows up as a difference. Fields that loading ties together must be set consistently here,
// or the comparison fails for a reason that has nothing to do with the file.
TEST(AppSettingsFile, EveryFieldTheFileHoldsRoundTrips) {
    AppSettings s = defaultAppSettings();
    s.inputFolder = "D:\\Касса\\in";
    s.inputMask = "*.inp";
    s.outputFolder = "out dir";
    s.outputExtension = ".res";
    s.pollIntervalMs = 750;
    s.stableFileChecks = 5;
    s.stableFileDelayMs = 50;
    s.successInputAction = SuccessInputAction::Archive;
    s.errorFolder = "err";
    s.archiveFolder = "arch";
    s.logFolder = "C:\\logs";
    // Loading keeps startPaused as the opposite of this field, so the two are set as a pair.
    s.startProcessingOnLaunch = false;
    s.startPaused = true;
    s.createMissingFolders = false;
    s.overwriteOutput = true;
    s.outFileMode = "append";
    s.appendDateTimeToOutput = true;
    s.outputDateTimeFormat = "yyyy-MM-dd";
    s.deviceManufacturer = "Other";
    s.connectionType = zlv::core::ConnectionKind::TCP;
    s.comPort = "COM9";
    s.baudRate = 9600;
    s.tcpHost = "192.168.1.20";
    s.tcpPort = 4000;
    s.serialSetupMode = "Standard";
    s.datecsProtocolVariant = "Simplified";
    s.datecsFiscalFrameMode = "Other";
    s.datecsOperatorNo = 7;
    s.datecsOperatorPassword = "4321";
    s.datecsTillNumber = 3;
    s.datecsOutDeviceNumberOverride = "12345678";
    s.enableCommand350 = false;
    s.unitMode = "Zelvane";
    s.defaultUnit = "kg";
    s.datecsDefaultUnit = "kg";  // one key, both fields
    s.drawerImpulseMs = 65535;
    s.interCommandDelayMs = 1000;
    s.advertisingEnabled = true;
    s.advertisingLineCount = 10;
    // The first and the last line are used to catch an index that is off by one, and the second
    // text holds an equals sign, which must stay in the value.
    s.advertisingTextLines[0] = {"Спасибо!", 0, true, false, true, false};
    s.advertisingTextLines[9] = {"Bye = see you", 2, false, true, false, true};
    s.advertisingQrEnabled = true;
    // The text avoids # and ;, because the reader would cut the value there.
    s.advertisingQrData = "https://example.test/q?a=1&b=2";
    s.advertisingQrSize = 10;
    s.advertisingPromoOrder = PromoOrder::AdvertisingThenQr;
    s.printColumns = 80;
    s.printColumnsFromDevice = true;
    s.uiLanguage = "ro";
    s.uiTheme = UiTheme::Dark;
    s.minimizeToTray = false;
    s.closeToTray = false;
    s.mainWindowPosValid = true;
    s.mainWindowX = -1200;
    s.mainWindowY = 40;
    s.runAtWindowsStartup = false;
    s.startMinimizedToTray = true;
    s.autoProcessingAcknowledged = true;
    s.showErrorNotifications = false;
    s.deviceNotFoundNotifyAfterSeconds = 600;
    s.logMode = LogMode::Full;
    // With logMode Full a missing key would turn this on, so the save has to write the false out.
    s.includeInpContentInLogs = false;
    s.autoCompleteOpenReceipt = true;
    s.extendedOutError = true;
    s.includeReceiptDetailsInOut = true;

    TempDir dir;
    std::string error;
    ASSERT_TRUE(saveAppSettings(dir / "Zelvane.ini", s, error)) << error;
    std::vector<std::string> messages;
    const AppSettings back = loadAppSettings(dir / "Zelvane.ini", messages);
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(back, s);
}

// The file's defaultUnit reaches the sale (the planner and the limit checks
// read the DATECS field) and is checked against the register's unit limit.
TEST(AppSettingsFile, DefaultUnitSetsTheUnitTheSaleCarries) {
    const auto l = loadText("[DATECS]\ndefaultUnit=buc\n");
    EXPECT_EQ(l.settings.defaultUnit, "buc");
    EXPECT_EQ(l.settings.datecsDefaultUnit, "buc");
    // Seven characters against a limit of six. Loading takes the value as it is; validateAppConfig
    // is what reports it.
    const auto tooLong = loadText("[DATECS]\ndefaultUnit=pieces7\n");
    // The message names the key this file spells.
    const std::vector<std::string> problems =
        validateAppConfig(tooLong.settings, register_limits::kSettingsFileReceiptKeys);
    EXPECT_NE(std::find(problems.begin(), problems.end(),
                        "defaultUnit must be at most 6 characters, the longest unit the register takes"),
              problems.end());
}

// The cut comes before trimming, so "C:\in ; the input" ends without the blank. It applies inside
// a word as well and gives no message: the password 12#34 is read as 12. The first key stands
// before any section and is still taken as a Bridge key.
TEST(AppSettingsFile, CommentsCutValuesAtHashAndSemicolon) {
    const auto l = loadText(
        "inputFolder = C:\\in ; the input\n"
        "[DATECS]\n"
        "datecsOperatorPassword=12#34\n"
        "advertisingQrData=a;b\n");
    EXPECT_EQ(l.settings.inputFolder, "C:\\in");
    EXPECT_EQ(l.settings.datecsOperatorPassword, "12");
    EXPECT_EQ(l.settings.advertisingQrData, "a");
    EXPECT_TRUE(l.messages.empty());
}

// Section names must match exactly, so [bridge] and [ Bridge ] open foreign sections whose keys
// are skipped. Keys before any section, and those after the empty [], count as Bridge. Lines
// without an equals sign, without a key or with an unknown key are passed over silently. The first
// equals sign splits the line, the last of two equal keys wins, and a final line without an ending
// is still read.
TEST(AppSettingsFile, SectionsAndLineShapes) {
    const auto l = loadText(
        "\xEF\xBB\xBFinputMask=*.a\r\n"
        "[]\r\n"
        "outputFolder=o2\r\n"
        "[bridge]\r\n"
        "errorFolder=ignored\r\n"
        "[ Bridge ]\r\n"
        "logFolder=ignored\r\n"
        "[Bridge]\r\n"
        "just letters\r\n"
        "=value\r\n"
        "unknownKey=1\r\n"
        "archiveFolder = a = b \r\n"
        "inputFolder=first\r\n"
        "inputFolder=second");
    EXPECT_EQ(l.settings.inputMask, "*.a");
    EXPECT_EQ(l.settings.outputFolder, "o2");
    EXPECT_EQ(l.settings.errorFolder, "error");
    EXPECT_EQ(l.settings.logFolder, "logs");
    EXPECT_EQ(l.settings.archiveFolder, "a = b");
    EXPECT_EQ(l.settings.inputFolder, "second");
    EXPECT_TRUE(l.messages.empty());
}

// Each case loads a file with a single key. Some bad values are reported and others dropped in
// silence, and the table records which key does what; minimizeToTray and closeToTray, for
// instance, differ.
TEST(AppSettingsFile, BadValuesGiveOneMessageEach) {
    struct Case {
        const char* section;
        const char* line;
        const char* message;  // "" = none
    };
    // The silent rows also show that their keys count as known settings, even
    // advertisingLine11Text: otherwise the file would bring the message that it holds no known
    // setting. Number rows cover the edges, such as 0 and 65536 for the port and a number too
    // large for 32 bits. Words such as ARCHIVE and Dark fail because these values are
    // case-sensitive.
    const Case cases[] = {
        {"Bridge", "pollIntervalMs=abc", "invalid config value for Bridge.pollIntervalMs"},
        {"Bridge", "stableFileChecks=", "invalid config value for Bridge.stableFileChecks"},
        {"Bridge", "successInputAction=ARCHIVE", "invalid successInputAction: ARCHIVE"},
        {"Bridge", "failureInputAction=Delete", "invalid failureInputAction: Delete"},
        {"Bridge", "startPaused=maybe", "invalid boolean value"},
        {"Bridge", "appendDateTimeToOutput=2", "invalid boolean value"},
        {"Bridge", "createMissingFolders=maybe", ""},
        {"Bridge", "overwriteOutput=maybe", ""},
        {"Bridge", "outFileMode=sometimes", ""},
        {"DATECS", "tcpPort=0", "invalid tcpPort: 0"},
        {"DATECS", "tcpPort=65536", "invalid tcpPort: 65536"},
        {"DATECS", "tcpPort=port", "invalid tcpPort: port"},
        {"DATECS", "baudRate=fast", "invalid config value for DATECS.baudRate"},
        {"DATECS", "datecsOperatorNo=99999999999", "invalid config value for DATECS.datecsOperatorNo"},
        {"DATECS", "drawerImpulseMs=-1", "invalid drawerImpulseMs: -1"},
        {"DATECS", "interCommandDelayMs=1001", "invalid interCommandDelayMs: 1001"},
        {"DATECS", "advertisingLineCount=11", "invalid advertisingLineCount: 11"},
        {"DATECS", "advertisingQrSize=2", "invalid advertisingQrSize: 2"},
        {"DATECS", "advertisingPromoOrder=random", "invalid advertisingPromoOrder: random"},
        {"DATECS", "enableCommand350=on", "invalid boolean value"},
        {"DATECS", "advertisingLine2Alignment=left", "invalid advertising line key: advertisingLine2Alignment"},
        {"DATECS", "advertisingLine11Text=x", ""},
        {"DATECS", "advertisingLine0Text=x", ""},
        {"DATECS", "advertisingLineText=x", ""},
        {"DATECS", "advertisingLine1Bold=maybe", ""},
        {"Application", "uiTheme=Dark", "invalid uiTheme: Dark"},
        {"Application", "minimizeToTray=maybe", ""},
        {"Application", "closeToTray=maybe", "invalid boolean value"},
        {"Application", "mainWindowX=left", "invalid mainWindowX: left"},
        {"Application", "deviceNotFoundNotifyAfterSeconds=soon", "invalid deviceNotFoundNotifyAfterSeconds: soon"},
        {"Application", "logMode=verbose", "invalid logMode: verbose"},
        {"Application", "showStatisticsFlyout=whatever", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string text = "[";
        text.append(c.section).append("]\n").append(c.line).append("\n");
        const auto l = loadText(text);
        if (std::string(c.message).empty()) {
            EXPECT_TRUE(l.messages.empty()) << l.messages.front();
        } else {
            // Stops here on a wrong count, since the next line reads the first message.
            ASSERT_EQ(l.messages.size(), 1u);
            EXPECT_EQ(l.messages[0], c.message);
        }
        // The field keeps its default unless the key's rule resets it.
        AppSettings expected = defaultAppSettings();
        expected.advertisingTextLines.resize(10);
        EXPECT_EQ(l.settings, expected);
    }
}

// Covers values that are accepted after a change. Numbers are read from their leading digits, with
// blanks and a plus sign allowed, so "80abc" gives 80 and "2x" gives 2. Of all these adjustments
// only the column count is reported.
TEST(AppSettingsFile, ValueConversionsAndAdjustments) {
    const auto l = loadText(
        "[DATECS]\n"
        "tcpPort=80abc\n"
        "drawerImpulseMs= +20\n"
        "printColumnsFromDevice=true\n"
        "printColumns=100\n"
        "advertisingLine3Text=Hello\n"
        "advertisingLine3Alignment=2x\n"
        "advertisingLine3Bold=YES\n"
        "advertisingLine3Unknown=1\n"
        "[Bridge]\n"
        "outputExtension=txt\n"
        "outFileMode=DO_NOT_PRODUCE\n"
        "[Application]\n"
        "deviceNotFoundNotifyAfterSeconds=10\n"
        "logMode=FULL\n"
        "uiTheme=followWindows\n");
    EXPECT_EQ(l.settings.tcpPort, 80);
    EXPECT_EQ(l.settings.drawerImpulseMs, 20);
    // 100 columns are out of range. That resets the count to 42 and also switches off
    // printColumnsFromDevice, which the line before had turned on.
    EXPECT_EQ(l.settings.printColumns, 42);
    EXPECT_FALSE(l.settings.printColumnsFromDevice);
    ASSERT_EQ(l.settings.advertisingTextLines.size(), 10u);
    EXPECT_EQ(l.settings.advertisingTextLines[2], (AdvertisingLine{"Hello", 2, true, false, false, false}));
    // A missing dot is put in front of the extension.
    EXPECT_EQ(l.settings.outputExtension, ".txt");
    // The long spelling is stored as its short name, the one outFileModeName gives.
    EXPECT_EQ(l.settings.outFileMode, "none");
    // 10 seconds are raised to the minimum of 30 without a message.
    EXPECT_EQ(l.settings.deviceNotFoundNotifyAfterSeconds, 30);
    EXPECT_EQ(l.settings.logMode, LogMode::Full);
    EXPECT_TRUE(l.settings.includeInpContentInLogs);  // Full, and the key is not set
    EXPECT_EQ(l.settings.uiTheme, UiTheme::System);
    ASSERT_EQ(l.messages.size(), 1u);
    EXPECT_EQ(l.messages[0], "invalid printColumns: 100");
}

// Two keys describe the same choice. startPaused alone decides when it is the only one; once
// startProcessingOnLaunch is present it wins, and startPaused is set to its opposite. With
// startPaused=true and startProcessingOnLaunch=true the result is therefore a start, with
// startPaused false.
TEST(AppSettingsFile, StartUpMarks) {
    struct Case {
        const char* text;
        bool startProcessing;
        bool runAtStartup;
    };
    const Case cases[] = {
        {"", true, true},
        {"startPaused=true\n", false, true},
        {"startPaused=true\n[Application]\nstartProcessingOnLaunch=true\n", true, true},
        {"startPaused=false\n[Application]\nstartProcessingOnLaunch=false\n", false, true},
        {"startPaused=bad\n", true, true},
        {"[Application]\nrunAtWindowsStartup=false\n", true, false},
        {"[Application]\nrunAtWindowsStartup=bad\n", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto l = loadText(c.text);
        EXPECT_EQ(l.settings.startProcessingOnLaunch, c.startProcessing);
        EXPECT_EQ(l.settings.startPaused, !c.startProcessing);
        EXPECT_EQ(l.settings.runAtWindowsStartup, c.runAtStartup);
    }
    // Full switches the content on only while the key is absent; an explicit false is kept.
    const auto fullButOff = loadText("[Application]\nlogMode=Full\nincludeInpContentInLogs=false\n");
    EXPECT_FALSE(fullButOff.settings.includeInpContentInLogs);
}

TEST(AppSettingsFile, TextEncodings) {
    // The literal is split because a, b and c are hex digits and would otherwise be drawn into the
    // \xBF escape.
    EXPECT_EQ(iniTextToUtf8("\xEF\xBB\xBF"
                            "abc"),
              "abc");
    // Well-formed UTF-8 passes through unchanged and is not converted a second time.
    EXPECT_EQ(iniTextToUtf8("\xD0\x9A\xD0\xB0"), "\xD0\x9A\xD0\xB0");
    // Not well-formed: cut short, stray continuation, F8.
    for (const std::string& bad : {std::string("a\xD0"), std::string("\x80"), std::string("\xF8\x80\x80\x80\x80")}) {
        EXPECT_NE(iniTextToUtf8(bad), bad) << "read in the ANSI code page";
    }
    EXPECT_EQ(trimIniText("\t\v\f value \r\n"), "value");
#ifndef _WIN32
    // A file saved in the ANSI code page of the shops (Windows-1251) gives its
    // values as UTF-8 letters, not replacement characters.
    EXPECT_EQ(iniTextToUtf8("inputFolder=C:\\\xCA\xE0\xF1\xF1\xE0"),
              "inputFolder=C:\\\xD0\x9A\xD0\xB0\xD1\x81\xD1\x81\xD0\xB0");
    // The same conversion must take place inside the parser, before lines are split into keys and
    // values.
    std::vector<std::string> messages;
    const AppSettings s = parseAppSettingsText("[Bridge]\ninputFolder=C:\\\xCA\xE0\xF1\xF1\xE0\n", messages);
    EXPECT_EQ(s.inputFolder, "C:\\\xD0\x9A\xD0\xB0\xD1\x81\xD1\x81\xD0\xB0");
#endif
}

TEST(AppSettingsFile, MissingAndUnreadableFilesAreToldApart) {
    TempDir dir;
    // The loader adds to the caller's list and does not clear it, so the new message is the
    // second.
    std::vector<std::string> messages{"earlier"};
    SettingsFileStatus status = SettingsFileStatus::Read;
    EXPECT_EQ(loadAppSettings(dir / "none.ini", messages, &status), defaultAppSettings());
    EXPECT_EQ(status, SettingsFileStatus::Missing);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], "config file not found: " + pathToUtf8(dir / "none.ini"));

    // Something is there but cannot be read as a file: the caller must not
    // write defaults over it.
    fs::create_directory(dir / "locked.ini");
    // A folder under the file's name exists but cannot be read as a file, which works on every
    // platform.
    messages.clear();
    loadAppSettings(dir / "locked.ini", messages, &status);
    EXPECT_EQ(status, SettingsFileStatus::Unreadable);
    ASSERT_EQ(messages.size(), 1u);
    // The message is the same as for a missing file, so a caller has to use the status to tell the
    // two apart.
    EXPECT_EQ(messages[0], "config file not found: " + pathToUtf8(dir / "locked.ini"));
}

#ifdef _WIN32
TEST(AppSettingsFile, FileLockedByAnotherProgramIsUnreadableNotMissing) {
    // The case that matters: the settings file is there but held open without
    // sharing for a moment; its content must not be taken for defaults.
    TempDir dir;
    const fs::path path = dir / "Zelvane.ini";
    writeFileBytes(path, "[Bridge]\r\ninputFolder=real\r\n");
    // A share mode of 0 makes every other attempt to open the file fail until the handle is
    // closed.
    HANDLE lock = ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    std::vector<std::string> messages;
    SettingsFileStatus status = SettingsFileStatus::Read;
    // The record holds defaults here as well, so it must not be saved on the strength of its
    // content alone.
    EXPECT_EQ(loadAppSettings(path, messages, &status), defaultAppSettings());
    ::CloseHandle(lock);
    EXPECT_EQ(status, SettingsFileStatus::Unreadable);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "config file not found: " + pathToUtf8(path));
    // This read works only because the lock was released above. It shows that the failed load
    // wrote nothing to the file.
    EXPECT_EQ(readFileBytes(path), "[Bridge]\r\ninputFolder=real\r\n");
}
#endif

TEST(AppSettingsFile, SaveFailureKeepsOldFile) {
    TempDir dir;
    // A file in the place of the parent folder makes creating that folder impossible, whatever
    // rights the test runs with.
    writeFileBytes(dir / "blocker", "a file where the folder should be");
    std::string error;
    EXPECT_FALSE(saveAppSettings(dir / "blocker" / "Zelvane.ini", defaultAppSettings(), error));
    EXPECT_EQ(error, "failed to open config for writing: " + pathToUtf8(dir / "blocker" / "Zelvane.ini"));

    // A save over an existing file replaces it whole.
    const fs::path path = dir / "Zelvane.ini";
    // The old text lacks almost every key, so a value left from it would show that the file was
    // changed in part only.
    writeFileBytes(path, "[Bridge]\ninputFolder=old\n");
    AppSettings s = defaultAppSettings();
    s.inputFolder = "new";
    ASSERT_TRUE(saveAppSettings(path, s, error)) << error;
    std::vector<std::string> messages;
    EXPECT_EQ(loadAppSettings(path, messages).inputFolder, "new");
}

// The choice depends on whether the program folder can take the file. If not, the path moves below
// the local data folder.
TEST(AppSettingsLocation, ProgramFolderOrLocalAppData) {
    TempDir dir;
    const fs::path programFolder = dir / "program";
    fs::create_directory(programFolder);
    const fs::path candidate = programFolder / "Zelvane.ini";
    const fs::path local = dir / "local";

    // A folder that can be written to is enough; the file itself need not exist yet.
    EXPECT_EQ(chooseIniLocationFrom(candidate, local), candidate);
    EXPECT_FALSE(fs::exists(candidate));  // the probe left nothing behind

    writeFileBytes(candidate, "");
    EXPECT_EQ(chooseIniLocationFrom(candidate, local), candidate);

    const fs::path missingFolder = dir / "gone" / "Zelvane.ini";
    // The program folder is gone, so nothing could be saved there and the local path is chosen. An
    // empty candidate is treated alike.
    EXPECT_EQ(chooseIniLocationFrom(missingFolder, local), local / "Morvalent" / "Zelvane" / "Zelvane.ini");
    EXPECT_EQ(chooseIniLocationFrom(fs::path(), local), local / "Morvalent" / "Zelvane" / "Zelvane.ini");
    // With no local folder to turn to, the candidate comes back even though its folder is missing.
    EXPECT_EQ(chooseIniLocationFrom(missingFolder, fs::path()), missingFolder);
    // The local folders are only named in the result; saveAppSettings creates missing parents when
    // it writes.
    EXPECT_FALSE(fs::exists(local));  // nothing is created here

#ifndef _WIN32
    // Removed so that the folder's permissions matter and not those of an existing file.
    fs::remove(candidate);
    fs::permissions(programFolder, fs::perms::owner_read | fs::perms::owner_exec);
    const bool writable = [&] {
        std::error_code ec;
        fs::create_directory(programFolder / "probe", ec);
        fs::remove(programFolder / "probe", ec);
        return !ec;
    }();
    if (!writable) {  // root ignores folder permissions
        EXPECT_EQ(chooseIniLocationFrom(candidate, local), local / "Morvalent" / "Zelvane" / "Zelvane.ini");
    }
    // Entries can be deleted from a folder only with write permission on it, so it is given back
    // before the temporary folder is cleaned up.
    fs::permissions(programFolder, fs::perms::owner_all);
#endif
}

}  // namespace
}  // namespace zlv::core

namespace zlv::core {
namespace {

// The tab stands inside the value, where trimming cannot remove it. Comparing whole lists also
// demands that this is the only message.
TEST(AppSettingsFile, PasswordWithAControlCharacterIsRefusedByName) {
    std::vector<std::string> messages;
    parseAppSettingsText("[DATECS]\ndatecsOperatorPassword=Qx71\tZq93\n", messages);
    EXPECT_EQ(messages, std::vector<std::string>{std::string(kOperatorPasswordControlMessage)});
}

}  // namespace
}  // namespace zlv::core

namespace zlv::core {
namespace {

// CR LF, LF and CR alone end lines alike: a file saved with old Mac line
// ends keeps every key instead of running on the defaults.
TEST(AppSettingsFile, EveryLineEndReadsTheSame) {
    // Two sections and a number are used, so a missed line end would show as a wrong section, a
    // joined value or a lost key.
    const std::string lines[] = {"[Bridge]", "inputFolder=C:\\shop\\in", "[DATECS]", "comPort=COM7", "tcpPort=4000"};
    // The last form has a CR too many, as a doubled conversion leaves behind; it must at most
    // count as an empty line.
    for (const std::string& end : {std::string("\r\n"), std::string("\n"), std::string("\r"), std::string("\r\r\n")}) {
        std::string text;
        for (const std::string& line : lines) text += line + end;
        // Removes one character. After CR LF that leaves a CR behind the port, which must still
        // read as 4000.
        text.pop_back();  // no end after the last line
        // PrintToString writes the line end as escapes, so a failure names it in readable form.
        SCOPED_TRACE(testing::PrintToString(end));
        const auto l = loadText(text);
        EXPECT_TRUE(l.messages.empty()) << l.messages.front();
        EXPECT_EQ(l.settings.inputFolder, "C:\\shop\\in");
        EXPECT_EQ(l.settings.comPort, "COM7");
        EXPECT_EQ(l.settings.tcpPort, 4000);
    }
}

// A file that names no setting is an error, not a run on the defaults.
TEST(AppSettingsFile, AFileWithoutAnyKnownSettingIsAnError) {
    // The texts fail in different ways: nothing at all, a comment only, an unknown key in a known
    // section, a known key in a foreign section, and bytes that are no settings text.
    for (const std::string& text :
         {std::string(), std::string("# only a comment\r\n"), std::string("[Bridge]\r\nfolderIn=C:\\in\r\n"),
          std::string("[Other]\r\ninputFolder=C:\\in\r\n"), std::string("\x7f\x45\x4c\x46")}) {
        const auto l = loadText(text);
        ASSERT_EQ(l.messages.size(), 1u) << text;
        // rfind with position 0 tests only the beginning, because the rest of the message is not
        // fixed here.
        EXPECT_EQ(l.messages[0].rfind("settings file holds no known setting: ", 0), 0u) << l.messages[0];
    }
    // A single known key in its right section is enough to avoid the error.
    EXPECT_TRUE(loadText("[DATECS]\r\ncomPort=COM4\r\n").messages.empty());
}

}  // namespace
}  // namespace zlv::core
