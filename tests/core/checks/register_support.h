#pragma once
// What the device-check tests need of the simulated register: its answers
// scripted as bytes, and the commands its journal shows it received.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "tests/devicelink/support/sim_device_link.h"

namespace checks_test {

// "30 09 31" for "0\t1".
inline std::string hexOf(const std::string& bytes) {
    std::string hex;
    for (const unsigned char c : bytes) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%02X", c);
        hex += buf;
    }
    return hex;
}

// The next answer to command `cmd` is exactly `data` (with the register's
// status bytes); the command does not run.
inline void replyOnce(zlv::devicelink_test::SimLinkScope& sim, int cmd, const std::string& data) {
    sim.control("fault cmd=" + std::to_string(cmd) + " action=reply data=" + hexOf(data));
}

// The command code of every frame the register received, in order.
inline std::vector<int> receivedCommands(zlv::sim::Register& reg) {
    std::vector<int> codes;
    for (const auto& entry : reg.journal().entriesOfKind("rx")) {
        const std::size_t at = entry.text.find(" cmd=");
        if (at != std::string::npos) codes.push_back(std::stoi(entry.text.substr(at + 5)));
    }
    return codes;
}

// Only reads reached the register: no command outside the read-only set,
// and above all no 61 (set date and time).
inline void expectOnlyReads(zlv::sim::Register& reg) {
    static const std::set<int> reads = {50, 62, 74, 76, 90, 255};
    for (const int code : receivedCommands(reg))
        EXPECT_TRUE(reads.count(code)) << "command " << code << " reached the register";
    for (const char* kind : {"rx-bad", "duplicate"}) EXPECT_EQ(reg.journal().count(kind), 0u) << kind;
}

}  // namespace checks_test
