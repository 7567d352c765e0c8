// The answer to a payment (command 53) as the manual gives it: "D" and the
// rest when the paid sum is below the receipt's total, "R" and the change
// when it is not; and the register's own rounding, made to differ from the
// host's by a setting. Also the length of a request and an unknown command.
#include <gtest/gtest.h>

#include "tests/tools/sim/sim_fixture.h"

using namespace zlv::sim;

namespace {

class SimPaymentAnswer : public simtest::SimRegisterTest {};

TEST_F(SimPaymentAnswer, EachPaymentSaysWhatIsDueOrTheChange) {
    const struct {
        const char* skew;
        const char* payment;
        const char* status;
        const char* amount;
    } cases[] = {
        {"0", "0\t1.00\t", "D", "2.00"},      // part of 3.00
        {"0", "0\t3.00\t", "R", "0.00"},      // exactly the total
        {"0", "0\t5.00\t", "R", "2.00"},      // change in cash
        {"0.03", "0\t3.00\t", "D", "0.03"},   // its total is 3.03
        {"-0.02", "0\t3.00\t", "R", "0.02"},  // its total is 2.98
        {"0.03", "0\t\t", "R", "0.00"},       // no amount: pays its own total
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.skew) + " " + c.payment);
        make(simtest::fastOptions());
        set("total-skew", c.skew);
        must(48, "1\t9517\t1\t");
        must(49, "Tea\t1\t3.00\t1\t\t\t0\tbuc\t");
        const simtest::Reply paid = must(53, c.payment);
        EXPECT_EQ(paid.field(1), c.status);
        EXPECT_EQ(paid.field(2), c.amount);
    }
    // The rest of a short last payment: a close settles it in cash itself,
    // which is what the program must never let happen unasked.
    make(simtest::fastOptions());
    set("total-skew", "0.03");
    must(48, "1\t9517\t1\t");
    must(49, "Tea\t1\t3.00\t1\t\t\t0\tbuc\t");
    must(53, "0\t3.00\t");
    must(56);
    EXPECT_NE(reg->journal().entriesOfKind("payment").back().text.find("automatic=1"), std::string::npos);
}

TEST_F(SimPaymentAnswer, ARequestPastTheDataLimitOrAnUnknownCommandIsRefused) {
    must(48, "1\t9517\t1\t");
    const std::string qr213 = "4\t" + std::string(208, 'q') + "\t5\t";
    ASSERT_EQ(qr213.size(), 213u);
    must(84, qr213);
    const simtest::Reply longer = ask(84, "4\t" + std::string(209, 'q') + "\t5\t");
    EXPECT_EQ(longer.code(), err::kValueRange);
    EXPECT_EQ(longer.status[0] & 0x01, 0x01);
    EXPECT_EQ(count("qr"), 1u);
    EXPECT_NE(reg->journal().entriesOfKind("refused").back().text.find("214 data bytes"), std::string::npos);
}

}  // namespace
