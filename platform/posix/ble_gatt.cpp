// No Bluetooth LE back end on POSIX: the product is a Windows program and
// this build serves development and tests, which install a fake back end
// (platform/ble_gatt.h).
#include "platform/ble_gatt.h"

namespace zlv::platform {

BleGattBackend* platformBleGattBackend() { return nullptr; }

}  // namespace zlv::platform
