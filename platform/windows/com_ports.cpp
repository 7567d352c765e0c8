// Windows port discovery: the registry's serial-port map, the MS-DOS device
// names and the present devices of the Ports class (SetupAPI).
#include "platform/com_ports.h"

#include <windows.h>
#include <setupapi.h>

#include <vector>

#include "platform/text_encoding.h"

namespace zlv::platform {
namespace windows {

// Turns length UTF-16 units into UTF-8 without needing a terminator. Null, zero length and text
// the converter rejects all give an empty string, so a caller cannot tell them apart.
std::string utf8Of(const wchar_t* text, std::size_t length) {
    std::string out;
    if (text == nullptr || length == 0) return out;
    if (!utf16ToUtf8(reinterpret_cast<const char16_t*>(text), length, out)) out.clear();
    return out;
}

std::string utf8OfCString(const wchar_t* text) { return text == nullptr ? std::string{} : utf8Of(text, wcslen(text)); }

// The first string of a device's registry property as UTF-8; empty when the
// property is missing, unreadable, not a string or empty.
std::string readDeviceRegistryPropertyUtf8(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property) {
    // The first call has no buffer and only asks for the size, so its return value is ignored; a
    // size of 0 means there is nothing to read.
    DWORD size = 0;
    DWORD type = 0;
    SetupDiGetDeviceRegistryPropertyW(set, device, property, &type, nullptr, 0, &size);
    if (size == 0) return {};
    // The two extra zero characters guarantee a terminator, because registry strings may be stored
    // without one and the length is measured up to the first zero.
    std::vector<BYTE> buffer(size + sizeof(wchar_t) * 2, 0);
    if (!SetupDiGetDeviceRegistryPropertyW(set, device, property, &type, buffer.data(), size, nullptr)) return {};
    if (type != REG_SZ && type != REG_MULTI_SZ) return {};
    const auto* text = reinterpret_cast<const wchar_t*>(buffer.data());
    if (text[0] == L'\0') return {};
    return utf8OfCString(text);
}

}  // namespace windows

namespace {

// {4D36E978-E325-11CE-BFC1-08002BE10318}
const GUID kPortsClass = {0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

// Leaves mapReadable untouched when the key does not open, so an unreadable map differs from a
// readable one without values.
void readSerialCommMap(ComPortSources& s) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return;
    }
    s.mapReadable = true;
    // A value that does not fit (name 512 bytes, data 256 bytes) or is not a
    // string is skipped; the index runs until the key has no more values.
    for (DWORD index = 0; index < 65536; ++index) {
        wchar_t name[256];
        BYTE data[256];
        // RegEnumValueW overwrites both sizes, so they are set to the full capacity again for each
        // value. On success nameChars excludes the terminator, while dataBytes counts whatever is
        // stored.
        DWORD nameChars = 256;
        DWORD dataBytes = sizeof data;
        DWORD type = 0;
        const LONG rc = RegEnumValueW(key, index, name, &nameChars, nullptr, &type, data, &dataBytes);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS || type != REG_SZ) continue;
        // Data that holds COM3 with its terminator is 10 bytes, so 5 characters, and the trim
        // below leaves 4.
        std::size_t chars = dataBytes / sizeof(wchar_t);
        const auto* text = reinterpret_cast<const wchar_t*>(data);
        while (chars > 0 && text[chars - 1] == L'\0') --chars;
        s.mapValues.push_back({windows::utf8Of(name, nameChars), windows::utf8Of(text, chars)});
    }
    RegCloseKey(key);
}

// Fills deviceNames from one block of strings, each ended by a zero, with an empty string closing
// the list. hasDeviceNames is set even when the query fails; deviceNamesReadable is set only after
// it succeeds.
void readDosDeviceNames(ComPortSources& s) {
    s.hasDeviceNames = true;
    // The whole list: the buffer grows until the names fit.
    std::vector<wchar_t> buffer(64 * 1024);
    DWORD length = 0;
    for (;;) {
        length = QueryDosDeviceW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length != 0) break;
        // Only a buffer that is too small is worth another try. Doubling from 65536 characters
        // ends at 16777216, where one last attempt is made.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || buffer.size() >= 16u * 1024u * 1024u) return;
        buffer.assign(buffer.size() * 2, L'\0');
    }
    s.deviceNamesReadable = true;
    for (DWORD at = 0; at < length && buffer[at] != L'\0';) {
        // The search is bounded by the returned length, and the step of n + 1 passes the
        // terminator to reach the next name.
        const std::size_t n = wcsnlen(buffer.data() + at, length - at);
        s.deviceNames.push_back(windows::utf8Of(buffer.data() + at, n));
        at += static_cast<DWORD>(n) + 1;
    }
}

// Reads the PortName value from the device's own hardware key. A missing key, a missing value or
// another type gives an empty name.
std::string portNameOf(HDEVINFO set, SP_DEVINFO_DATA* device) {
    HKEY key = SetupDiOpenDevRegKey(set, device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) return {};
    wchar_t value[256] = {};
    // One character is held back, so the zero-filled array still ends in a terminator when the
    // stored string has none.
    DWORD bytes = sizeof value - sizeof(wchar_t);
    DWORD type = 0;
    std::string name;
    if (RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes) == ERROR_SUCCESS &&
        type == REG_SZ) {
        name = windows::utf8OfCString(value);
    }
    RegCloseKey(key);
    return name;
}

}  // namespace

ComPortSources readComPortSources() {
    ComPortSources s;
    s.mapSource = "registry:HARDWARE\\DEVICEMAP\\SERIALCOMM";
    readSerialCommMap(s);
    readDosDeviceNames(s);
    return s;
}

std::vector<ComPortDevice> listComPortDevices() {
    std::vector<ComPortDevice> devices;
    HDEVINFO set = SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return devices;
    for (DWORD i = 0;; ++i) {
        SP_DEVINFO_DATA device{};
        // SetupAPI checks cbSize to recognise the structure and fails the call when it is not set.
        device.cbSize = sizeof device;
        if (!SetupDiEnumDeviceInfo(set, i, &device)) break;
        ComPortDevice d;
        // A device without a readable port name is still listed, with portName empty. The hardware
        // ID property holds several strings, of which the helper keeps the first.
        d.portName = portNameOf(set, &device);
        d.friendlyName = windows::readDeviceRegistryPropertyUtf8(set, &device, SPDRP_FRIENDLYNAME);
        d.hardwareId = windows::readDeviceRegistryPropertyUtf8(set, &device, SPDRP_HARDWAREID);
        devices.push_back(std::move(d));
    }
    SetupDiDestroyDeviceInfoList(set);
    return devices;
}

}  // namespace zlv::platform
