/*
 * Checks how the config text is read, validated, written and shown with the password masked. Most
 * tests write text to a file in a temporary folder, load it, and compare both the resulting config
 * and the complete list of messages, so an extra warning fails as surely as a missing one. A
 * static table of one-line files drives the per-key test and also serves as the list against which
 * the serializer's keys are checked. Serialized text is the common yardstick: single values are
 * read back from it, and the masked view is compared with it. Adding a key therefore means
 * updating the table, the key and line counts, and the round-trip test.
 */
#include "core/config/config_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "core/util/path.h"
#include "core/util/text.h"
#include "tests/support/test_support.h"

namespace zlv::core {
namespace {

namespace fs = std::filesystem;
using Messages = std::vector<std::string>;

// Loads text the way the program would, through a file on disk, so byte handling and line
// splitting are included. The loader replaces the contents of messages instead of adding to them,
// which is why tests may pass the same vector to several calls without clearing it.
AppConfig loadText(const std::string& text, Messages& messages) {
    test::TempDir dir;
    const fs::path file = dir / "zelvane.cfg";
    // The text is written as raw bytes, so the CR, tab and byte order mark in the test strings
    // reach the loader unchanged.
    test::writeFileBytes(file, text);
    return loadAppConfigFile(file, messages);
}

// The value written for key, or "<absent>".
std::string serializedValue(const AppConfig& c, const std::string& key) {
    std::istringstream in(serializeAppConfig(c));
    std::string line;
    while (std::getline(in, line)) {
        // The match is anchored at the line start and includes the "=", so neither a longer key
        // nor a value containing the key's name can be taken for it. A key written with no value
        // returns "", which stays distinct from "<absent>".
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return "<absent>";
}

// One row is one complete config file of a single line. checkKey may differ from the key in line,
// because aliases store their value under another key. For a rejected line, expected is the
// default, since each row is loaded into a fresh config. message includes its "error: " or
// "warning: " prefix.
struct KeyCase {
    std::string line;      // the file's one line
    std::string checkKey;  // the serialized key whose value is checked
    std::string expected;  // its value after reading
    std::string message;   // the one message expected, or empty for none
};

// Every key of the file with good, bad and boundary values.
const std::vector<KeyCase>& keyCases() {
    // Numeric rows sit on both sides of each limit: tcpPort takes 1 and 65535 but refuses 0 and
    // 65536. The baudRate 4294977896 is 2^32 + 10600, so a parser that wrapped to 32 bits would
    // see a plausible 10600 and accept it; the row demands an error and the default 115200.
    // "yyyy=MM" shows that a line is split at its first "=" only. Rows with an unknown key check
    // inputFolder merely to show that the config stayed at its defaults.
    static const std::vector<KeyCase> cases = {
        {"inputFolder = C:\\Olvetra\\in box ", "inputFolder", "C:\\Olvetra\\in box", ""},
        {"outputFolder=out", "outputFolder", "out", ""},
        {"logFolder=jurnal", "logFolder", "jurnal", ""},
        {"inputExtension=.txt", "inputExtension", ".txt", ""},
        {"outputExtension=.res", "outputExtension", ".res", ""},
        {"appendDateTimeToOutput=YES", "appendDateTimeToOutput", "true", ""},
        {"appendDateTimeToOutput=maybe", "appendDateTimeToOutput", "false",
         "error: invalid appendDateTimeToOutput value: maybe"},
        {"outputDateTimeFormat=yyyy=MM", "outputDateTimeFormat", "yyyy=MM", ""},
        {"processingMode=RealDeviceDisabled", "processingMode", "RealDeviceDisabled", ""},
        {"processingMode=dryrun", "processingMode", "DryRun", "error: invalid processingMode value: dryrun"},
        {"createMissingFolders=0", "createMissingFolders", "false", ""},
        {"createMissingFolders=off", "createMissingFolders", "true", "error: invalid createMissingFolders value: off"},
        {"overwriteOutput=1", "overwriteOutput", "true", ""},
        {"overwriteOutput=2", "overwriteOutput", "false", "error: invalid overwriteOutput value: 2"},
        {"outFileMode=DoNotProduce", "outFileMode", "none", ""},
        {"outFileMode=APPEND", "outFileMode", "append", ""},
        {"outFileMode=replace", "outFileMode", "replace", ""},
        {"outFileMode=", "outFileMode", "<absent>", "error: invalid outFileMode value: "},
        {"outFileMode=keep", "outFileMode", "<absent>", "error: invalid outFileMode value: keep"},
        {"moveProcessedInput=True", "moveProcessedInput", "true", ""},
        {"moveProcessedInput=y", "moveProcessedInput", "false", "error: invalid moveProcessedInput value: y"},
        {"archiveFolder=arh", "archiveFolder", "arh", ""},
        {"errorFolder=err", "errorFolder", "err", ""},
        {"deviceManufacturer=Tremol", "deviceManufacturer", "Tremol", ""},
        {"deviceModel=DP-150", "deviceModel", "DP-150", ""},
        {"deviceProfile=shop2", "deviceProfile", "shop2", ""},
        {"connectionType=TCP", "connectionType", "TCP", ""},
        {"comPort=COM7", "comPort", "COM7", ""},
        {"tcpHost=192.168.0.50", "tcpHost", "192.168.0.50", ""},
        {"tcpPort=+80", "tcpPort", "80", ""},
        {"tcpPort=1", "tcpPort", "1", ""},
        {"tcpPort=65535", "tcpPort", "65535", ""},
        {"tcpPort=0", "tcpPort", "3999", "error: invalid tcpPort value: 0"},
        {"tcpPort=65536", "tcpPort", "3999", "error: invalid tcpPort value: 65536"},
        {"tcpPort=12ab", "tcpPort", "3999", "error: invalid tcpPort value: 12ab"},
        {"tcpPort=-80", "tcpPort", "3999", "error: invalid tcpPort value: -80"},
        {"baudRate=9600", "baudRate", "9600", ""},
        {"baudRate=2147483647", "baudRate", "2147483647", ""},
        {"baudRate=2147483648", "baudRate", "115200", "error: invalid baudRate value: 2147483648"},
        {"baudRate=4294977896", "baudRate", "115200", "error: invalid baudRate value: 4294977896"},
        {"baudRate=0", "baudRate", "115200", "error: invalid baudRate value: 0"},
        {"baudRate=", "baudRate", "115200", "error: invalid baudRate value: "},
        {"datecsProtocolVariant=ExperimentalSimplified", "datecsProtocolVariant", "ExperimentalSimplified", ""},
        {"datecsFiscalFrameMode=  PosCompatible ", "datecsFiscalFrameMode", "PosCompatible", ""},
        {"datecsOutDeviceNumberOverride= 12345678 ", "datecsOutDeviceNumberOverride", "12345678", ""},
        {"outputFormat=Diagnostic", "outputFormat", "Diagnostic", ""},
        {"outputFormat=diagnostic", "outputFormat", "OlvetraLike", "error: invalid outputFormat value: diagnostic"},
        {"diagnosticOutputFormat=true", "outputFormat", "Diagnostic", ""},
        {"diagnosticOutputFormat=false", "outputFormat", "OlvetraLike", ""},
        {"diagnosticOutputFormat=nope", "outputFormat", "OlvetraLike",
         "error: invalid diagnosticOutputFormat value: nope"},
        {"outDeviceNumber=DT123456", "outDeviceNumber", "DT123456", ""},
        {"outDeviceIndex=2", "outDeviceIndex", "2", ""},
        {"outDeviceIndex=0", "outDeviceIndex", "1", "error: invalid outDeviceIndex value: 0"},
        {"datecsOperatorNo=3", "datecsOperatorNo", "3", ""},
        {"datecsOperatorNo=-3", "datecsOperatorNo", "1", "error: invalid datecsOperatorNo value: -3"},
        {"datecsOperatorNumber=4", "datecsOperatorNo", "4", ""},
        {"datecsOperatorNumber=x", "datecsOperatorNo", "1", "error: invalid datecsOperatorNo value: x"},
        {"datecsOperatorPassword=0000", "datecsOperatorPassword", "0000", ""},
        {"datecsOperatorPassword=", "datecsOperatorPassword", "", ""},
        {"datecsTillNumber=2", "datecsTillNumber", "2", ""},
        {"datecsTillNumber=0", "datecsTillNumber", "1", "error: invalid datecsTillNumber value: 0"},
        {"enableCommand350=no", "enableCommand350", "false", ""},
        {"enableCommand350=nein", "enableCommand350", "true", "error: invalid enableCommand350 value: nein"},
        {"interCommandDelayMs=0", "interCommandDelayMs", "0", ""},
        {"interCommandDelayMs=1000", "interCommandDelayMs", "1000", ""},
        {"interCommandDelayMs=1001", "interCommandDelayMs", "0", "error: invalid interCommandDelayMs value: 1001"},
        {"interCommandDelayMs=-1", "interCommandDelayMs", "0", "error: invalid interCommandDelayMs value: -1"},
        {"drawerImpulseMs=0", "drawerImpulseMs", "0", ""},
        {"drawerImpulseMs=65535", "drawerImpulseMs", "65535", ""},
        {"drawerImpulseMs=65536", "drawerImpulseMs", "150", "error: invalid drawerImpulseMs value: 65536"},
        {"logMode=whatever", "logMode", "whatever", ""},
        {"datecsDefaultDepartment=0", "datecsDefaultDepartment", "0", ""},
        {"datecsDefaultDepartment=5", "datecsDefaultDepartment", "5", ""},
        {"datecsDefaultDepartment=-1", "datecsDefaultDepartment", "0",
         "error: invalid datecsDefaultDepartment value: -1"},
        {"datecsDefaultUnit=kg", "defaultUnit", "kg", ""},
        {"defaultUnit=buc", "datecsDefaultUnit", "buc", ""},
        {"unitMode=Zelvane", "unitMode", "Zelvane", ""},
        {"unitMode=zelvane", "unitMode", "Olvetra", "error: invalid unitMode value: zelvane"},
        {"unitMarker=#u#", "unitMarker", "#u#", ""},
        {"unitMaxLength=1", "unitMaxLength", "1", ""},
        {"unitMaxLength=0", "unitMaxLength", "6", "error: invalid unitMaxLength value: 0"},
        {"serialSetupMode=KnownGoodV030", "serialSetupMode", "KnownGoodV030", ""},
        {"serialSetupMode=", "serialSetupMode", "KnownGoodV030", ""},
        {"serialSetupMode=RawDtrRts", "serialSetupMode", "KnownGoodV030",
         "warning: serialSetupMode=RawDtrRts is deprecated; using KnownGoodV030 (only active DATECS COM transport)."},
        {"serialSetupMode=Fast", "serialSetupMode", "KnownGoodV030",
         "warning: invalid serialSetupMode value: Fast; using KnownGoodV030"},
        {"InputFolder=x", "inputFolder", "input", "warning: unknown config key: InputFolder"},
        {"advertisingEnabled=true", "inputFolder", "input", "warning: unknown config key: advertisingEnabled"},
    };
    // Being static, the table is built once and the returned reference stays valid for both tests
    // that walk it.
    return cases;
}

TEST(ConfigFile, EveryKeyWithGoodBadAndBoundaryValues) {
    for (const KeyCase& c : keyCases()) {
        // A fresh vector and a fresh load per row keep one row's outcome from hiding another's.
        Messages messages;
        const AppConfig config = loadText(c.line + "\n", messages);
        EXPECT_EQ(serializedValue(config, c.checkKey), c.expected) << c.line;
        // An empty message means that no messages at all are allowed, so the row becomes an empty
        // vector and not a vector holding one empty string.
        const Messages expected = c.message.empty() ? Messages{} : Messages{c.message};
        EXPECT_EQ(messages, expected) << c.line;
    }
}

// Guards the table in two ways: a newly serialized key without a row fails the covered check, and
// a key dropped from the serializer fails the count.
TEST(ConfigFile, TheKeyTableCoversEverySerializedKey) {
    AppConfig c;
    // The serializer leaves outFileMode out by default, so it has to be set for its line to
    // appear. That makes 42 keys here against the 41 lines of the defaults.
    c.outFileMode = "none";
    std::istringstream in(serializeAppConfig(c));
    std::string line;
    int keys = 0;
    while (std::getline(in, line)) {
        const std::string key = line.substr(0, line.find('='));
        ++keys;
        bool covered = false;
        for (const KeyCase& k : keyCases()) {
            // The key is trimmed because a row may have spaces around its "=": "inputFolder =
            // C:..." yields "inputFolder " before trimming.
            covered = covered || trimAsciiWhitespace(k.line.substr(0, k.line.find('='))) == key;
        }
        EXPECT_TRUE(covered) << key;
    }
    EXPECT_EQ(keys, 42);
}

TEST(ConfigFile, CommentsBlanksAndLineShapes) {
    Messages messages;
    // None of these lines carries a setting: a comment ending in CR LF, an empty CR LF line, a
    // line of blanks, and a comment behind spaces. A stray CR must not turn an empty line into a
    // malformed one.
    AppConfig c = loadText("# comment\r\n\r\n   \t\n  # indented comment\n", messages);
    EXPECT_EQ(c, defaultAppConfig());
    EXPECT_TRUE(messages.empty());

    // An empty key, a line without "=" and a bad value each produce one message, in file order,
    // and reading goes on after each of them. Spaces around the key and value and the trailing CR
    // are stripped, so "  tcpPort = 4000 \r" gives 4000.
    c = loadText("=value\njustletters\n  tcpPort = 4000 \r\ncomPort=COM2\ncomPort=COM3\ntcpPort=bad\n", messages);
    EXPECT_EQ(messages,
              (Messages{"warning: skipping config line with empty key",
                        "warning: skipping malformed config line: justletters", "error: invalid tcpPort value: bad"}));
    EXPECT_EQ(c.tcpPort, 4000);    // a bad later value keeps the earlier good one
    EXPECT_EQ(c.comPort, "COM3");  // the last good occurrence wins
}

TEST(ConfigFile, ByteOrderMarkIsNotSkipped) {
    Messages messages;
    // The three mark bytes become part of the first key, so that setting is not applied and the
    // line is reported as an unknown key.
    loadText("\xEF\xBB\xBFinputFolder=x\n", messages);
    EXPECT_EQ(messages, Messages{"warning: unknown config key: \xEF\xBB\xBFinputFolder"});
    // A mark alone on its line does not count as blank, so the line is reported as malformed.
    loadText("\xEF\xBB\xBF\n", messages);
    EXPECT_EQ(messages, Messages{"warning: skipping malformed config line: \xEF\xBB\xBF"});
}

TEST(ConfigFile, OutputFormatWinsOverItsLegacyAliasInEitherOrder) {
    Messages messages;
    // Here the alias comes first and sets Diagnostic, then outputFormat overrides it silently.
    AppConfig c = loadText("diagnosticOutputFormat=true\noutputFormat=OlvetraLike\n", messages);
    EXPECT_EQ(c.outputFormat, OutputFormat::OlvetraLike);
    EXPECT_TRUE(messages.empty());
    // With the order reversed the alias must not undo the explicit value, and the user is told
    // that it was ignored.
    c = loadText("outputFormat=OlvetraLike\ndiagnosticOutputFormat=true\n", messages);
    EXPECT_EQ(c.outputFormat, OutputFormat::OlvetraLike);
    EXPECT_EQ(messages, Messages{"warning: diagnosticOutputFormat=true ignored because outputFormat was already set"});
    // A bad outputFormat marks nothing, so the alias still applies.
    c = loadText("outputFormat=Short\ndiagnosticOutputFormat=1\n", messages);
    EXPECT_EQ(c.outputFormat, OutputFormat::Diagnostic);
    EXPECT_EQ(messages, Messages{"error: invalid outputFormat value: Short"});
}

TEST(ConfigFile, MissingOrUnreadableFile) {
    test::TempDir dir;
    // The old entry must be gone after the load, which pins down that the loader starts its
    // message list afresh even when it fails early.
    Messages messages{"stale"};
    const fs::path missing = dir / "none.cfg";
    // A missing file still yields a usable default config; the failure shows only in messages, so
    // callers have to look there.
    AppConfig c = loadAppConfigFile(missing, messages);
    EXPECT_EQ(c, defaultAppConfig());
    EXPECT_EQ(messages, Messages{"error: config file not found: " + pathToUtf8(missing)});

    // A folder where the file should be cannot be opened as one, in every
    // build.
    c = loadAppConfigFile(dir.path(), messages);
    EXPECT_EQ(c, defaultAppConfig());
    EXPECT_EQ(messages, Messages{"error: failed to open config file: " + pathToUtf8(dir.path())});
}

TEST(ConfigFile, NonAsciiFolderAndFileNames) {
    // Касса\настройки.cfg
    test::TempDir dir;
    // The names are spelled as UTF-8 bytes and converted explicitly, so the test does not depend
    // on the encoding of the source file or on the system's narrow code page.
    const fs::path folder = dir / utf8ToPath("\xD0\x9A\xD0\xB0\xD1\x81\xD1\x81\xD0\xB0");
    // The folder must exist first, because writing the default file fails when its parent folder
    // is missing, as the DefaultFile test checks.
    fs::create_directory(folder);
    const fs::path file =
        folder / utf8ToPath("\xD0\xBD\xD0\xB0\xD1\x81\xD1\x82\xD1\x80\xD0\xBE\xD0\xB9\xD0\xBA\xD0\xB8.cfg");
    // ASSERT stops the test here, since loading a file that was never written would only add
    // misleading failures.
    ASSERT_TRUE(writeDefaultAppConfigFile(file));
    ASSERT_TRUE(fs::exists(file));
    Messages messages;
    EXPECT_EQ(loadAppConfigFile(file, messages), defaultAppConfig());
    EXPECT_TRUE(messages.empty());
}

TEST(ConfigFile, ParseConfigBool) {
    for (const char* t : {"true", " TRUE ", "1", "Yes"}) {
        // The value starts as the opposite of what is expected, so the check fails if the parser
        // returns success without storing anything. The stale error text likewise shows that
        // success clears it.
        bool v = false;
        std::string error = "stale";
        EXPECT_TRUE(parseConfigBool(t, v, error)) << t;
        EXPECT_TRUE(v);
        EXPECT_EQ(error, "");
    }
    for (const char* t : {"false", "0", "NO", "\tFalse"}) {
        bool v = true;
        std::string error;
        EXPECT_TRUE(parseConfigBool(t, v, error)) << t;
        EXPECT_FALSE(v);
    }
    bool v = true;
    std::string error;
    // On failure the output keeps its previous value: v was true and must still be true. A caller
    // can therefore pass in its default and ignore the output on error.
    EXPECT_FALSE(parseConfigBool("on", v, error));
    EXPECT_TRUE(v);
    EXPECT_EQ(error, "invalid boolean value");
    EXPECT_FALSE(parseConfigBool("", v, error));
}

TEST(ConfigFile, ValidationMessagesInOrder) {
    EXPECT_TRUE(validateAppConfig(defaultAppConfig()).empty());

    // Breaks many fields at once to fix the order of the messages and to show that validation does
    // not stop at the first problem.
    AppConfig c;
    c.inputFolder.clear();
    c.outputFolder.clear();
    c.logFolder.clear();
    c.archiveFolder.clear();
    c.errorFolder.clear();
    // The two extensions fail for different reasons: "inp" has no leading dot, and ".o/t" contains
    // a path separator.
    c.inputExtension = "inp";
    c.outputExtension = ".o/t";
    c.deviceManufacturer = "datecs";
    c.connectionType = zlv::core::ConnectionKind::BLE;
    c.baudRate = 0;
    // The leading space makes this invalid, as validation does not trim. Letter case and an
    // underscore are tolerated, as the loop at the end of this test shows.
    c.datecsProtocolVariant = " V1";
    EXPECT_EQ(validateAppConfig(c), (std::vector<std::string>{
                                        "inputFolder must not be empty",
                                        "outputFolder must not be empty",
                                        "logFolder must not be empty",
                                        "archiveFolder must not be empty",
                                        "errorFolder must not be empty",
                                        "inputExtension is invalid",
                                        "outputExtension is invalid",
                                        "deviceManufacturer is invalid",
                                        "connectionType is invalid",
                                        "baudRate must be positive",
                                        "datecsProtocolVariant must be V1 or ExperimentalSimplified",
                                    }));

    c = AppConfig{};
    // Equal extensions are reported in addition to each being invalid, so this pair gives three
    // messages.
    c.inputExtension = ".x\\";
    c.outputExtension = ".x\\";
    c.deviceManufacturer.clear();
    c.connectionType = zlv::core::ConnectionKind::TCP;
    c.tcpHost.clear();
    // The loader already refuses ports above 65535, so such a value can only come from code that
    // fills the config directly. Validation has to catch it there.
    c.tcpPort = 70000;
    EXPECT_EQ(validateAppConfig(c),
              (std::vector<std::string>{
                  "inputExtension is invalid", "outputExtension is invalid",
                  "inputExtension and outputExtension must not be equal", "deviceManufacturer must not be empty",
                  "tcpHost must not be empty for TCP connection", "tcpPort must be between 1 and 65535"}));

    c = AppConfig{};
    c.connectionType = zlv::core::ConnectionKind::COM;
    c.comPort.clear();
    // The extensions differ only in case and count as different, so the missing comPort is the
    // only message.
    c.inputExtension = ".INP";
    c.outputExtension = ".inp";  // case matters
    EXPECT_EQ(validateAppConfig(c), std::vector<std::string>{"comPort must not be empty for COM connection"});

    for (const char* variant : {"", "v1", "simplified", "Experimental_Simplified", "EXPERIMENTALSIMPLIFIED"}) {
        c = AppConfig{};
        c.datecsProtocolVariant = variant;
        EXPECT_TRUE(validateAppConfig(c).empty()) << variant;
    }
}

TEST(ConfigFile, SerializeShapeOfTheDefaults) {
    const std::string text = serializeAppConfig(defaultAppConfig());
    // The serialized text has no line feed after its last line, hence 40 feeds for 41 lines. The
    // default file does end its last line, so the two counts differ.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 40);  // 41 lines
    EXPECT_EQ(text.rfind("inputFolder=input\noutputFolder=output\n", 0), 0u);
    // The leading line feed proves that the key starts a line, and comparing the tail proves that
    // nothing follows the value.
    const std::string last = "\nserialSetupMode=KnownGoodV030";
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
    EXPECT_EQ(text.find("outFileMode"), std::string::npos);
}

TEST(ConfigFile, SerializeThenLoadRoundTrips) {
    // Fields get values that differ from the defaults wherever a lost key should show up: a field
    // that is not written or not read would come back as its default and break the comparison. Add
    // new fields here too.
    AppConfig c;
    c.inputFolder = "C:\\Olvetra\\\xD0\x92\xD1\x85\xD0\xBE\xD0\xB4";  // Вход
    c.outputFolder = "out";
    c.logFolder = "jurnal";
    c.inputExtension = ".txt";
    c.outputExtension = ".res";
    c.appendDateTimeToOutput = true;
    c.outputDateTimeFormat = "yyyyMMdd";
    c.processingMode = ProcessingMode::RealDeviceDisabled;
    c.createMissingFolders = false;
    c.overwriteOutput = true;
    c.outFileMode = "append";
    c.moveProcessedInput = true;
    c.archiveFolder = "arh";
    c.errorFolder = "err";
    c.deviceManufacturer = "Other";
    c.deviceModel = "FP-700";
    c.deviceProfile = "p";
    c.connectionType = zlv::core::ConnectionKind::TCP;
    c.comPort = "COM9";
    c.tcpHost = "10.0.0.9";
    c.tcpPort = 4999;
    c.baudRate = 9600;
    c.datecsProtocolVariant = "ExperimentalSimplified";
    c.datecsFiscalFrameMode = "Other";
    c.datecsOutDeviceNumberOverride = "87654321";
    c.outputFormat = OutputFormat::Diagnostic;
    c.outDeviceNumber = "11111111";
    c.outDeviceIndex = 3;
    c.datecsOperatorNo = 2;
    // The value contains "=", a space and "#" to show that only the first "=" splits a line and
    // that "#" starts a comment only at the beginning of one.
    c.datecsOperatorPassword = "x=1 #2";
    c.datecsTillNumber = 4;
    c.enableCommand350 = false;
    c.interCommandDelayMs = 25;
    c.drawerImpulseMs = 0;
    c.logMode = "Full";
    c.datecsDefaultDepartment = 7;
    // Both unit fields must hold the same text. Reading either key also sets the other field, so
    // with different values the later line would overwrite the earlier one and the round trip
    // would fail.
    c.datecsDefaultUnit = "kg";
    c.defaultUnit = "kg";
    c.unitMode = "Default";
    c.unitMarker = "#u#";
    c.unitMaxLength = 3;

    Messages messages;
    const AppConfig back = loadText(serializeAppConfig(c), messages);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(back, c);
    // Comparing the text as well catches a difference in the written form that comparing the
    // configs might not show.
    EXPECT_EQ(serializeAppConfig(back), serializeAppConfig(c));
}

TEST(ConfigFile, MaskedViewHidesOnlyThePassword) {
    AppConfig c;
    c.datecsOperatorPassword = "4321";
    const std::string masked = formatConfigMasked(c);
    EXPECT_EQ(masked.find("4321"), std::string::npos);
    EXPECT_NE(masked.find("\ndatecsOperatorPassword=****\n"), std::string::npos);
    std::string expected = serializeAppConfig(c);
    // "=4321" and "=****" are both five characters long, so the rest of the text keeps its
    // position and the whole output can be compared. This checks that no other line was altered.
    expected.replace(expected.find("=4321"), 5, "=****");
    EXPECT_EQ(masked, expected);

    c.datecsOperatorPassword.clear();
    // An empty password gives no stars, so the masked view equals the plain text.
    EXPECT_EQ(formatConfigMasked(c), serializeAppConfig(c));

    // A password that holds a line feed is masked whole.
    c.datecsOperatorPassword = "12\n34";
    // If masking stopped at the end of the line, "34" would be printed as a line of its own. All
    // five bytes, the line feed included, become stars, and the next key follows directly.
    EXPECT_EQ(formatConfigMasked(c).find("34\n"), std::string::npos);
    EXPECT_NE(formatConfigMasked(c).find("\ndatecsOperatorPassword=*****\ndatecsTillNumber="), std::string::npos);

    // Masked per byte.
    c.datecsOperatorPassword = "\xD0\xBF\xD0\xB0";
    // Two Cyrillic letters take four bytes in UTF-8 and so give four stars.
    EXPECT_NE(formatConfigMasked(c).find("\ndatecsOperatorPassword=****\n"), std::string::npos);
}

TEST(ConfigFile, MaskedViewFindsThePasswordLineByItsKey) {
    // An earlier value that ends in the same text as the password line must
    // not be what gets masked.
    AppConfig c;
    c.datecsOperatorPassword = "9";
    c.deviceProfile = "xdatecsOperatorPassword=9";
    // This host has the same value as the password, so a search for the value instead of the key
    // would mask the wrong line.
    c.tcpHost = "9";
    const std::string masked = formatConfigMasked(c);
    EXPECT_NE(masked.find("\ndatecsOperatorPassword=*\n"), std::string::npos);
    EXPECT_NE(masked.find("\ndeviceProfile=xdatecsOperatorPassword=9\n"), std::string::npos);
    EXPECT_NE(masked.find("\ntcpHost=9\n"), std::string::npos);
}

TEST(ConfigFile, PasswordLineWithoutEqualsSignIsWarnedAboutMasked) {
    // "--show-config" prints the loader's warnings; a password line with a
    // mistyped "=" must not put the password on the screen.
    Messages messages;
    // The mark is a separate literal because a hex escape takes in every hex digit that follows:
    // "\xBFda" would be read as one oversized escape. The lines vary the separator and the letter
    // case, and the inputFolder line serves as a control that must be shown unmasked.
    loadText(
        "datecsOperatorPassword 2468\ndatecsOperatorPassword:13\ninputFolder here\n"
        "\xEF\xBB\xBF"
        "datecsOperatorPassword 7319\ndatecsoperatorpassword 7319\noperatorPassword: 7319\n"
        "PASSWORD7319\n",
        messages);
    // Everything after the word "password", found in any letter case, turns into one star per
    // byte, separator included: " 2468" gives five stars and ":13" gives three.
    EXPECT_EQ(messages, (Messages{"warning: skipping malformed config line: datecsOperatorPassword*****",
                                  "warning: skipping malformed config line: datecsOperatorPassword***",
                                  "warning: skipping malformed config line: inputFolder here",
                                  "warning: skipping malformed config line: datecsOperatorPassword*****",
                                  "warning: skipping malformed config line: datecsoperatorpassword*****",
                                  "warning: skipping malformed config line: operatorPassword******",
                                  "warning: skipping malformed config line: PASSWORD****"}));
}

// A password that would split the command 48 fields is refused on loading
// and on validation, by the key's name.
TEST(ConfigFile, PasswordWithAControlCharacterIsRefused) {
    Messages messages;
    // The tab sits inside the value, so trimming the ends does not remove it.
    const AppConfig c = loadText("datecsOperatorPassword=53\t17\n", messages);
    EXPECT_EQ(messages, Messages{"error: " + std::string(kOperatorPasswordControlMessage)});
    // Unlike a bad tcpPort, this value is not replaced by the default: validating the returned
    // config reports the same problem, while the default config validates without messages.
    // Validation gives the bare text, and the loader puts "error: " in front of it.
    EXPECT_EQ(validateAppConfig(c), Messages{std::string(kOperatorPasswordControlMessage)});
    // The message must name the key without quoting any part of the password.
    for (const std::string& m : messages) EXPECT_EQ(m.find("53"), std::string::npos);
}

TEST(ConfigFile, DefaultFile) {
    test::TempDir dir;
    const fs::path file = dir / "default.cfg";
    ASSERT_TRUE(writeDefaultAppConfigFile(file));
    // The file is read back as raw bytes, since a text-mode read could hide the CR characters that
    // are being checked.
    const std::string bytes = test::readFileBytes(file);
    // Both builds write the same bytes: CR LF line ends.
    const std::string eol = "\r\n";
    EXPECT_EQ(bytes.rfind("# Zelvane configuration" + eol, 0), 0u);
    // There are as many CRs as line feeds, 13 + 41 = 54, so the last line is terminated as well.
    // Adding a key or a comment line changes both counts.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\r'), 54);
    EXPECT_NE(bytes.find("# in-name markers: ~unit~ (Olvetra 3.0.3.0) and \\u (legacy Olvetra)" + eol),
              std::string::npos);
    const std::string end = eol + "serialSetupMode=KnownGoodV030" + eol;
    EXPECT_EQ(bytes.substr(bytes.size() - end.size()), end);
    // 13 comment lines, then the 41 key lines.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 54);

    Messages messages;
    // Loading the generated file must give exactly the defaults without a message, which also
    // shows that its comment lines and CR LF ends are harmless to the loader.
    EXPECT_EQ(loadAppConfigFile(file, messages), defaultAppConfig());
    EXPECT_TRUE(messages.empty());

    // Missing parent folders are not created; the writer reports failure through its return value.
    EXPECT_FALSE(writeDefaultAppConfigFile(dir / "no" / "such" / "folder.cfg"));
}

}  // namespace
}  // namespace zlv::core
