/*
 * Pins the answers of a transport that does no device I/O: mode 0 accepts, mode 1 times out, mode
 * 2 fails with the code given to the constructor, and other modes report an internal error.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/jobs/fiscal_transport.h"

namespace {

using zlv::transport::FakeTransport;
using zlv::transport::FiscalTransport;

TEST(FakeTransport, ModesThroughTheBaseClass) {
    struct Case {
        int mode;
        int ok;
        std::string code;
        std::string message;
        bool hasDetail;
    };
    const Case cases[] = {
        {0, 1, "", "FakeTransport: command accepted (no device I/O)", false},
        {1, 0, "TIMEOUT", "Simulated transport timeout", true},
        {2, 0, "FISCAL_ERROR", "Simulated fiscal device error", true},
        {3, 0, "INTERNAL", "Unknown FakeTransport simulation mode", false},
        {-1, 0, "INTERNAL", "Unknown FakeTransport simulation mode", false},
    };
    for (const auto& c : cases) {
        // Held through the base class, as code that knows only the interface would use it, so name
        // and send are reached by virtual dispatch.
        std::unique_ptr<FiscalTransport> t = std::make_unique<FakeTransport>(c.mode, "FISCAL_ERROR");
        EXPECT_EQ(t->name(), "FakeTransport");
        for (int repeat = 0; repeat < 2; ++repeat) {  // no state between calls
            const auto r = t->send("S;Bread;A;1.50;1");
            EXPECT_EQ(r.ok, c.ok) << c.mode;
            EXPECT_EQ(r.code, c.code) << c.mode;
            EXPECT_EQ(r.message, c.message) << c.mode;
            EXPECT_EQ(r.detail.has_value(), c.hasDetail) << c.mode;
            // The two simulated failures hand back the command that was sent; success and an
            // unknown mode carry no detail.
            if (c.hasDetail) {
                EXPECT_EQ(*r.detail, "S;Bread;A;1.50;1");
            }
        }
    }
    // Shows that the mode 2 code comes from the constructor argument and is not fixed.
    FakeTransport custom(2, "PAPER_OUT");
    EXPECT_EQ(custom.send("X").code, "PAPER_OUT");
}

}  // namespace
