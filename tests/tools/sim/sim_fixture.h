/*
 * Gives a test its own register and endpoint on a clock the test moves by hand, with processing
 * times cut to a few milliseconds. make() replaces the register, the endpoint and the sequence
 * counter, while the clock runs on from where it stood. A command passes from must() or ask() to
 * raw(), which frames it under the next sequence, and comes back parsed.
 */
#pragma once
// A register in the test's process on a stepped clock, spoken to with the
// tests' own frames.

#include <gtest/gtest.h>

#include <memory>

#include "tests/tools/sim/sim_test_util.h"
#include "tools/sim/sim_endpoint.h"
#include "tools/sim/sim_register.h"

namespace simtest {

inline zlv::sim::RegisterOptions fastOptions() {
    zlv::sim::RegisterOptions o;
    o.readMs = 1;
    o.printMs = 2;
    o.reportMs = 3;
    o.synIntervalMs = 60;
    return o;
}

class SimRegisterTest : public ::testing::Test {
protected:
    zlv::sim::ManualTime time;
    std::unique_ptr<zlv::sim::Register> reg;
    std::unique_ptr<zlv::sim::Endpoint> ep;
    std::uint8_t seq = 0x20;

    void SetUp() override { make(fastOptions()); }

    void make(zlv::sim::RegisterOptions o, zlv::sim::RegisterState s = {}) {
        // The endpoint was built on the old register, so it goes first, before that register is
        // destroyed.
        ep.reset();
        reg = std::make_unique<zlv::sim::Register>(time, s, o);
        ep = std::make_unique<zlv::sim::Endpoint>(*reg);
        seq = 0x20;
    }

    std::uint8_t nextSeq() {
        const std::uint8_t s = seq;
        // After 0xFF comes 0x20 again, so the sequence stays within 0x20..0xFF.
        seq = seq == 0xFF ? 0x20 : static_cast<std::uint8_t>(seq + 1);
        return s;
    }

    std::string raw(unsigned cmd, const std::string& data = "", int limitMs = 5000) {
        return ep->transact(time, request(nextSeq(), cmd, data), limitMs, 1);
    }

    Reply ask(unsigned cmd, const std::string& data = "") { return parse(raw(cmd, data)); }

    // A command that must succeed.
    Reply must(unsigned cmd, const std::string& data = "") {
        Reply r = ask(cmd, data);
        EXPECT_TRUE(r.frame && r.bccOk) << "cmd " << cmd;
        EXPECT_EQ(r.code(), 0) << "cmd " << cmd << " data " << r.data;
        return r;
    }

    void set(const std::string& key, const std::string& value) {
        std::string e;
        // A failed ASSERT returns from this helper alone; the calling test runs on.
        ASSERT_TRUE(reg->setState(key, value, &e)) << e;
    }

    std::size_t count(const std::string& kind) { return reg->journal().count(kind); }
};

}  // namespace simtest
