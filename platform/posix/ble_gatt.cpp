// No Bluetooth LE back end in this build (see platform/ble_gatt.h).
#include "platform/ble_gatt.h"

namespace zlv::platform {

BleGattBackend* platformBleGattBackend() { return nullptr; }

}  // namespace zlv::platform
