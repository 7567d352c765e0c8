/*
 * Checks the defaults of the plain configuration record and the small parsers that turn its text
 * fields into modes. The record keeps settings such as unitMode as text, and helpers like
 * unitSettingsFromConfig interpret them later, replacing unusable values with defaults. The
 * parsers differ in how strict they are about case and outer blanks and in how they report a
 * refusal, so each is held to its own rules. Folder creation is tried on a real temporary
 * directory.
 */
#include "core/config/app_config.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/util/path.h"
#include "tests/support/test_support.h"

namespace zlv::core {
namespace {

namespace fs = std::filesystem;

TEST(AppConfig, DefaultsAreCompleteAndShared) {
    const AppConfig c;
    // The shared default and a freshly built record must not drift apart.
    EXPECT_EQ(c, defaultAppConfig());
    EXPECT_EQ(c.inputFolder, "input");
    EXPECT_EQ(c.outDeviceNumber, "00000000");
    EXPECT_EQ(c.datecsOperatorPassword, std::string(defaults::kDatecsOperatorPassword));
    EXPECT_EQ(c.tcpPort, 3999);
    EXPECT_EQ(c.baudRate, 115200);
    EXPECT_EQ(c.serialSetupMode, "KnownGoodV030");
    EXPECT_TRUE(c.createMissingFolders);
    EXPECT_TRUE(c.enableCommand350);
    // Empty means that no mode was chosen; parseOutFileMode gives no value for it.
    EXPECT_TRUE(c.outFileMode.empty());
    EXPECT_EQ(c.processingMode, ProcessingMode::DryRun);
    EXPECT_EQ(c.outputFormat, OutputFormat::OlvetraLike);
    EXPECT_EQ(c.advertisingPromoOrder, PromoOrder::QrThenAdvertising);
    ASSERT_EQ(c.advertisingTextLines.size(), 10u);
    for (const AdvertisingLine& line : c.advertisingTextLines) {
        EXPECT_EQ(line, AdvertisingLine{});
        EXPECT_EQ(line.alignment, 1);
        EXPECT_FALSE(line.bold || line.italic || line.high || line.underline);
    }
}

// The list may be shorter or longer than the default ten lines, and assignment must take over the
// new length: b grows from 3 to 12 here.
TEST(AppConfig, CopiesKeepAnyNumberOfAdvertisingLines) {
    AppConfig a;
    a.advertisingTextLines.resize(3);
    a.advertisingTextLines[2].text = "Spasibo";
    AppConfig b = a;
    EXPECT_EQ(b.advertisingTextLines.size(), 3u);
    a.advertisingTextLines.resize(12);
    b = a;
    EXPECT_EQ(b.advertisingTextLines.size(), 12u);
    EXPECT_EQ(b.advertisingTextLines[2].text, "Spasibo");
    AppConfig& self = b;
    // Source and target are the same object here, and its lines must survive.
    b = self;
    EXPECT_EQ(b, a);
}

TEST(AppConfig, UnitMode) {
    EXPECT_EQ(parseUnitMode(" Default\t").mode, UnitMode::Default);
    EXPECT_TRUE(parseUnitMode(" Default\t").ok);
    // Unit names are case-sensitive, though outer blanks are trimmed. A refused name still yields
    // a usable mode, Olvetra, so callers have to look at ok to notice.
    const UnitModeParse lower = parseUnitMode("default");
    EXPECT_FALSE(lower.ok);
    EXPECT_EQ(lower.mode, UnitMode::Olvetra);
    EXPECT_EQ(lower.error, "invalid unit mode");
    EXPECT_TRUE(parseUnitMode("Zelvane").error.empty());
    EXPECT_EQ(unitModeName(UnitMode::Zelvane), "Zelvane");
    EXPECT_EQ(unitModeName(static_cast<UnitMode>(7)), "Olvetra");
}

TEST(AppConfig, OutFileMode) {
    EXPECT_EQ(parseOutFileMode("Do_Not_Produce"), OutFileMode::None);
    EXPECT_EQ(parseOutFileMode("DONOTPRODUCE"), OutFileMode::None);
    EXPECT_EQ(parseOutFileMode("none"), OutFileMode::None);
    EXPECT_EQ(parseOutFileMode("Replace"), OutFileMode::Replace);
    EXPECT_EQ(parseOutFileMode("append"), OutFileMode::Append);
    // This parser ignores case and accepts the long form with or without underscores, but it does
    // not trim.
    EXPECT_FALSE(parseOutFileMode(" append").has_value());
    EXPECT_FALSE(parseOutFileMode("").has_value());
    EXPECT_EQ(outFileModeName(OutFileMode::None), "none");
    EXPECT_EQ(outFileModeName(OutFileMode::Append), "append");
    EXPECT_EQ(outFileModeName(static_cast<OutFileMode>(9)), "replace");
}

TEST(AppConfig, PromoOrderAndLogMode) {
    PromoOrder order = PromoOrder::QrThenAdvertising;
    EXPECT_TRUE(parseAdvertisingPromoOrder("  Advertising_Then_QR ", order));
    EXPECT_EQ(order, PromoOrder::AdvertisingThenQr);
    EXPECT_FALSE(parseAdvertisingPromoOrder("qr-then-advertising", order));
    // A caller can therefore preset its default and ignore the result.
    EXPECT_EQ(order, PromoOrder::AdvertisingThenQr);  // untouched

    EXPECT_EQ(parseLogMode("FULL").mode, LogMode::Full);
    EXPECT_TRUE(parseLogMode("FULL").recognised);
    EXPECT_TRUE(parseLogMode("Normal").recognised);
    // Refused texts and a real "Normal" give the same mode; only recognised tells them apart.
    for (const char* text : {" full", "fulls", "", "1"}) {
        EXPECT_EQ(parseLogMode(text).mode, LogMode::Normal) << text;
        EXPECT_FALSE(parseLogMode(text).recognised) << text;
    }
}

TEST(AppConfig, UnitSettingsFallBackToDefaults) {
    AppConfig c;
    c.unitMarker.clear();
    // A length of zero or below falls back to 6, just as an empty marker and an unknown mode are
    // replaced.
    c.unitMaxLength = 0;
    c.unitMode = "smart";
    c.defaultUnit = "kg";
    UnitSettings s = unitSettingsFromConfig(c);
    EXPECT_EQ(s.unitMarker, "~unit~");
    EXPECT_EQ(s.maxLength, 6);
    EXPECT_EQ(s.mode, UnitMode::Olvetra);
    EXPECT_EQ(s.defaultUnit, "kg");
    c.unitMode = "Zelvane";
    c.unitMaxLength = -3;
    c.unitMarker = "#u#";
    s = unitSettingsFromConfig(c);
    EXPECT_EQ(s.mode, UnitMode::Zelvane);
    EXPECT_EQ(s.maxLength, 6);
    EXPECT_EQ(s.unitMarker, "#u#");
}

TEST(AppConfig, EnsureLogFolder) {
    test::TempDir dir;
    AppConfig c;
    c.logFolder = pathToUtf8(dir / "a" / "b");
    c.createMissingFolders = false;
    // Without permission to create, a missing folder is a failure and the disk stays untouched.
    EXPECT_FALSE(c.ensureLogFolder());
    EXPECT_FALSE(fs::exists(dir / "a"));
    c.createMissingFolders = true;
    // Both missing levels are created in one call.
    EXPECT_TRUE(c.ensureLogFolder());
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b"));
    EXPECT_TRUE(c.ensureLogFolder());  // already there
    test::writeFileBytes(dir / "file", "x");
    c.logFolder = pathToUtf8(dir / "file");
    EXPECT_FALSE(c.ensureLogFolder());  // something that is not a folder
}

}  // namespace
}  // namespace zlv::core
