// Sale lines with a negative price: the register takes the amount off the
// receipt, rounded to the hundredth with halves away from zero.
#include <gtest/gtest.h>

#include "tests/tools/sim/sim_fixture.h"

using namespace zlv::sim;

namespace {

class SimVoidLine : public simtest::SimRegisterTest {};

TEST_F(SimVoidLine, ANegativePriceTakesItsAmountOffTheReceipt) {
    must(48, "1\t9517\t1\t");
    EXPECT_EQ(must(49, "Tea\t1\t3.00\t1\t\t\t0\tbuc\t").field(2), "3.00");
    // -1.25 x 0.5 = -0.625, rounded away from zero to -0.63.
    EXPECT_EQ(must(49, "Deposit\t1\t-1.25\t0.5\t\t\t0\tbuc\t").field(2), "2.37");
    ASSERT_EQ(count("sale"), 2u);
    const std::string line = reg->journal().entriesOfKind("sale")[1].text;
    EXPECT_NE(line.find("price=-1.25"), std::string::npos) << line;
    EXPECT_NE(line.find("total=-0.63"), std::string::npos) << line;
    must(53, "0\t2.37\t");
    must(56);
    ASSERT_EQ(count("receipt-close"), 1u);
    EXPECT_NE(reg->journal().entriesOfKind("receipt-close")[0].text.find("total=2.37"), std::string::npos);
}

TEST_F(SimVoidLine, MalformedOrUnbalancedNegativeLinesAreRefused) {
    must(48, "1\t9517\t1\t");
    must(49, "Tea\t1\t3.00\t1\t\t\t0\tbuc\t");
    struct Case {
        const char* data;
        int code;
    };
    const Case cases[] = {
        {"X\t1\t-\t1\t\t\t0\tbuc\t", err::kSyntax},
        {"X\t1\t--1.00\t1\t\t\t0\tbuc\t", err::kSyntax},
        // A discount cannot leave a line at zero or below.
        {"X\t1\t-1.00\t1\t2\t10\t0\tbuc\t", err::kValueRange},
    };
    for (const Case& c : cases) {
        const simtest::Reply r = ask(49, c.data);
        EXPECT_EQ(r.code(), c.code) << c.data;
        EXPECT_EQ(r.status[0] & 0x01, 0x01) << c.data;
    }
    EXPECT_EQ(count("sale"), 1u);
    EXPECT_EQ(must(76).field(6), "3.00");
}

// A void takes off only what the receipt has sold in its own tax group,
// net of earlier voids there (the manual's rule for a negative price).
TEST_F(SimVoidLine, AVoidPastWhatItsGroupSoldIsRefused) {
    must(48, "1\t9517\t1\t");
    must(49, "Tea\t1\t3.00\t1\t\t\t0\tbuc\t");
    struct Case {
        const char* data;
        bool taken;
    };
    const Case cases[] = {
        {"Bread back\t2\t-0.50\t1\t\t\t0\tbuc\t", false},  // nothing sold in group 2
        {"Tea back\t1\t-2.00\t1\t\t\t0\tbuc\t", true},
        {"Tea back\t1\t-1.50\t1\t\t\t0\tbuc\t", false},  // 1.00 left in group 1
        {"Tea back\t1\t-1.00\t1\t\t\t0\tbuc\t", true},
    };
    for (const Case& c : cases) {
        const simtest::Reply r = ask(49, c.data);
        EXPECT_EQ(r.code(), c.taken ? 0 : err::kValueRange) << c.data;
    }
    EXPECT_EQ(count("sale"), 3u);
    EXPECT_EQ(must(76).field(6), "0.00");
}

}  // namespace
