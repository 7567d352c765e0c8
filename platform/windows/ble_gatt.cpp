// No Bluetooth LE back end in the Windows build yet: it needs the Windows
// Runtime Bluetooth LE and GATT interfaces (Windows.Devices.Bluetooth),
// which this toolchain does not declare. The session then fails every open
// with "Bluetooth LE is not available in this build" (platform/ble_gatt.h).
#include "platform/ble_gatt.h"

namespace zlv::platform {

BleGattBackend* platformBleGattBackend() { return nullptr; }

}  // namespace zlv::platform
