#pragma once
// The machine's serial ports, two read-only views; neither opens a port.
// discoverComPorts: the port names the system announces (the serial-port
// map, then the MS-DOS device names), one entry per port, COM2 before
// COM10. buildComPortChoices: the settings window's ordered port choices
// with the configured port selected (and added when it is absent).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com_ports.h"

namespace zlv::device::datecs {

inline constexpr const char* kSerialCommSource = "registry:HARDWARE\\DEVICEMAP\\SERIALCOMM";
inline constexpr const char* kDosDeviceSource = "QueryDosDevice";

struct ComPortInfo {
    std::string portName;  // upper case, a valid port name
    std::string description;
    std::string source;
    bool probablyAvailable = true;
};

struct ComPortDiscoveryResult {
    bool ok = false;
    std::vector<ComPortInfo> ports;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
};

enum class ComPortKind : std::int32_t { Other = 0, UsbSerial = 1, BluetoothSerial = 2 };

struct ComPortEntry {
    std::string portName;
    std::string displayName;
    std::string hardwareId;
    ComPortKind kind = ComPortKind::Other;
    bool present = true;
};

struct ComPortChoiceList {
    std::vector<ComPortEntry> entries;
    std::int32_t selectedIndex = -1;
};

ComPortDiscoveryResult discoverComPorts();
// The merge of discoverComPorts over given sources.
ComPortDiscoveryResult discoverComPortsFrom(const platform::ComPortSources& sources);
std::string formatComPortDiscoveryReport(const ComPortDiscoveryResult& result);

// COM2 before COM10; equal numbers and other names by upper-cased text.
bool compareComPortNames(const ComPortInfo& a, const ComPortInfo& b);
bool compareComPortNames(const ComPortEntry& a, const ComPortEntry& b);
bool compareComPortNameTexts(const std::string& a, const std::string& b);

std::string toUpperCopy(const std::string& text);
std::string removeWhitespace(const std::string& text);
bool equalsIgnoreCase(const std::string& a, const std::string& b);
// " com 5 " -> COM5, "3" -> COM3, "007" -> COM007; empty for anything else.
std::string normalizeComPortName(const std::string& text);
std::string wideCStringToUtf8(const char16_t* text);

// The present devices of the Ports class as entries (names normalised,
// devices without a usable port name left out, kind from the hardware id).
std::vector<ComPortEntry> listComPortEntries();
ComPortEntry comPortEntryFromDevice(const platform::ComPortDevice& device);

// Takes the entries over (leaving the caller's list empty).
ComPortChoiceList buildComPortChoices(std::vector<ComPortEntry>& entries, const std::string& configuredPort);
std::string formatComPortChoiceLabel(const std::string& portName, const std::string& displayName, ComPortKind kind,
                                     bool present, const std::string& kindLabel, const std::string& absentLabel);

}  // namespace zlv::device::datecs
