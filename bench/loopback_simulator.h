#pragma once
// The simulated register on a loopback TCP port, served by its own thread,
// for the benchmarks that measure what the system adds to an exchange; and
// the bare round trip of one frame over an open connection, the baseline
// they are compared with.

#include <cstdint>
#include <span>
#include <vector>

#include "device/datecs/v1_frame.h"
#include "platform/device_link.h"
#include "tests/devicelink/support/served_register.h"

namespace zlv::bench {

// The simulated register on a loopback port, served by its own thread.
using LoopbackSimulator = devicelink_test::ServedRegister;

// Writes one frame and reads until the answer is whole (or the line fails).
inline std::vector<std::uint8_t> roundTrip(platform::DeviceConnection& connection,
                                           std::span<const std::uint8_t> frame) {
    connection.write(frame, 1000);
    std::vector<std::uint8_t> rx;
    while (!device::datecs::isCompleteDatecsV1Response(rx)) {
        const platform::LinkIoResult r = connection.read(rx, 64, 3000);
        if ((!r.ok && !r.timedOut) || r.peerClosed) break;
    }
    return rx;
}

}  // namespace zlv::bench
