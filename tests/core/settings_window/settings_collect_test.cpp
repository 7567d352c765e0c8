/*
 * Follows settings on their way through the window: they are loaded into controls, changed there
 * as a user would change them, and collected back into the edited settings. Collecting writes into
 * the same object that loading reads, and it does nothing until a load has taken place. Most cases
 * feed one control a good or bad value and look at what gets stored, because each field has its
 * own rule for bad input: clamp, keep or replace. The rest cover the helpers around this path,
 * namely the baud rate list, the transport choice, the connection comparison and the IPv4 field.
 */
#include "core/settings_window/settings_collect.h"

#include <gtest/gtest.h>

#include "core/settings_window/choice_lists.h"

namespace zlv::settingswin {
namespace {

// A window state whose controls have already been filled from the defaults, as collecting
// requires. The language is fixed so that the expectations do not depend on the default one.
struct Loaded {
    SettingsWindowState state;
    Loaded() {
        state.editedSettings = core::defaultAppSettings();
        state.editedSettings.uiLanguage = "en";
        loadControlsFromSettings(state);
    }
    core::AppSettings collect() {
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and do not
        // compile in a function that returns one.
        EXPECT_TRUE(collectSettings(state));
        return state.editedSettings;
    }
    // Changes the control only; the setting keeps its old value until collect runs.
    void type(std::int32_t id, std::u16string text) { state.textFields[id].setText(text); }
};

TEST(SettingsCollect, NothingIsCollectedBeforeTheControlsAreLoaded) {
    SettingsWindowState s;
    s.editedSettings.inputFolder = "kept";
    s.textFields[ctl::kInputFolderField].setText(u"typed");
    // The typed folder must not overwrite the stored one while the controls have never been
    // loaded, since the other controls would still be empty and wipe good settings.
    EXPECT_FALSE(collectSettings(s));
    EXPECT_EQ(s.editedSettings.inputFolder, "kept");
}

TEST(SettingsCollect, LoadThenCollectChangesNothing) {
    Loaded w;
    w.state.editedSettings.connectionType = zlv::core::ConnectionKind::TCP;
    w.state.editedSettings.tcpHost = "192.168.1.50";
    w.state.editedSettings.advertisingQrSize = 9;
    w.state.editedSettings.successInputAction = core::SuccessInputAction::Archive;
    w.state.editedSettings.uiTheme = core::UiTheme::Dark;
    // The constructor loaded the defaults, so the controls must be filled again after these
    // changes. Without this, collect would write the default values back over them.
    loadControlsFromSettings(w.state);
    // A copy is needed because collect changes editedSettings in place.
    const core::AppSettings before = w.state.editedSettings;
    EXPECT_EQ(w.collect(), before);
}

TEST(SettingsCollect, NotifyAfterSecondsField) {
    const std::vector<std::pair<std::u16string, std::int32_t>> cases = {
        {u"abc", 120}, {u"5", 30}, {u"45 x", 45}, {u"12345678901", 120}, {u"", 120}, {u"  300", 300}, {u"-40", 30}};
    // Leading blanks are skipped and the digits at the start count, so "45 x" gives 45. A number
    // below 30 is raised to 30, negative ones included, while text without a number, or with one
    // too large for 32 bits, gives 120.
    for (const auto& [text, stored] : cases) {
        Loaded w;
        w.type(ctl::kNotifyAfterField, text);
        EXPECT_EQ(w.collect().deviceNotFoundNotifyAfterSeconds, stored);
    }
}

TEST(SettingsCollect, TcpPortFieldKeepsThePortOnARejectedText) {
    const std::vector<std::pair<std::u16string, std::int32_t>> cases = {
        {u" 3999 ", 3999}, {u"1", 1},        {u"65535", 65535},
        {u"0", 4000},      {u"65536", 4000}, {u"39a9", 4000},
        {u"-1", 4000},     {u"", 4000},      {u"99999999999999999999", 4000}};
    for (const auto& [text, stored] : cases) {
        Loaded w;
        // 4000 matches none of the accepted inputs, so a rejected text can be told from a stored
        // one. Unlike the seconds field, the whole trimmed text must be a number from 1 to 65535:
        // "39a9" is refused, not read as 39, and 0 is not clamped to 1.
        w.state.editedSettings.tcpPort = 4000;
        w.type(ctl::kTcpPortField, text);
        EXPECT_EQ(w.collect().tcpPort, stored);
    }
}

TEST(SettingsCollect, DrawerImpulseFieldStoresOnly0To65535) {
    const std::vector<std::pair<std::u16string, std::int32_t>> cases = {
        {u"-5", 150}, {u"65536", 150}, {u"0", 0}, {u"65535", 65535}, {u"x", 150}};
    // Zero is a valid impulse here, though not a valid port. Values outside the range are refused
    // rather than clamped, so "-5" leaves 150 and does not become 0.
    for (const auto& [text, stored] : cases) {
        Loaded w;
        w.type(ctl::kDrawerImpulseField, text);
        EXPECT_EQ(w.collect().drawerImpulseMs, stored);
    }
}

TEST(SettingsCollect, ComPortFromTheListedNames) {
    struct Case {
        std::vector<std::string> names;
        std::int32_t selected;
        std::string stored;
    };
    const Case cases[] = {
        {{" com3 "}, 0, "COM3"},
        {{"COM1", "\\Device\\odd"}, 1, "\\Device\\odd"},  // normalises to nothing: kept as listed
        {{"COM1"}, 1, ""},
        {{"COM1"}, -1, ""},
    };
    for (const Case& c : cases) {
        Loaded w;
        // The selection is an index into these names, and a listed name is trimmed and upper-cased
        // before it is stored. An index of -1 or one past the end stores an empty port.
        w.state.comPortNames = c.names;
        w.state.dropDown(ctl::kComPortList).selected = c.selected;
        EXPECT_EQ(w.collect().comPort, c.stored);
    }
}

TEST(SettingsCollect, ListsAndSwitches) {
    Loaded w;
    // Choices are stored by position, so reordering a list changes what a saved selection means.
    // Index 1 is 19200 baud and language "ro", and theme 2 is dark.
    w.state.dropDown(ctl::kBaudRateList).selected = 1;
    w.state.transportChoice = SettingsTransportChoice::Bluetooth;
    w.state.languageIndex = 1;
    w.state.themeIndex = 2;
    w.state.applicationSwitches[9] = true;
    w.state.dropDown(ctl::kLogModeList).selected = 1;
    w.state.dropDown(ctl::kUnitModeList).selected = 2;
    w.state.dropDown(ctl::kPromoOrderList).selected = 1;
    core::AppSettings s = w.collect();
    EXPECT_EQ(s.baudRate, 19200);
    EXPECT_EQ(s.connectionType, zlv::core::ConnectionKind::BLE);
    EXPECT_EQ(s.uiLanguage, "ro");
    EXPECT_EQ(s.uiTheme, core::UiTheme::Dark);
    EXPECT_TRUE(s.includeReceiptDetailsInOut);
    EXPECT_EQ(s.logMode, core::LogMode::Full);
    EXPECT_EQ(s.unitMode, "Zelvane");
    EXPECT_EQ(s.advertisingPromoOrder, core::PromoOrder::AdvertisingThenQr);

    // The size is the index plus 3, held within 3 to 10: index 2 gives 5, index 9 would give 12
    // and becomes 10, and -1 becomes 3.
    for (const auto& [index, size] : std::vector<std::pair<int, int>>{{7, 10}, {9, 10}, {-1, 3}, {0, 3}, {2, 5}}) {
        w.state.dropDown(ctl::kQrSizeList).selected = index;
        EXPECT_EQ(w.collect().advertisingQrSize, size) << index;
    }
    // The same bad index has two outcomes: the baud rate falls to 0, while the unit mode keeps the
    // value collected earlier from this state.
    w.state.dropDown(ctl::kBaudRateList).selected = 40;
    w.state.dropDown(ctl::kUnitModeList).selected = 40;
    s = w.collect();
    EXPECT_EQ(s.baudRate, 0);
    EXPECT_EQ(s.unitMode, "Zelvane");  // outside the list: unchanged
}

TEST(SettingsCollect, BaudRateListAddsAnUnlistedRate) {
    SettingsWindowState s;
    fillBaudRateList(s, 4800);
    EXPECT_EQ(s.dropDown(ctl::kBaudRateList).items.size(), 6u);
    EXPECT_EQ(s.dropDown(ctl::kBaudRateList).selected, 5);
    // Filling again rebuilds the list, so the 4800 added above is gone and five rates remain. A
    // rate of 0 adds no entry and selects the first.
    fillBaudRateList(s, 0);
    EXPECT_EQ(s.dropDown(ctl::kBaudRateList).items.size(), 5u);
    EXPECT_EQ(s.dropDown(ctl::kBaudRateList).selected, 0);
    fillBaudRateList(s, 57600);
    EXPECT_EQ(s.dropDown(ctl::kBaudRateList).selected, 3);
}

TEST(SettingsCollect, TransportChoiceOfEachKind) {
    using Kind = zlv::core::ConnectionKind;
    // Several kinds share the serial cable choice, so a kind cannot be recovered from its choice.
    // That is why the round trip below starts from the choices.
    const std::vector<std::pair<Kind, SettingsTransportChoice>> cases = {
        {Kind::TCP, SettingsTransportChoice::Network},      {Kind::BLE, SettingsTransportChoice::Bluetooth},
        {Kind::COM, SettingsTransportChoice::SerialCable},  {Kind::Disabled, SettingsTransportChoice::SerialCable},
        {Kind::Fake, SettingsTransportChoice::SerialCable},
    };
    for (const auto& [kind, choice] : cases) {
        EXPECT_EQ(transportChoiceOf(kind), choice) << static_cast<int>(kind);
    }
    // The window's three choices come back as what they were saved as.
    for (SettingsTransportChoice choice :
         {SettingsTransportChoice::Network, SettingsTransportChoice::Bluetooth, SettingsTransportChoice::SerialCable}) {
        EXPECT_EQ(transportChoiceOf(connectionTypeForChoice(choice)), choice);
    }
}

TEST(SettingsCollect, SameConnectionSettings) {
    core::AppConfig a, b;
    EXPECT_TRUE(sameConnectionSettings(true, a, b));
    b.comPort = "com1";  // case matters
    EXPECT_FALSE(sameConnectionSettings(true, a, b));
    // With the first argument false, the differing port no longer counts.
    EXPECT_TRUE(sameConnectionSettings(false, a, b));
    b = a;
    b.inputFolder = "elsewhere";  // not a connection field
    b.deviceModel = "DP-25";
    EXPECT_TRUE(sameConnectionSettings(true, a, b));
    // Each function changes one connection field to a value that must differ from its default. A
    // new connection field needs its own entry here.
    for (auto change : std::vector<void (*)(core::AppConfig&)>{
             [](core::AppConfig& c) { c.baudRate = 9600; }, [](core::AppConfig& c) { c.tcpHost = "10.0.0.9"; },
             [](core::AppConfig& c) { c.tcpPort = 1; },
             [](core::AppConfig& c) { c.connectionType = zlv::core::ConnectionKind::TCP; }}) {
        // Starting again from equal settings keeps an earlier change from hiding a field that the
        // comparison ignores.
        b = a;
        change(b);
        EXPECT_FALSE(sameConnectionSettings(true, a, b));
    }
}

TEST(SettingsCollect, Ipv4FieldLoadsOctetsOrTheRawHost) {
    Loaded w;
    w.state.editedSettings.tcpHost = "10.0.0.1";
    loadIpv4Field(w.state);
    EXPECT_EQ(w.state.textFields[ctl::kOctetField0 + 3].text, u"1");
    EXPECT_EQ(w.state.textFields[ctl::kHostField].text, u"10.0.0.1");
    // A host that is not an IPv4 address has no octets to show, so it is held as raw text and
    // collected unchanged.
    w.state.editedSettings.tcpHost = "kassa.local";
    loadIpv4Field(w.state);
    EXPECT_EQ(w.state.ipv4Field.rawText, "kassa.local");
    EXPECT_EQ(w.collect().tcpHost, "kassa.local");
}

}  // namespace
}  // namespace zlv::settingswin
