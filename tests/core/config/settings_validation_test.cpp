/*
 * Runs the settings validator and the folder resolver on altered settings and compares the results
 * exactly. A validator test takes default or valid settings, changes some fields and passes them
 * on with a temporary folder as the base for relative paths. The answer is a list of messages: an
 * empty list means accepted, and wording and order both count because whole lists are compared.
 * The folder tests put plain files where folders are expected. The last test looks at the resolved
 * paths themselves, which depend on the base, the input folder and the action after success.
 */
#include "core/config/settings_validation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/config/configured_folders.h"
#include "core/util/path.h"
#include "tests/support/test_support.h"

namespace zlv::core {
namespace {

namespace fs = std::filesystem;
using Messages = std::vector<std::string>;
using zlv::test::TempDir;
using zlv::test::writeFileBytes;

// A password that no message text contains by chance.
AppSettings validSettings() {
    // Building on the defaults keeps a case down to the fields it changes. The five digits satisfy
    // the rule of 1 to 8 digits, so the password adds no message of its own.
    AppSettings s = defaultAppSettings();
    s.datecsOperatorPassword = "80246";
    return s;
}

TEST(SettingsValidation, DefaultsPass) {
    TempDir dir;
    EXPECT_EQ(validateAppSettings(defaultAppSettings(), dir.path()), Messages{});
}

// Limits are tested in pairs, the last accepted value beside the first refused one, such as 100
// and 99 for the poll interval or 30 and 31 for the operator. A change to a limit or to a message
// text has to be repeated here.
TEST(SettingsValidation, EachCheckAndItsMessage) {
    struct Case {
        const char* name;
        // Changes a fresh copy of the valid settings, so a case cannot affect the next one.
        std::function<void(AppSettings&)> change;
        Messages expected;
    };
    const Case cases[] = {
        {"poll interval", [](AppSettings& s) { s.pollIntervalMs = 99; }, {"pollIntervalMs must be at least 100"}},
        {"poll interval at limit", [](AppSettings& s) { s.pollIntervalMs = 100; }, {}},
        // What every receipt carries, against the register's limits; each
        // message names the key as Zelvane.ini spells it.
        {"operator 30", [](AppSettings& s) { s.datecsOperatorNo = 30; }, {}},
        {"operator 31",
         [](AppSettings& s) { s.datecsOperatorNo = 31; },
         {"datecsOperatorNumber must be between 1 and 30, the register's operator numbers"}},
        {"password of 8 digits", [](AppSettings& s) { s.datecsOperatorPassword = "12345678"; }, {}},
        {"password of 9 digits",
         [](AppSettings& s) { s.datecsOperatorPassword = "123456789"; },
         {"datecsOperatorPassword must be 1 to 8 digits, as the register takes it"}},
        {"password with a letter",
         [](AppSettings& s) { s.datecsOperatorPassword = "12a4"; },
         {"datecsOperatorPassword must be 1 to 8 digits, as the register takes it"}},
        {"empty password (the operator number)", [](AppSettings& s) { s.datecsOperatorPassword.clear(); }, {}},
        {"till 99999", [](AppSettings& s) { s.datecsTillNumber = 99999; }, {}},
        {"till 100000",
         [](AppSettings& s) { s.datecsTillNumber = 100000; },
         {"datecsTillNumber must be between 1 and 99999, the register's till numbers"}},
        {"department 99", [](AppSettings& s) { s.datecsDefaultDepartment = 99; }, {}},
        {"department 150",
         [](AppSettings& s) { s.datecsDefaultDepartment = 150; },
         {"datecsDefaultDepartment must be between 0 and 99, the register's departments"}},
        // Six letters in eight bytes.
        {"unit of 6",
         [](AppSettings& s) {
             // Two Cyrillic letters of two bytes each and four Latin ones: 8 bytes, 6 characters,
             // so the limit counts characters. The literal is split because a hex escape takes in
             // as many hex digits as follow, and "abcd" would otherwise be read as part of \xb3.
             s.datecsDefaultUnit =
                 "\xd0\xba\xd0\xb3"
                 "abcd";
         },
         {}},
        {"unit of 7",
         [](AppSettings& s) { s.datecsDefaultUnit = "pieces7"; },
         {"defaultUnit must be at most 6 characters, the longest unit the register takes"}},
        // The QR request holds 213 data bytes: 208 characters of data at
        // sizes 3 to 9, 207 at size 10. Only an enabled QR code is sent.
        {"QR of 208 at size 9",
         [](AppSettings& s) {
             s.advertisingQrEnabled = true;
             s.advertisingQrSize = 9;
             s.advertisingQrData = std::string(208, 'q');
         },
         {}},
        {"QR of 208 at size 10",
         [](AppSettings& s) {
             // The same 208 characters passed at size 9. Size 10 lowers the limit to 207, so the
             // size alone causes the message.
             s.advertisingQrEnabled = true;
             s.advertisingQrSize = 10;
             s.advertisingQrData = std::string(208, 'q');
         },
         {"advertisingQrData must be at most 207 characters, the most the register's QR request holds"}},
        {"QR of 279 disabled", [](AppSettings& s) { s.advertisingQrData = std::string(279, 'q'); }, {}},
        // Bytes outside 32..127 are never sent and do not count.
        {"QR of 208 and an accent",
         [](AppSettings& s) {
             s.advertisingQrEnabled = true;
             // The accent is two UTF-8 bytes, both above 127. The string is 210 bytes long but
             // counts as 208 and still fits at the default size.
             s.advertisingQrData = std::string(208, 'q') + "\xC3\xA9";
         },
         {}},
        {"stable checks", [](AppSettings& s) { s.stableFileChecks = 0; }, {"stableFileChecks must be at least 1"}},
        {"input mask", [](AppSettings& s) { s.inputMask.clear(); }, {"inputMask must not be empty"}},
        // Zelvane.ini has no inputExtension: a result extension that the
        // flat file's default input extension has is not a fault here.
        {"output .inp beside mask *.txt",
         [](AppSettings& s) {
             s.inputMask = "*.txt";
             s.outputExtension = ".inp";
         },
         {}},
        {"output extension invalid", [](AppSettings& s) { s.outputExtension = "out"; }, {"outputExtension is invalid"}},
        {"language case", [](AppSettings& s) { s.uiLanguage = "RU"; }, {"uiLanguage must be ru, ro or en"}},
        {"language en", [](AppSettings& s) { s.uiLanguage = "en"; }, {}},
        {"notify delay",
         [](AppSettings& s) { s.deviceNotFoundNotifyAfterSeconds = 29; },
         {"deviceNotFoundNotifyAfterSeconds must be at least 30"}},
        {"disabled connection",
         [](AppSettings& s) { s.connectionType = zlv::core::ConnectionKind::Disabled; },
         {"connectionType must be COM or TCP"}},
        {"empty COM port",
         [](AppSettings& s) { s.comPort.clear(); },
         {"comPort must not be empty for COM connection", "comPort must not be empty"}},
        {"TCP host name",
         [](AppSettings& s) {
             s.connectionType = zlv::core::ConnectionKind::TCP;
             s.tcpHost = "register.local";
         },
         {"tcpHost must be an IPv4 address"}},
        {"TCP leading zeros",
         [](AppSettings& s) {
             // Leading zeros are accepted and 255 is the highest value of a part; the case with
             // 256 shows the other side of that limit.
             s.connectionType = zlv::core::ConnectionKind::TCP;
             s.tcpHost = "010.001.000.255";
         },
         {}},
        {"TCP five parts",
         [](AppSettings& s) {
             s.connectionType = zlv::core::ConnectionKind::TCP;
             s.tcpHost = "1.2.3.4.5";
         },
         {"tcpHost must be an IPv4 address"}},
        {"TCP part 256",
         [](AppSettings& s) {
             s.connectionType = zlv::core::ConnectionKind::TCP;
             s.tcpHost = "1.2.3.256";
         },
         {"tcpHost must be an IPv4 address"}},
        {"TCP empty host",
         [](AppSettings& s) {
             // An empty host gives one message, without the IPv4 message on top. The empty COM
             // port above gives two, one for the connection and one for the setting.
             s.connectionType = zlv::core::ConnectionKind::TCP;
             s.tcpHost.clear();
         },
         {"tcpHost must not be empty for TCP connection"}},
        {"empty archive, delete", [](AppSettings& s) { s.archiveFolder.clear(); }, {}},
        {"empty archive, archive",
         [](AppSettings& s) {
             // The same empty folder passes in the case before, where job files are not archived.
             // It becomes a fault only once the success action is Archive.
             s.archiveFolder.clear();
             s.successInputAction = SuccessInputAction::Archive;
         },
         {"archiveFolder must not be empty"}},
        {"several at once",
         [](AppSettings& s) {
             // Checking goes on after the first fault, and the messages come in the validator's
             // own order, with the poll interval before the input mask.
             s.pollIntervalMs = 0;
             s.inputMask.clear();
         },
         {"pollIntervalMs must be at least 100", "inputMask must not be empty"}},
    };
    // The base folder starts empty, so a default folder resolved against it cannot turn out to be
    // an existing file and add a message.
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings s = validSettings();
        c.change(s);
        // The copy is taken after the change and before the call, to show that validation only
        // reports and does not trim or correct the settings it was given.
        const AppSettings before = s;
        EXPECT_EQ(validateAppSettings(s, dir.path()), c.expected);
        EXPECT_EQ(s, before);
    }
}

// A setting that becomes part of the result file's name must give one file
// name: a separator would write the result elsewhere, ":" into an alternate
// data stream on NTFS.
TEST(SettingsValidation, SettingsThatBecomePartOfAFileName) {
    struct Case {
        const char* format;
        bool appended;
        const char* extension;
        Messages expected;
    };
    // The start shared by the messages about the time pattern; each case adds the character that
    // was found. A pattern with two slashes, such as "dd/MM/yyyy", still gives a single message.
    const std::string pattern = "outputDateTimeFormat must give a file name: it would hold ";
    const Case cases[] = {
        {"yyyyMMdd_HHmmss_fff", true, ".out", {}},
        {"yyyy-MM-dd HH.mm.ss", true, ".out", {}},
        {"/../../yyyy", true, ".out", {pattern + "'/'"}},
        {"\\..\\..\\yyyy", true, ".out", {pattern + "'\\'"}},
        {"dd/MM/yyyy", true, ".out", {pattern + "'/'"}},
        {"HH:mm", true, ".out", {pattern + "':'"}},
        {"yyyy*", true, ".out", {pattern + "'*'"}},
        {"yyyy\tMM", true, ".out", {pattern + "a control character"}},
        // Not used while no time is appended.
        {"HH:mm", false, ".out", {}},
        {"yyyy", true, ".o:ut", {"outputExtension must be part of a file name: it holds ':'"}},
        {"yyyy", true, ".a|b", {"outputExtension must be part of a file name: it holds '|'"}},
        // A separator in the extension has its own message.
        {"yyyy", true, ".a/b", {"outputExtension is invalid"}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.extension);
        AppSettings s = validSettings();
        // The three fields are set together because they are judged together: "HH:mm" is refused
        // while a time is appended and accepted while none is.
        s.outputDateTimeFormat = c.format;
        s.appendDateTimeToOutput = c.appended;
        s.outputExtension = c.extension;
        EXPECT_EQ(validateAppSettings(s, dir.path()), c.expected);
    }
}

// The parts of a result name that are never shortened (the extension, "_"
// and the time stamp, "_NNN" where names are kept unique) must leave one
// character for the job's name: 255 in all.
TEST(SettingsValidation, FixedPartsOfAResultNameLeaveRoomForTheJobsName) {
    const std::string extension =
        "outputExtension is too long: a result file name holds at most 255 characters with the job's name";
    const std::string stamp =
        "outputDateTimeFormat gives a time stamp too long for a file name: a result file name holds at most 255 "
        "characters with the job's name and outputExtension";
    // The sums behind the cases: the fixed parts may take 254 characters, as one of the 255 is
    // kept for the job's name. An extension of 254 with its dot just fits and one of 255 does not.
    // A stamp of 249 gives "_" + 249 + ".out" = 254, which would fit by itself, but "_NNN" brings
    // it to 258, so unique names make it fail.
    struct Case {
        const char* name;
        std::string format;
        bool appended;
        std::string extension;
        const char* mode;
        Messages expected;
    };
    // A case expects one message at most. When the extension alone is too long, the time stamp is
    // not reported as well, and an extension without its dot is called invalid rather than too
    // long.
    const Case cases[] = {
        {"an extension of 254 with its dot", "", false, "." + std::string(253, 'e'), "", {}},
        {"an extension of 255 with its dot", "", false, "." + std::string(254, 'e'), "", {extension}},
        {"an extension of 300 without its dot", "", false, std::string(300, 'e'), "", {"outputExtension is invalid"}},
        {"a long extension while a time is appended", "yyyy", true, "." + std::string(300, 'e'), "", {extension}},
        // "_" + 245 + ".out" = 250, + "_NNN" where names are unique.
        {"a pattern that fits", std::string(245, 'x'), true, ".out", "replace", {}},
        {"the same with unique names", std::string(250 - 1, 'x'), true, ".out", "", {stamp}},
        {"a 300-character pattern", std::string(300, 'x'), true, ".out", "replace", {stamp}},
        // "yyyy" gives four digits: 63 of them are 252 characters.
        {"a pattern of 63 years",
         [] {
             std::string p;
             // Four pattern letters become four digits, so the stamp has 63 * 4 = 252 characters.
             // With "_" and ".out" that makes 257, over the 254 allowed.
             for (int i = 0; i < 63; ++i) p += "yyyy";
             return p;
         }(),
         true,
         ".out",
         "replace",
         {stamp}},
        {"a long pattern while no time is appended", std::string(300, 'x'), false, ".out", "", {}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings s = validSettings();
        s.outputDateTimeFormat = c.format;
        s.appendDateTimeToOutput = c.appended;
        s.outputExtension = c.extension;
        // "replace" does without the "_NNN" suffix, while an empty mode keeps names unique and so
        // leaves four characters less for a time stamp.
        s.outFileMode = c.mode;
        EXPECT_EQ(validateAppSettings(s, dir.path()), c.expected);
    }
}

TEST(SettingsValidation, FolderThatIsAFile) {
    TempDir dir;
    writeFileBytes(dir / "logs", "a file");
    writeFileBytes(dir / "error", "a file");
    AppSettings s = validSettings();
    // The error folder is reported before the log folder, whatever order the files were written
    // in. The parentheses around Messages are needed: the preprocessor does not treat braces as
    // grouping, so the comma between the two messages would split the macro's arguments.
    EXPECT_EQ(validateAppSettings(s, dir.path()), (Messages{"errorFolder path is a file: " + pathToUtf8(dir / "error"),
                                                            "logFolder path is a file: " + pathToUtf8(dir / "logs")}));

    // The archive folder counts only while job files are archived, and then
    // lies inside the input folder.
    fs::remove(dir / "logs");
    fs::remove(dir / "error");
    // The input folder has to be a real folder here, so that the file named "archive" inside it is
    // the only thing left to report.
    fs::create_directory(dir / "input");
    writeFileBytes(dir / "input" / "archive", "a file");
    // The file is already in place, yet nothing is reported until the next line switches archiving
    // on.
    EXPECT_EQ(validateAppSettings(s, dir.path()), Messages{});
    s.successInputAction = SuccessInputAction::Archive;
    EXPECT_EQ(validateAppSettings(s, dir.path()),
              Messages{"archiveFolder path is a file: " + pathToUtf8(dir / "input" / "archive")});
}

// No message is built with the password in it, so none is rewritten: a
// short password must not garble other messages or show where it stood.
TEST(SettingsValidation, MessagesNeverCarryOrMaskThePassword) {
    TempDir dir;
    AppSettings s = validSettings();
    s.datecsOperatorPassword = "secret";
    // The folder name holds the password twice and must come back whole in the message. If
    // password text were masked in finished messages, this path would be damaged.
    s.inputFolder = pathToUtf8(dir / "secret-secret");
    writeFileBytes(dir / "secret-secret", "file");
    s.pollIntervalMs = 1;
    EXPECT_EQ(validateAppSettings(s, dir.path()),
              (Messages{"datecsOperatorPassword must be 1 to 8 digits, as the register takes it",
                        "pollIntervalMs must be at least 100",
                        "inputFolder path is a file: " + pathToUtf8(dir / "secret-secret")}));

    // These passwords all occur inside "at least 100", so masking them would change the number in
    // the message. The full text is expected instead.
    for (const char* password : {"0", "1", "10"}) {
        s = validSettings();
        s.datecsOperatorPassword = password;
        s.pollIntervalMs = 1;
        EXPECT_EQ(validateAppSettings(s, dir.path()), Messages{"pollIntervalMs must be at least 100"}) << password;
    }

    // A password that would split the command 48 fields is refused by name.
    for (const char* password : {"53\t17", "5317\n", "\x01", "53\x7F"}) {
        s = validSettings();
        s.datecsOperatorPassword = password;
        // These values also break the rule of 1 to 8 digits, but only the message about control
        // characters is expected, not both.
        EXPECT_EQ(validateAppSettings(s, dir.path()), Messages{std::string(kOperatorPasswordControlMessage)});
    }
}

TEST(ConfiguredFolders, ResolvedAgainstBase) {
    TempDir dir;
    AppSettings s = validSettings();
    s.inputFolder = pathToUtf8(dir / "in");
    // The space and the tab around the name are trimmed before the path is built.
    s.archiveFolder = " archive\t";
    s.logFolder = "";
    // The last argument comes back unchanged as probeMode, which is checked below.
    auto f = resolveConfiguredFolders(s, dir / "base", 1);
    EXPECT_EQ(f.inputFolder, (dir / "in").lexically_normal());
    EXPECT_EQ(f.outputFolder, (dir / "base" / "output").lexically_normal());
    // An empty setting stays empty. Joined to the base it would have become the base folder
    // itself.
    EXPECT_TRUE(f.logFolder.empty());
    // While job files are not archived, a relative archive folder is resolved against the base.
    // With Archive set, the same setting is resolved against the input folder, as the second half
    // of this test shows.
    EXPECT_EQ(f.archiveFolder, (dir / "base" / "archive").lexically_normal());
    EXPECT_FALSE(f.archiveNeeded);
    EXPECT_TRUE(f.checkLogFolder);
    EXPECT_EQ(f.probeMode, 1);

    s.successInputAction = SuccessInputAction::Archive;
    f = resolveConfiguredFolders(s, dir / "base", 0);
    EXPECT_TRUE(f.archiveNeeded);
    EXPECT_EQ(f.archiveFolder, (dir / "in" / "archive").lexically_normal());

    // With an empty base, relative folders stay relative.
    s.inputFolder = "in/./x/../y";
    // Normalizing works on the text alone: "in/./x/../y" becomes "in/y" without any of these
    // folders existing. The archive folder then follows the normalized input folder.
    f = resolveConfiguredFolders(s, fs::path(), 0);
    EXPECT_EQ(f.inputFolder, (fs::path("in") / "y").lexically_normal());
    EXPECT_TRUE(f.inputFolder.is_relative());
    EXPECT_EQ(f.archiveFolder, (fs::path("in") / "y" / "archive").lexically_normal());
}

}  // namespace
}  // namespace zlv::core
