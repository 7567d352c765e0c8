/*
 * Checks how the print width is read from the register and how a fallback of 42 columns takes over
 * when no usable width comes back. Two tests call the field splitter and the fallback builder
 * directly. The other two set up a simulated register, call readPrintColumns and count the
 * requests in the register's journal. The cache behind readPrintColumns outlives a single test, so
 * these two empty it before the first read and again at the end; otherwise a width kept earlier
 * would answer in place of the register.
 */
#include "core/checks/print_width.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/devicelink/support/sim_device_link.h"

namespace zlv::core {
namespace {

// Counts from the register's side, so a width served from the cache adds nothing. This is how the
// tests tell a real read from a cached one.
std::size_t parameterReads(devicelink_test::SimLinkScope& link) {
    std::size_t n = 0;
    for (const auto& e : link.reg().journal().entriesOfKind("rx")) {
        if (e.text.find("cmd=255") != std::string::npos) ++n;
    }
    return n;
}

TEST(PrintWidth, AnswerFields) {
    using V = std::vector<std::string>;
    // Each tab ends a field and the rest after the last tab is a field too, so n tabs give n+1
    // fields and empty text gives one empty field. Bytes outside printable ASCII are dropped
    // without splitting: "4\r\n8\x01\xC3" becomes "48".
    EXPECT_EQ(splitPrintableAnswerFields(""), V{""});
    EXPECT_EQ(splitPrintableAnswerFields("0\t48\t"), (V{"0", "48", ""}));
    EXPECT_EQ(splitPrintableAnswerFields("4\r\n8\x01\xC3"), V{"48"});
    EXPECT_EQ(splitPrintableAnswerFields("\t\t"), (V{"", "", ""}));
}

TEST(PrintWidth, FallbackMessage) {
    const PrintColumnsRead plain = makePrintColumnsFallback("timeout", "");
    EXPECT_EQ(plain.message, "print columns: fallback 42 (timeout)");
    EXPECT_EQ(plain.columns, 42);
    EXPECT_TRUE(plain.fallbackUsed);
    EXPECT_FALSE(plain.readFromDevice || plain.fromCache);
    EXPECT_EQ(makePrintColumnsFallback("unparseable PrintColumns value", "0.abc.").message,
              "print columns: fallback 42 (unparseable PrintColumns value, answer=0.abc.)");
}

// What the register answers, and what the job is planned with.
TEST(PrintWidth, FromTheRegister) {
    struct Case {
        const char* name;
        int registerColumns;
        const char* fault;
        int columns;
        bool fromDevice;
        const char* message;  // the whole message, or its start when it ends in "*"
    };
    const Case cases[] = {
        {"a width", 48, nullptr, 48, true, "print columns: 48 (read from device)"},
        {"the narrowest", 20, nullptr, 20, true, "print columns: 20 (read from device)"},
        {"too wide", 81, nullptr, 42, false,
         "print columns: fallback 42 (unparseable PrintColumns value, answer=0.81.)"},
        {"too narrow", 19, nullptr, 42, false,
         "print columns: fallback 42 (unparseable PrintColumns value, answer=0.19.)"},
        {"name refused", 48, "cmd=255 action=error code=-112202", 42, false,
         "print columns: fallback 42 (command 255 rejected parameter name PrintColumns, answer=-112202.)"},
        {"no answer", 48, "cmd=255 action=noanswer", 42, false, "print columns: fallback 42 (*"},
        {"NAK", 48, "cmd=255 action=nak", 42, false, "print columns: fallback 42 (*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::RegisterState state;
        state.printColumns = c.registerColumns;
        devicelink_test::SimLinkScope link(state);
        if (c.fault) link.control(std::string("fault ") + c.fault);
        // The cases share one process, so without this reset the 48 read in the first case would
        // answer the later ones and the count of one request below would fail.
        resetPrintColumnsCache();
        const PrintColumnsRead r = readPrintColumns(link.comConfig());
        EXPECT_EQ(r.columns, c.columns);
        EXPECT_EQ(r.readFromDevice, c.fromDevice);
        EXPECT_NE(r.readFromDevice, r.fallbackUsed);
        EXPECT_FALSE(r.fromCache);
        const std::string expected = c.message;
        if (expected.back() == '*') {
            EXPECT_EQ(r.message.rfind(expected.substr(0, expected.size() - 1), 0), 0u) << r.message;
            // The expected text still counts its "*": a 28-character prefix makes 29, so the
            // message needs at least 30 characters to pass.
            EXPECT_GT(r.message.size(), expected.size()) << "a reason is given";
        } else {
            EXPECT_EQ(r.message, expected);
        }
        EXPECT_EQ(parameterReads(link), 1u);
    }
    resetPrintColumnsCache();
}

// One read per process and endpoint; a fallback is never kept, so the next
// read asks the register again. The cache answers without a message.
TEST(PrintWidth, CachedPerEndpointAndNeverAFallback) {
    sim::RegisterState state;
    // A width of 999 is out of range, so the first read falls back and leaves the cache empty.
    state.printColumns = 999;
    devicelink_test::SimLinkScope link(state);
    resetPrintColumnsCache();
    AppConfig config = link.comConfig();
    const PrintColumnsRead first = readPrintColumns(config);
    EXPECT_TRUE(first.fallbackUsed);
    EXPECT_FALSE(first.message.empty());

    link.control("set print-columns 56");
    const PrintColumnsRead asked = readPrintColumns(config);
    EXPECT_EQ(asked.columns, 56);
    EXPECT_TRUE(asked.readFromDevice);
    EXPECT_FALSE(asked.fromCache);
    EXPECT_EQ(parameterReads(link), 2u);
    const PrintColumnsRead cached = readPrintColumns(config);
    EXPECT_EQ(cached.columns, 56);
    EXPECT_TRUE(cached.fromCache);
    EXPECT_EQ(cached.message, "");
    // The count stays at two because the third call was answered from the cache.
    EXPECT_EQ(parameterReads(link), 2u);

    // A TCP endpoint is another key, whatever its port and baud rate fields hold.
    link.control("set print-columns 48");
    AppConfig tcp = link.tcpConfig();
    tcp.comPort = config.comPort;
    tcp.baudRate = config.baudRate;
    const PrintColumnsRead other = readPrintColumns(tcp);
    EXPECT_EQ(other.columns, 48);
    EXPECT_FALSE(other.fromCache);
    EXPECT_EQ(parameterReads(link), 3u);
    EXPECT_TRUE(readPrintColumns(tcp).fromCache);
    resetPrintColumnsCache();
}

}  // namespace
}  // namespace zlv::core
