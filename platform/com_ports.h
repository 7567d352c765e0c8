#pragma once
// Where the machine announces its serial ports. Nothing here opens a port.
//
// Windows: the registry's serial-port map HKLM\HARDWARE\DEVICEMAP\SERIALCOMM
// (value name \Device\Serial0, data COM3), the MS-DOS device names
// (QueryDosDevice), and the present devices of the Ports class (SetupAPI).
// POSIX: the port mapping the serial back end opens through, the
// environment variables ZELVANE_COMn=<device path> (platform/device_link.h):
// each is a map entry (value name the device path, data COMn) and a device
// of the port list; there is no MS-DOS device list.

#include <string>
#include <vector>

namespace zlv::platform {

struct ComPortMapValue {
    std::string name;  // UTF-8
    std::string data;  // UTF-8, the port name as written there
};

struct ComPortSources {
    std::string mapSource;  // "registry:HARDWARE\DEVICEMAP\SERIALCOMM" or the POSIX mapping's label
    bool mapReadable = false;
    std::vector<ComPortMapValue> mapValues;  // string values only, in the order read
    bool hasDeviceNames = false;             // the platform has an MS-DOS device list
    bool deviceNamesReadable = false;
    std::vector<std::string> deviceNames;  // up to the first empty name
};

ComPortSources readComPortSources();

// One present device of the Ports class, as the settings window lists them.
struct ComPortDevice {
    std::string portName;      // as the device's registry key names it (not normalised)
    std::string friendlyName;  // SPDRP_FRIENDLYNAME, empty when unreadable
    std::string hardwareId;    // first SPDRP_HARDWAREID, empty when unreadable
};

std::vector<ComPortDevice> listComPortDevices();

}  // namespace zlv::platform
