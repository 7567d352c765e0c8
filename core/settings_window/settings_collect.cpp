/*
 * Moves the settings between the edited configuration and the window's controls.
 * loadControlsFromSettings fills fields, lists and switches, and collectSettings writes them back
 * in place; it refuses to run until loading has finished, since empty controls would otherwise
 * overwrite the settings. The two must agree on the order of switches and on what each list index
 * means. Fields that cannot be read either take a fixed default or leave the earlier value alone,
 * depending on the setting.
 */
#include "core/settings_window/settings_collect.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "core/settings_window/choice_lists.h"
#include "core/util/text.h"
#include "device/datecs/com_ports.h"
#include "ui/text_catalog.h"

namespace zlv::settingswin {
namespace {

// Loading indexes this many advertising lines without checking, so padAdvertisingLines must run
// first.
constexpr std::int32_t kAdvertisingLineSlots = 10;
constexpr std::int32_t kBaudRates[] = {9600, 19200, 38400, 57600, 115200};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Throws std::out_of_range for a field that was never created, so this is for use after the
// controls have been loaded.
std::string fieldText(const SettingsWindowState& state, std::int32_t id) {
    return wideToUtf8View(state.textFields.at(id));
}

// Creates the field if it is not there yet, which is how loading prepares the fields that
// fieldText later expects.
void setField(SettingsWindowState& state, std::int32_t id, std::string_view utf8) {
    utf8ToWideInto(state.textFields[id], utf8);
}

// Looks the list up without creating it; null means the list has not been filled.
const DropDownData* findList(const SettingsWindowState& state, std::int32_t id) {
    const auto it = state.dropDownItems.find(id);
    return it == state.dropDownItems.end() ? nullptr : &it->second;
}

// A missing list counts as index 0, the first choice, while a stored -1 is passed on, so callers
// have to handle negative values.
std::int32_t selectedIndex(const SettingsWindowState& state, std::int32_t id) {
    const DropDownData* list = findList(state, id);
    return list ? list->selected : 0;
}

// Has to hold before the selected index is used to read an item; it rules out a missing list, -1
// and an index past the end.
bool selectionInside(const SettingsWindowState& state, std::int32_t id) {
    const DropDownData* list = findList(state, id);
    return list && list->selected >= 0 && list->selected < static_cast<std::int32_t>(list->items.size());
}

// Only grows the list; extra lines beyond the ten slots are kept.
void padAdvertisingLines(core::AppConfig& config) {
    if (config.advertisingTextLines.size() < static_cast<std::size_t>(kAdvertisingLineSlots)) {
        config.advertisingTextLines.resize(kAdvertisingLineSlots);
    }
}

}  // namespace

// Reads a number the way strtol does: leading blanks and one sign are allowed, and anything after
// the digits is ignored. "120 s" gives 120, while "abc" or a lone "-" gives none. A number outside
// the 32-bit range gives none as well instead of being clipped.
std::optional<std::int32_t> wholeNumberFromText(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    std::size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        value = value * 10 + (text[i] - '0');
        // One more than the maximum is let through because the sign is applied later:
        // "-2147483648" is valid, and the same digits without the minus are refused by the range
        // check below. Stopping here also keeps the 64-bit value from overflowing on long input.
        if (value > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    if (negative) value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

// Stricter than wholeNumberFromText, as every character left after trimming must be a digit.
// "9100" is accepted; "9100x", "+9100", "0" and "65536" are not.
std::optional<std::int32_t> parseTcpPortText(std::string_view text) {
    const std::string trimmed = core::trimAsciiWhitespace(text);
    if (trimmed.empty()) return std::nullopt;
    std::int32_t value = 0;
    for (char c : trimmed) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Checked after each digit, so the value never exceeds 655359 and cannot overflow however
        // long the text is.
        if (value > 65535) return std::nullopt;
    }
    if (value == 0) return std::nullopt;
    return value;
}

// The window offers three transports, so Disabled and Fake appear as the serial cable. Collecting
// then stores them as COM through connectionTypeForChoice.
SettingsTransportChoice transportChoiceOf(core::ConnectionKind kind) {
    switch (kind) {
        case core::ConnectionKind::TCP: return SettingsTransportChoice::Network;
        case core::ConnectionKind::BLE: return SettingsTransportChoice::Bluetooth;
        case core::ConnectionKind::Disabled:
        case core::ConnectionKind::Fake:
        case core::ConnectionKind::COM: return SettingsTransportChoice::SerialCable;
    }
    // Reached only by a number that is no member of the enum, such as one cast from stored data.
    return SettingsTransportChoice::SerialCable;
}

core::ConnectionKind connectionTypeForChoice(SettingsTransportChoice choice) {
    switch (choice) {
        case SettingsTransportChoice::Network: return core::ConnectionKind::TCP;
        case SettingsTransportChoice::Bluetooth: return core::ConnectionKind::BLE;
        default: return core::ConnectionKind::COM;
    }
}

// With compare off the answer is always true. Otherwise the serial and the network fields are all
// compared, even those the chosen transport does not use, and names must match exactly.
bool sameConnectionSettings(bool compare, const core::AppConfig& a, const core::AppConfig& b) {
    if (!compare) return true;
    return a.connectionType == b.connectionType && a.comPort == b.comPort && a.baudRate == b.baudRate &&
           a.tcpHost == b.tcpHost && a.tcpPort == b.tcpPort;
}

// A configured rate outside the standard list is appended and selected, so that collecting does
// not change it: 14400 becomes the sixth entry, index 5. Zero or a negative rate selects the first
// entry, 9600.
void fillBaudRateList(SettingsWindowState& state, std::int32_t configured) {
    DropDownData& list = state.dropDown(ctl::kBaudRateList);
    list.items.clear();
    list.selected = 0;
    bool listed = false;
    for (std::int32_t rate : kBaudRates) {
        if (rate == configured) {
            list.selected = static_cast<std::int32_t>(list.items.size());
            listed = true;
        }
        list.items.push_back(core::decodeUtf8(std::to_string(rate)));
    }
    if (configured > 0 && !listed) {
        list.selected = static_cast<std::int32_t>(list.items.size());
        list.items.push_back(core::decodeUtf8(std::to_string(configured)));
    }
}

void fillConnectionTypeList(SettingsWindowState& state) {
    DropDownData& list = state.dropDown(ctl::kConnectionTypeList);
    list.items = {ui::uiText(553, state.language()), ui::uiText(554, state.language())};
    // The list has no Bluetooth entry, so that choice also shows index 0. The real choice stays in
    // transportChoice, which is what collectSettings reads.
    list.selected = state.transportChoice == SettingsTransportChoice::Network ? 1 : 0;
}

// Copies the octets into their four fields and the composed address into the host field. The octet
// state is the source, so a change to it shows only after this call.
void syncIpv4Field(SettingsWindowState& state) {
    const Ipv4FieldState& ip = state.ipv4Field;
    for (std::int32_t i = 0; i < 4; ++i) {
        TextInputState& field = state.textFields[ctl::kOctetField0 + i];
        utf8ToWideInto(field, ip.octets[static_cast<std::size_t>(i)]);
        // Done after the text is written: the anchor at the start marks the active octet's content
        // for replacement by the next typed character.
        if (i == ip.activeOctet && ip.replaceOnType) field.anchor = 0;
    }
    utf8ToWideInto(state.textFields[ctl::kHostField], composeIpv4Text(ip));
}

void loadIpv4Field(SettingsWindowState& state) {
    state.ipv4Field = ipv4FieldFromText(state.editedSettings.tcpHost);
    syncIpv4Field(state);
    setField(state, ctl::kTcpPortField, std::to_string(state.editedSettings.tcpPort));
}

void loadControlsFromSettings(SettingsWindowState& state) {
    const core::AppSettings& s = state.editedSettings;
    state.languageIndex = languageIndexForCode(s.uiLanguage);
    const std::int32_t theme = static_cast<std::int32_t>(s.uiTheme);
    // Only 1 and 2 are taken over; any other stored theme number falls back to the first entry.
    state.themeIndex = theme == 1 || theme == 2 ? theme : 0;
    fillLanguageThemeLists(state);
    // The positions are a contract with collectSettings, which reads them back as 0 to 9. A switch
    // inserted in only one of the two places would shift all the later ones.
    state.applicationSwitches = {s.minimizeToTray,          s.closeToTray,
                                 s.runAtWindowsStartup,     s.startProcessingOnLaunch,
                                 s.startMinimizedToTray,    s.showErrorNotifications,
                                 s.includeInpContentInLogs, s.autoCompleteOpenReceipt,
                                 s.extendedOutError,        s.includeReceiptDetailsInOut};
    setField(state, ctl::kNotifyAfterField, std::to_string(s.deviceNotFoundNotifyAfterSeconds));
    setField(state, ctl::kInputFolderField, s.inputFolder);
    setField(state, ctl::kOutputFolderField, s.outputFolder);
    setField(state, ctl::kErrorFolderField, s.errorFolder);
    setField(state, ctl::kInputMaskField, s.inputMask);
    setField(state, ctl::kOutputExtensionField, s.outputExtension);
    state.dropDown(ctl::kSuccessActionList).selected =
        s.successInputAction == core::SuccessInputAction::Archive ? 1 : 0;
    // There is a single failure action, and collectSettings writes it without reading this list.
    state.dropDown(ctl::kFailureActionList).selected = 0;
    state.dropDown(ctl::kLogModeList).selected = s.logMode == core::LogMode::Full ? 1 : 0;
    fillFolderPageLists(state);
    // Until COM port discovery lists the ports, the configured one is the list.
    const std::string configuredPort = device::datecs::normalizeComPortName(s.comPort);
    // comPortNames and the list items run in parallel: the names hold the plain port and the items
    // the bracketed display text, so both must be filled together.
    state.comPortNames.clear();
    DropDownData& ports = state.dropDown(ctl::kComPortList);
    ports.items.clear();
    // Stays -1 when no port is configured, and collecting then leaves the port empty.
    ports.selected = -1;
    if (!configuredPort.empty()) {
        state.comPortNames.push_back(configuredPort);
        ports.items.push_back(core::decodeUtf8("[" + configuredPort + "]"));
        ports.selected = 0;
    }
    fillBaudRateList(state, s.baudRate);
    // Set before the connection list is filled, because fillConnectionTypeList derives its
    // selection from it.
    state.transportChoice = transportChoiceOf(s.connectionType);
    fillConnectionTypeList(state);
    loadIpv4Field(state);
    state.folderSwitch = s.appendDateTimeToOutput;
    setField(state, ctl::kLogFolderField, s.logFolder);
    selectUnitMode(state, s.unitMode);
    setField(state, ctl::kDefaultUnitField, s.defaultUnit);
    setField(state, ctl::kDrawerImpulseField, std::to_string(s.drawerImpulseMs));
    // Works on the same object that s refers to, so the loop over the advertising fields below
    // finds all ten slots.
    padAdvertisingLines(state.editedSettings);
    state.advertisingSwitch = s.advertisingEnabled;
    state.qrSwitch = s.advertisingQrEnabled;
    setField(state, ctl::kQrDataField, s.advertisingQrData);
    DropDownData& qr = state.dropDown(ctl::kQrSizeList);
    qr.items.clear();
    for (int size = 3; size <= 10; ++size) qr.items.push_back(core::decodeUtf8(std::to_string(size)));
    // The index is the size minus 3: size 5 selects index 2. Sizes below 3 select the first entry
    // and sizes above 10 the last.
    qr.selected = s.advertisingQrSize > 10 ? 7 : std::max(0, s.advertisingQrSize - 3);
    DropDownData& promo = state.dropDown(ctl::kPromoOrderList);
    promo.items = {ui::uiText(709, state.language()), ui::uiText(710, state.language())};
    promo.selected = s.advertisingPromoOrder == core::PromoOrder::AdvertisingThenQr ? 1 : 0;
    for (std::int32_t i = 0; i < kAdvertisingLineSlots; ++i) {
        setField(state, ctl::kAdvertisingLineField0 + i, s.advertisingTextLines[static_cast<std::size_t>(i)].text);
    }
    // Cleared after all the filling, so that loading itself does not count as an edit.
    // controlsLoaded follows last and opens the way for collectSettings.
    state.unsavedChanges = false;
    state.controlsLoaded = true;
}

// Returns false and changes nothing before the first load. Afterwards it updates editedSettings
// directly and returns true even if some fields were unreadable.
bool collectSettings(SettingsWindowState& state) {
    if (!state.controlsLoaded) return false;
    core::AppSettings& s = state.editedSettings;
    s.uiLanguage = uiLanguageCodeForIndex(state.languageIndex);
    s.uiTheme = static_cast<core::UiTheme>(uiThemeCodeForIndex(state.themeIndex));
    const auto& sw = state.applicationSwitches;
    s.minimizeToTray = sw[0];
    s.closeToTray = sw[1];
    s.runAtWindowsStartup = sw[2];
    s.startProcessingOnLaunch = sw[3];
    s.startMinimizedToTray = sw[4];
    s.showErrorNotifications = sw[5];
    s.includeInpContentInLogs = sw[6];
    s.autoCompleteOpenReceipt = sw[7];
    s.extendedOutError = sw[8];
    s.includeReceiptDetailsInOut = sw[9];

    // An unreadable text gives 120 seconds and a readable one is raised to at least 30: "15" and
    // "-5" both become 30, an empty field becomes 120.
    s.deviceNotFoundNotifyAfterSeconds = wholeNumberFromText(fieldText(state, ctl::kNotifyAfterField)).value_or(120);
    if (s.deviceNotFoundNotifyAfterSeconds < 30) s.deviceNotFoundNotifyAfterSeconds = 30;

    s.inputFolder = fieldText(state, ctl::kInputFolderField);
    s.outputFolder = fieldText(state, ctl::kOutputFolderField);
    s.errorFolder = fieldText(state, ctl::kErrorFolderField);
    s.inputMask = fieldText(state, ctl::kInputMaskField);
    s.outputExtension = fieldText(state, ctl::kOutputExtensionField);

    // Only index 1 selects archiving; every other index, -1 included, means delete.
    s.successInputAction = selectedIndex(state, ctl::kSuccessActionList) == 1 ? core::SuccessInputAction::Archive
                                                                              : core::SuccessInputAction::Delete;
    s.failureInputAction = core::FailureInputAction::MoveToError;

    s.connectionType = connectionTypeForChoice(state.transportChoice);
    const std::int32_t port = selectedIndex(state, ctl::kComPortList);
    // The index is checked against comPortNames and not the display items, since the name is taken
    // from there.
    if (port >= 0 && port < static_cast<std::int32_t>(state.comPortNames.size())) {
        const std::string& listed = state.comPortNames[static_cast<std::size_t>(port)];
        const std::string normalized = device::datecs::normalizeComPortName(listed);
        // A name that cannot be normalized is stored as listed, so the selection is not lost.
        s.comPort = normalized.empty() ? listed : normalized;
    } else {
        s.comPort.clear();
    }
    // Zero stands for no usable selection; it remains if the list is missing or its index lies
    // outside.
    s.baudRate = 0;
    if (selectionInside(state, ctl::kBaudRateList)) {
        const DropDownData& rates = *findList(state, ctl::kBaudRateList);
        s.baudRate =
            wholeNumberFromText(core::encodeUtf8(rates.items[static_cast<std::size_t>(rates.selected)])).value_or(0);
    }

    s.tcpHost = composeIpv4Text(state.ipv4Field);
    // An invalid port keeps the previous one, unlike the notification delay, which falls back to a
    // default.
    if (const auto tcpPort = parseTcpPortText(fieldText(state, ctl::kTcpPortField))) s.tcpPort = *tcpPort;

    s.appendDateTimeToOutput = state.folderSwitch;
    s.logMode = selectedIndex(state, ctl::kLogModeList) == 1 ? core::LogMode::Full : core::LogMode::Normal;
    s.logFolder = fieldText(state, ctl::kLogFolderField);

    if (selectionInside(state, ctl::kUnitModeList)) {
        const std::int32_t unit = selectedIndex(state, ctl::kUnitModeList);
        // The list length alone does not protect the choices table, so the index is checked
        // against it too. If either check fails, the unit mode stays as it was.
        if (unit < static_cast<std::int32_t>(unitModeChoices().size())) {
            s.unitMode = unitModeChoices()[static_cast<std::size_t>(unit)];
        }
    }
    s.defaultUnit = fieldText(state, ctl::kDefaultUnitField);
    s.datecsDefaultUnit = s.defaultUnit;
    s.datecsDefaultUnit = s.defaultUnit;
    if (const auto impulse = wholeNumberFromText(fieldText(state, ctl::kDrawerImpulseField))) {
        // Values outside 0..65535 and unreadable texts leave the earlier impulse length in place.
        if (*impulse >= 0 && *impulse <= 65535) s.drawerImpulseMs = *impulse;
    }

    padAdvertisingLines(s);
    s.advertisingEnabled = state.advertisingSwitch;
    s.advertisingQrEnabled = state.qrSwitch;
    s.advertisingQrData = fieldText(state, ctl::kQrDataField);
    const std::int32_t qrIndex = selectedIndex(state, ctl::kQrSizeList);
    // Reverses the mapping used when loading: index 2 gives size 5. A negative index gives 3 and
    // anything from 7 up gives 10, so the result always lies within 3..10.
    s.advertisingQrSize = qrIndex < 0 ? 3 : (qrIndex >= 7 ? 10 : qrIndex + 3);
    s.advertisingPromoOrder = selectedIndex(state, ctl::kPromoOrderList) == 1 ? core::PromoOrder::AdvertisingThenQr
                                                                              : core::PromoOrder::QrThenAdvertising;
    return true;
}

}  // namespace zlv::settingswin
