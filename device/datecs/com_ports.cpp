/*
 * Merges the port names read by the platform layer into a sorted list without duplicates for the
 * discovery report, and builds the selectable list for the settings window. Both paths share the
 * upper-casing and the number-aware comparison below. Discovery adds its two sources in a fixed
 * order, and the first to name a port decides its description and source. The settings path
 * normalises and filters the device names, sorts them and then looks up the configured port. No
 * state is kept between calls.
 */
#include "device/datecs/com_ports.h"

#include <algorithm>
#include <cstring>

#include "core/util/text.h"
#include "device/datecs/report_text.h"
#include "device/datecs/serial_session.h"

namespace zlv::device::datecs {
namespace {

bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// False when from is at or past the end, so an empty run does not count as digits and a bare "COM"
// is rejected by the callers.
bool allDigits(const std::string& text, std::size_t from) {
    return from < text.size() && std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), isDigit);
}

// The value of a run of digits, saturated just above limit.
std::uint64_t digitsValue(const std::string& text, std::size_t from, std::uint64_t limit) {
    std::uint64_t v = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        v = v * 10 + static_cast<std::uint64_t>(text[i] - '0');
        // Stopping here keeps long digit runs from wrapping: v is at most limit before the next
        // multiplication, so limit * 10 + 9 must fit in 64 bits.
        if (v > limit) return limit + 1;
    }
    return v;
}

// The number of COMn (upper-cased), -1 when the name is not of that form.
std::int64_t comNumber(const std::string& upper) {
    if (upper.size() < 4 || upper.compare(0, 3, "COM") != 0 || !allDigits(upper, 3)) return -1;
    // The saturated result, INT64_MAX / 10 + 1, still fits the signed type, so the cast cannot
    // turn a huge number into the -1 that means "no number".
    return static_cast<std::int64_t>(digitsValue(upper, 3, INT64_MAX / 10));
}

void addDiscoveredComPort(ComPortDiscoveryResult& r, ComPortInfo port) {
    // Upper-casing comes before the duplicate search, which compares exact text; otherwise "com3"
    // and "COM3" would become two entries.
    port.portName = toUpperCopy(port.portName);
    if (!isValidComPortName(port.portName)) return;
    for (const ComPortInfo& p : r.ports) {
        if (p.portName == port.portName) return;
    }
    if (port.description.empty()) port.description = port.portName;
    r.ports.push_back(std::move(port));
}


}  // namespace

std::string toUpperCopy(const std::string& text) { return core::asciiUpper(text); }

std::string removeWhitespace(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (!isCSpace(c)) out += c;
    }
    return out;
}

bool equalsIgnoreCase(const std::string& a, const std::string& b) { return toUpperCopy(a) == toUpperCopy(b); }

bool compareComPortNameTexts(const std::string& a, const std::string& b) {
    const std::string ua = toUpperCopy(a);
    const std::string ub = toUpperCopy(b);
    const std::int64_t na = comNumber(ua);
    const std::int64_t nb = comNumber(ub);
    // Numbers decide when both are positive and differ: COM2 sorts before COM10 because 2 < 10,
    // although as text "COM10" comes first. COM007 and COM7 both give 7 and fall through to the
    // text comparison.
    if (na > 0 && nb > 0 && na != nb) return na < nb;
    return ua < ub;
}

bool compareComPortNames(const ComPortInfo& a, const ComPortInfo& b) {
    return compareComPortNameTexts(a.portName, b.portName);
}

bool compareComPortNames(const ComPortEntry& a, const ComPortEntry& b) {
    return compareComPortNameTexts(a.portName, b.portName);
}

std::string normalizeComPortName(const std::string& text) {
    const std::string s = toUpperCopy(removeWhitespace(text));
    if (s.empty()) return s;
    // Bare digits keep their leading zeros; the value serves for the range check alone. "0" is
    // refused, and so is "2147483648", which saturates just above the limit.
    if (allDigits(s, 0)) {
        const std::uint64_t v = digitsValue(s, 0, 2147483647u);
        return v >= 1 && v <= 2147483647u ? "COM" + s : std::string{};
    }
    // A limit of 1 is enough here, since the test asks whether the number is zero: COM0 gives 0
    // and is refused, COM12 stops early with 2 and passes.
    if (s.size() > 3 && s.compare(0, 3, "COM") == 0 && allDigits(s, 3) && digitsValue(s, 3, 1) > 0) return s;
    return {};
}

std::string wideCStringToUtf8(const char16_t* text) {
    // The null test must come first, because building the string view reads characters up to the
    // terminator.
    if (text == nullptr || *text == u'\0') return {};
    return core::wideToUtf8(std::u16string_view(text));
}

ComPortDiscoveryResult discoverComPorts() { return discoverComPortsFrom(platform::readComPortSources()); }

ComPortDiscoveryResult discoverComPortsFrom(const platform::ComPortSources& sources) {
    ComPortDiscoveryResult r;
    // An unreadable map is a warning and does not end discovery; the device names below may still
    // supply ports.
    if (!sources.mapReadable) {
        r.warnings.push_back("Registry SERIALCOMM enumeration unavailable");
    } else {
        for (const platform::ComPortMapValue& v : sources.mapValues) {
            addDiscoveredComPort(r, {v.data, v.name + " -> " + v.data, sources.mapSource, true});
        }
    }
    if (sources.hasDeviceNames) {
        if (!sources.deviceNamesReadable) {
            r.warnings.push_back("QueryDosDevice enumeration failed");
        } else if (sources.deviceNames.empty() || sources.deviceNames.front().empty()) {
            r.warnings.push_back("QueryDosDevice returned no MS-DOS device names");
        } else {
            for (const std::string& name : sources.deviceNames) {
                // An empty name marks the end of the list, so names after it are ignored.
                if (name.empty()) break;
                // Ports already found in the map are dropped here, keeping the map's fuller
                // description.
                addDiscoveredComPort(r, {name, name, kDosDeviceSource, true});
            }
        }
    }
    std::stable_sort(r.ports.begin(), r.ports.end(),
                     [](const ComPortInfo& a, const ComPortInfo& b) { return compareComPortNames(a, b); });
    // ok is set even when a source failed or no port was found; those outcomes show up in the
    // warnings.
    r.ok = true;
    if (r.ports.empty()) {
        r.warnings.push_back(
            "No COM ports were discovered. A USB fiscal device may appear only after driver installation.");
    }
    return r;
}

std::string formatComPortDiscoveryReport(const ComPortDiscoveryResult& r) {
    std::string out = "Windows COM port discovery\n";
    out += "No COM port is opened by this command.\n";
    out += std::string("ok=") + yesNoText(r.ok) + "\n";
    out += "portCount=" + std::to_string(r.ports.size()) + "\n";
    out += "\nWarnings:\n";
    out += dashListText(r.warnings);
    out += "\nErrors:\n";
    out += dashListText(r.errors);
    out += "\nPorts:\n";
    if (r.ports.empty()) out += "- none\n";
    for (const ComPortInfo& p : r.ports) {
        out += "- " + p.portName + " | " + p.description + " | source=" + p.source +
               " | probablyAvailable=" + yesNoText(p.probablyAvailable) + "\n";
    }
    return out;
}

// portName may come back empty when the device's name cannot be normalised, so callers must check
// it, as listComPortEntries does. A hardware id with neither prefix leaves the kind at Other.
ComPortEntry comPortEntryFromDevice(const platform::ComPortDevice& device) {
    ComPortEntry e;
    e.portName = normalizeComPortName(device.portName);
    e.displayName = device.friendlyName;
    e.hardwareId = device.hardwareId;
    const std::string id = toUpperCopy(device.hardwareId);
    if (id.starts_with("USB\\VID_")) {
        e.kind = ComPortKind::UsbSerial;
    } else if (id.starts_with("BTHENUM")) {
        e.kind = ComPortKind::BluetoothSerial;
    }
    e.present = true;
    return e;
}

std::vector<ComPortEntry> listComPortEntries() {
    std::vector<ComPortEntry> entries;
    for (const platform::ComPortDevice& d : platform::listComPortDevices()) {
        ComPortEntry e = comPortEntryFromDevice(d);
        if (!e.portName.empty()) entries.push_back(std::move(e));
    }
    return entries;
}

ComPortChoiceList buildComPortChoices(std::vector<ComPortEntry>& entries, const std::string& configuredPort) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ComPortEntry& a, const ComPortEntry& b) { return compareComPortNames(a, b); });
    const std::string wanted = normalizeComPortName(configuredPort);
    ComPortChoiceList list;
    list.entries = std::move(entries);
    // A moved-from vector has unspecified contents; clearing it guarantees the empty list promised
    // to the caller.
    entries.clear();
    // With no usable configured port, selectedIndex stays -1 and nothing is added.
    if (wanted.empty()) return list;
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
        if (equalsIgnoreCase(list.entries[i].portName, wanted)) {
            list.selectedIndex = static_cast<std::int32_t>(i);
            return list;
        }
    }
    // The missing port is appended after sorting, so it stands last whatever its number. With COM1
    // and COM9 present and "7" configured, COM7 lands at index 2 and is selected.
    ComPortEntry absent;
    absent.portName = wanted;
    absent.kind = ComPortKind::Other;
    absent.present = false;
    list.entries.push_back(std::move(absent));
    list.selectedIndex = static_cast<std::int32_t>(list.entries.size() - 1);
    return list;
}

std::string formatComPortChoiceLabel(const std::string& portName, const std::string& displayName, ComPortKind kind,
                                     bool present, const std::string& kindLabel, const std::string& absentLabel) {
    std::string label = "[" + portName + "]";
    if (present) {
        if (kind == ComPortKind::UsbSerial && !displayName.empty() && displayName != portName) {
            std::string rest = displayName;
            const std::string ending = " (" + portName + ")";
            // The size test must precede the subtraction, which would wrap for a name shorter than
            // the ending. For COM5, "USB Serial (COM5)" becomes "USB Serial", and with kind label
            // "USB" the result is "[COM5] USB Serial (USB)".
            if (rest.size() >= ending.size() && rest.compare(rest.size() - ending.size(), ending.size(), ending) == 0) {
                rest.erase(rest.size() - ending.size());
            }
            if (!rest.empty() && rest != portName) label += " " + rest;
        }
        if (!kindLabel.empty()) label += " (" + kindLabel + ")";
    } else if (!absentLabel.empty()) {
        label += " " + absentLabel;
    }
    return label;
}

}  // namespace zlv::device::datecs
