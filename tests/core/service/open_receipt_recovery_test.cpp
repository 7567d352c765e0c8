// Open-receipt recovery: what a command 76 answer proves, the operator's
// choice turned into commands, the re-validation just before sending, and
// the queued operation on the simulated register.

#include <gtest/gtest.h>

#include "core/service/open_receipt_recovery.h"
#include "tests/core/service/service_support.h"
#include "ui/text_catalog.h"

namespace {

using namespace zlv;
using app::OpenReceiptAction;
using app::OpenReceiptPaymentKind;
using app::OpenReceiptRecoveryStatus;
using app::OpenReceiptSettlement;
using app::OpenReceiptStateKind;
using service_test::SimRegister;

// Both flags are set, so the result depends on the answer and the status bytes alone. The default
// bytes are those of a closed register, so a state of Open has to come from the answer's own
// fields.
app::OpenReceiptState stateOf(const std::string& answer,
                              std::vector<std::uint8_t> status = service_test::closedStatus()) {
    return app::buildOpenReceiptState(true, true, answer, status);
}
// An open receipt of `amount` with `paid` paid, as the register answers.
app::OpenReceiptState openOf(const std::string& amount, const std::string& paid) {
    // The second field says that a receipt is open, the third is its number, and the seventh and
    // eighth hold the amount and the paid sum, which the settlement is worked out from.
    return stateOf("0\t1\t12\t3\t4\t1\t" + amount + "\t" + paid + "\t");
}

// The settlement compares paid with amount: 4.00 of 10.00 leaves a remainder due, while 10.00 or
// 12.00 counts as fully paid. Missing fields, or an amount written with a comma, keep the receipt
// Open but make the settlement Unreliable, so that no payment is computed from them.
TEST(OpenReceiptState, SettlementFromTheAnswerFields) {
    const struct {
        app::OpenReceiptState state;
        OpenReceiptStateKind kind;
        OpenReceiptSettlement settlement;
    } cases[] = {
        {stateOf("0\t0\t12\t3\t4\t0\t0.00\t0.00\t"), OpenReceiptStateKind::Closed, OpenReceiptSettlement::None},
        {openOf("10.00", "4.00"), OpenReceiptStateKind::Open, OpenReceiptSettlement::RemainderDue},
        {openOf("10.00", "10.00"), OpenReceiptStateKind::Open, OpenReceiptSettlement::FullyPaid},
        {openOf("10.00", "12.00"), OpenReceiptStateKind::Open, OpenReceiptSettlement::FullyPaid},         // overpaid
        {stateOf("0\t1\t12\t3\t4\t1\t"), OpenReceiptStateKind::Open, OpenReceiptSettlement::Unreliable},  // 6 fields
        {openOf("10,00", "0.00"), OpenReceiptStateKind::Open, OpenReceiptSettlement::Unreliable},
        {app::buildOpenReceiptState(false, false, "", {}), OpenReceiptStateKind::Unknown, OpenReceiptSettlement::None},
        // An error answer proves no state, whatever its status bytes show.
        {stateOf("-111018\t", service_test::fiscalOpenStatus()), OpenReceiptStateKind::Unknown,
         OpenReceiptSettlement::None},
        {stateOf("-111024\t"), OpenReceiptStateKind::Unknown, OpenReceiptSettlement::None},
    };
    for (const auto& c : cases) {
        // The raw answer is printed on failure because the rows have no names.
        EXPECT_EQ(c.state.receiptState, c.kind) << c.state.rawAnswer;
        EXPECT_EQ(c.state.settlement, c.settlement) << c.state.rawAnswer;
    }
    // The remainder is held in whole cents: 10.00 less 4.00 is 600. It is an optional value, so it
    // may be dereferenced only where a remainder was proven, as in this state.
    EXPECT_EQ(*openOf("10.00", "4.00").remainder, 600);
}

// Turns a choice, a proven state and a payment kind into the exact command list, or into a refusal
// that carries its reason and no commands.
TEST(OpenReceiptAction, ChoicesBecomeCommandsOrAreRefused) {
    const auto closed = stateOf("0\t0\t12\t3\t4\t0\t0.00\t0.00\t");
    const auto unknown = app::buildOpenReceiptState(false, false, "", {});
    const auto due = openOf("10.00", "4.00");
    const auto paid = openOf("10.00", "12.00");
    const auto unreliable = stateOf("0\t1\t12\t3\t4\t1\t");
    // A non-fiscal document open, as the register reports it: no fiscal
    // receipt in the answer, the non-fiscal bit in the status bytes.
    const auto nonFiscal = stateOf("0\t0\t7\t3\t0\t0.00\t0.00\t", service_test::nonFiscalOpenStatus());
    // Only three fields arrive here, with no amounts. The non-fiscal close needs none, since the
    // status bytes already tell which document is open.
    const auto nonFiscalShort = stateOf("0\t0\t7\t", service_test::nonFiscalOpenStatus());
    using Cmds = std::vector<std::pair<int, std::string>>;
    // The rows point at the states declared above, so those must stay alive for the whole loop. An
    // empty reason means that the action is allowed. The action cast from 7 matches no case and
    // has to be refused rather than fall through to a command.
    const struct {
        OpenReceiptAction action;
        const app::OpenReceiptState* state;
        OpenReceiptPaymentKind pay;
        const char* reason;  // empty: allowed
        Cmds commands;
    } cases[] = {
        {OpenReceiptAction::NoMutation, &due, OpenReceiptPaymentKind::Cash, "operator chose not to mutate", {}},
        {OpenReceiptAction::Cancel, &unknown, OpenReceiptPaymentKind::None, "receipt state is unknown", {}},
        {OpenReceiptAction::Close, &closed, OpenReceiptPaymentKind::Cash, "receipt is closed", {}},
        {OpenReceiptAction::Cancel, &unreliable, OpenReceiptPaymentKind::None, "", {{60, ""}}},
        {static_cast<OpenReceiptAction>(7), &due, OpenReceiptPaymentKind::Cash, "unsupported open-receipt action", {}},
        {OpenReceiptAction::Close,
         &unreliable,
         OpenReceiptPaymentKind::Cash,
         "amount and paid fields are unreliable",
         {}},
        {OpenReceiptAction::Close, &paid, OpenReceiptPaymentKind::None, "", {{56, ""}}},
        {OpenReceiptAction::Close, &nonFiscal, OpenReceiptPaymentKind::None, "", {{39, ""}}},
        {OpenReceiptAction::Close, &nonFiscalShort, OpenReceiptPaymentKind::Cash, "", {{39, ""}}},
        {OpenReceiptAction::Cancel,
         &nonFiscal,
         OpenReceiptPaymentKind::None,
         "a non-fiscal document is closed, not annulled",
         {}},
        {OpenReceiptAction::Close,
         &due,
         OpenReceiptPaymentKind::None,
         "payment mode is required for an unpaid remainder",
         {}},
        {OpenReceiptAction::Close, &due, OpenReceiptPaymentKind::Cash, "", {{53, "0\t6.00\t"}, {56, ""}}},
        {OpenReceiptAction::Close, &due, OpenReceiptPaymentKind::Card, "", {{53, "1\t6.00\t"}, {56, ""}}},
    };
    // With 10.00 due and 4.00 paid, a close first pays the missing 6.00 with command 53, code 0
    // for cash or 1 for card, and then sends 56. With 12.00 paid the same action is 56 alone. A
    // cancel is allowed even with unreliable amounts, because it uses none of them.
    for (const auto& c : cases) {
        const auto check = app::checkOpenReceiptAction(c.action, *c.state, c.pay);
        EXPECT_EQ(check.allowed, std::string(c.reason).empty()) << c.reason;
        EXPECT_EQ(check.reason, c.reason);
        Cmds got;
        // The commands are reduced to code and payload pairs, so that one comparison covers their
        // number, order and content.
        for (const auto& cmd : check.commands) got.emplace_back(cmd.commandCode, cmd.payload);
        EXPECT_EQ(got, c.commands) << c.reason;
    }
}

// The approved plan is checked again against a fresh reading, because the register or its receipt
// may have changed since the operator decided. Each row departs from an allowed combination in one
// respect, and the code names which one.
TEST(OpenReceiptRevalidation, EveryReasonToStopBeforeSending) {
    const auto due = openOf("10.00", "0.00");
    // This approval consists of a cash payment of 10.00 followed by the close, so it stays valid
    // only while exactly 10.00 is still due.
    const auto approvedClose = app::checkOpenReceiptAction(OpenReceiptAction::Close, due, OpenReceiptPaymentKind::Cash);
    const auto approvedCancel =
        app::checkOpenReceiptAction(OpenReceiptAction::Cancel, due, OpenReceiptPaymentKind::None);
    // A check that was refused carries no approval, so it must be stopped even though the identity
    // and the receipt are in order.
    const auto refused = app::checkOpenReceiptAction(OpenReceiptAction::NoMutation, due, OpenReceiptPaymentKind::None);
    const auto closed = stateOf("0\t0\t12\t3\t4\t0\t0.00\t0.00\t");
    const auto unknown = app::buildOpenReceiptState(true, false, "", {});
    // The receipt is still open but 12.00 is due now. The approved close would pay only 10.00, so
    // it stops with remainder_changed, while the approved cancel goes ahead.
    const auto more = openOf("12.00", "0.00");
    // Nothing is left to pay here, so the approved pair of payment and close no longer fits the
    // receipt, and it stops with state_changed.
    const auto fullyPaid = openOf("10.00", "10.00");
    // The expected identity is the one seen at approval and the live one is what the connected
    // register reports. A blank live text counts as unknown, just like a cleared identityKnown,
    // whereas an empty expected text is a mismatch.
    const struct {
        const app::OpenReceiptActionCheck* approved;
        std::string expected, live;
        bool identityKnown;
        const app::OpenReceiptState* fresh;
        const char* code;
    } cases[] = {
        {&refused, "E1", "E1", true, &due, "plan_refused"},
        {&approvedClose, "E1", "E1", false, &due, "identity_unknown"},
        {&approvedClose, "E1", "  ", true, &due, "identity_unknown"},
        {&approvedClose, "", "E1", true, &due, "identity_mismatch"},
        {&approvedClose, "E2", "E1", true, &due, "identity_mismatch"},
        {&approvedClose, "E1", "E1", true, &unknown, "receipt_unknown"},
        {&approvedClose, "E1", "E1", true, &closed, "receipt_closed"},
        {&approvedCancel, "E1", "E1", true, &more, "allowed"},  // a cancel only needs it still open
        {&approvedClose, "E1", "E1", true, &due, "allowed"},
        {&approvedClose, "E1", "E1", true, &more, "remainder_changed"},
        {&approvedClose, "E1", "E1", true, &fullyPaid, "state_changed"},  // 56 alone now
    };
    for (const auto& c : cases) {
        const auto r = app::revalidateOpenReceiptPlan(c.expected, c.live, c.identityKnown, *c.fresh, *c.approved);
        EXPECT_EQ(r.code, c.code) << c.expected << "/" << c.live;
        // Only the code "allowed" may set the flag, so the two results can't contradict each
        // other.
        EXPECT_EQ(r.allowed, std::string(c.code) == "allowed") << c.code;
    }
    EXPECT_EQ(app::revalidateOpenReceiptPlan("E1", "E1", true, more, approvedClose).message,
              "proven remainder changed after the fresh command 76");
}

// The dialog may offer only those actions that the check would accept for the same state.
TEST(OpenReceiptTexts, DialogFollowsTheState) {
    const auto unreliable = app::buildOpenReceiptRecoveryTexts(stateOf("0\t1\t12\t3\t4\t1\t"), {}, "en");
    // Annulling needs no amounts, so it stays on offer, while closing would need a proven
    // remainder and is withheld.
    EXPECT_TRUE(unreliable.annulAvailable);
    EXPECT_FALSE(unreliable.closeAvailable);
    EXPECT_NE(unreliable.body.find(ui::uiText(488, "en")), std::u16string::npos);

    // Overpaid: closable, the remainder shown as zero, with a decimal comma in Romanian.
    const auto overpaid = app::buildOpenReceiptRecoveryTexts(openOf("10.00", "12.00"), {true, {}}, "ro");
    // 10.00 less 12.00 would be negative, yet the body shows 0,00 as the remainder and 12,00 as
    // the paid sum.
    EXPECT_TRUE(overpaid.closeAvailable);
    EXPECT_NE(overpaid.body.find(u"0,00"), std::u16string::npos);
    EXPECT_NE(overpaid.body.find(u"12,00"), std::u16string::npos);
    EXPECT_NE(overpaid.jobNote.find(u"-"), std::u16string::npos);
    // A placeholder left in the text would reach the operator, so the note must have it replaced
    // even though no job id is given.
    EXPECT_EQ(overpaid.jobNote.find(u"{jobId}"), std::u16string::npos);

    // A non-fiscal document is offered its close only: the fiscal cancel is refused for it.
    const auto nonFiscal = app::buildOpenReceiptRecoveryTexts(
        stateOf("0\t0\t7\t3\t0\t0.00\t0.00\t", service_test::nonFiscalOpenStatus()), {}, "en");
    EXPECT_TRUE(nonFiscal.actionsAvailable);
    EXPECT_TRUE(nonFiscal.closeAvailable);
    EXPECT_FALSE(nonFiscal.annulAvailable);

    const auto closed = app::buildOpenReceiptRecoveryTexts(stateOf("0\t0\t12\t3\t4\t0\t0.00\t0.00\t"), {}, "en");
    // With no receipt to act on, the body is exactly the one catalogue text and no action is
    // offered.
    EXPECT_FALSE(closed.actionsAvailable);
    EXPECT_EQ(closed.body, ui::uiText(482, "en"));
}

// The register with a receipt of 10.00 open and `paid` paid.
struct OpenReceiptOnSim : SimRegister {
    // The order matters. The receipt is opened, sold to and optionally paid first, then its state
    // is read as the operator would see it. The mark comes last, so that sent() in the tests
    // starts with the recovery's own commands.
    explicit OpenReceiptOnSim(const std::string& paid = {}) {
        openReceipt();
        sell("10.00");
        if (!paid.empty()) pay(paid);
        eccText = ecc();
        seen = openDocument();
        mark();
    }
    // Builds the request as the operator would have approved it, from the identity and document
    // read at construction. The defaults suit an action without a payment, such as a cancel or the
    // close of a paid receipt.
    app::QueuedOpenReceiptRecoveryRequest request(OpenReceiptAction action,
                                                  OpenReceiptPaymentKind kind = OpenReceiptPaymentKind::None,
                                                  int paymentIndex = -1, const std::string& remainder = {}) const {
        app::QueuedOpenReceiptRecoveryRequest r;
        r.expectedEcc = eccText;
        r.action = action;
        r.paymentKind = kind;
        r.paymentIndex = paymentIndex;
        r.approvedDocument = app::approvedOpenDocumentOf(seen);
        // An explicit remainder wins. Otherwise the one seen at construction is formatted, so 1000
        // cents become "10.00". If none was seen, the text stays empty.
        r.expectedRemainder =
            !remainder.empty() || !seen.remainder ? remainder : zlv::core::formatCents(*seen.remainder);
        return r;
    }
    app::OpenReceiptRecoveryResult run(const app::QueuedOpenReceiptRecoveryRequest& r) {
        const auto outcome = app::runOpenReceiptRecovery(r, config, true);
        // The outcome repeats the recovery's message at its top level. Checking it here covers
        // each test that goes through this helper.
        EXPECT_EQ(outcome.message, outcome.openReceiptRecovery.message);
        return outcome.openReceiptRecovery;
    }
    std::string eccText;
    // The state as it was at construction. It isn't refreshed later, which lets a test send a
    // request that has gone stale.
    app::OpenReceiptState seen;
};

// Runs the three ways to end an open receipt. Each sequence starts with 90 and 76, which confirm
// the register and the receipt, and ends with another 76, which proves the result.
TEST(OpenReceiptRecoveryOnSim, CancelPayAndCloseAndClose) {
    {
        OpenReceiptOnSim reg;
        const auto r = reg.run(reg.request(OpenReceiptAction::Cancel));
        EXPECT_EQ(r.status, OpenReceiptRecoveryStatus::Ok) << r.message;
        EXPECT_EQ(reg.sent(), (std::vector<int>{90, 76, 60, 76}));
        // Only the commands that change the receipt are listed, so the reads around them don't
        // appear.
        EXPECT_EQ(r.mutationCommands, (std::vector<std::int32_t>{60}));
        // The effects count what the simulated register really did, which sent() alone can't show.
        EXPECT_EQ(reg.effects("receipt-cancel"), 1u);
        EXPECT_TRUE(r.postCheckProven);
        EXPECT_EQ(r.receiptState, OpenReceiptStateKind::Closed);
    }
    {
        OpenReceiptOnSim reg;
        const auto r = reg.run(reg.request(OpenReceiptAction::Close, OpenReceiptPaymentKind::Cash, 0, "10.00"));
        EXPECT_EQ(r.status, OpenReceiptRecoveryStatus::Ok) << r.message;
        // The payment goes before the close, because 56 ends the receipt only once the whole 10.00
        // is paid.
        EXPECT_EQ(reg.sent(), (std::vector<int>{90, 76, 53, 56, 76}));
        EXPECT_EQ(reg.effects("receipt-close"), 1u);
    }
    {
        OpenReceiptOnSim reg("10.00");  // fully paid: command 56 alone
        const auto r = reg.run(reg.request(OpenReceiptAction::Close));
        EXPECT_EQ(r.status, OpenReceiptRecoveryStatus::Ok) << r.message;
        EXPECT_EQ(reg.sent(), (std::vector<int>{90, 76, 56, 76}));
    }
}

// An open non-fiscal document is closed by its own close (39): the fiscal
// close cannot end it.
TEST(OpenReceiptRecoveryOnSim, CloseOfANonFiscalDocumentSendsTheNonFiscalClose) {
    // The plain register is used because the fixture above would open a fiscal receipt in its
    // constructor.
    SimRegister reg;
    reg.sim.control("set receipt nonfiscal");
    const std::string ecc = reg.ecc();
    reg.mark();
    app::QueuedOpenReceiptRecoveryRequest request;
    request.expectedEcc = ecc;
    request.action = OpenReceiptAction::Close;
    reg.approveOpenDocument(request);
    // Marked again after the approval, so that whatever the approval sends isn't counted among the
    // recovery's commands.
    reg.mark();
    const auto r = app::runOpenReceiptRecovery(request, reg.config, true).openReceiptRecovery;
    EXPECT_EQ(r.status, OpenReceiptRecoveryStatus::Ok) << r.message;
    EXPECT_EQ(reg.sent(), (std::vector<int>{90, 76, 39, 76}));
    // The list must name 39 as the mutation, so that the record shows the command that really
    // ended the document.
    EXPECT_EQ(r.mutationCommands, (std::vector<std::int32_t>{39}));
    EXPECT_EQ(r.receiptState, OpenReceiptStateKind::Closed);
}

// A command 76 that answers an error proves no state, even where its status
// bytes show the document open: nothing is sent on it before the action, and
// after the action the outcome is unconfirmed.
TEST(OpenReceiptRecoveryOnSim, AnErrorAnswerToTheReceiptReadIsNoState) {
    // Without nth the fault meets the first receipt read, the one that has to prove the state
    // before anything is changed.
    const char* before = "fault cmd=76 action=error code=-111018";
    // With nth=2 the read before the action succeeds and only the one after it fails, so the
    // mutation has already been sent.
    const char* after = "fault cmd=76 nth=2 action=error code=-111018";
    // The sent list tells the two halves apart. A blocked row ends right after the first 76, and
    // an unconfirmed row runs its full sequence up to the second 76.
    const struct {
        const char* name;
        bool nonFiscal;
        const char* fault;
        OpenReceiptAction action;
        bool pay;
        OpenReceiptRecoveryStatus status;
        std::vector<int> sent;
    } cases[] = {
        {"annul, read before",
         false,
         before,
         OpenReceiptAction::Cancel,
         false,
         OpenReceiptRecoveryStatus::Blocked,
         {90, 76}},
        {"non-fiscal close, read before",
         true,
         before,
         OpenReceiptAction::Close,
         false,
         OpenReceiptRecoveryStatus::Blocked,
         {90, 76}},
        {"annul, read after",
         false,
         after,
         OpenReceiptAction::Cancel,
         false,
         OpenReceiptRecoveryStatus::Unconfirmed,
         {90, 76, 60, 76}},
        {"close, read after",
         false,
         after,
         OpenReceiptAction::Close,
         false,
         OpenReceiptRecoveryStatus::Unconfirmed,
         {90, 76, 56, 76}},
        {"pay and close, read after",
         false,
         after,
         OpenReceiptAction::Close,
         true,
         OpenReceiptRecoveryStatus::Unconfirmed,
         {90, 76, 53, 56, 76}},
        {"non-fiscal close, read after",
         true,
         after,
         OpenReceiptAction::Close,
         false,
         OpenReceiptRecoveryStatus::Unconfirmed,
         {90, 76, 39, 76}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own register, so no fault or receipt carries over from the row before.
        SimRegister reg;
        if (c.nonFiscal) {
            reg.sim.control("set receipt nonfiscal");
        } else {
            reg.openReceipt();
            reg.sell("10.00");
            if (c.action == OpenReceiptAction::Close && !c.pay) reg.pay("10.00");  // 56 alone closes it
        }
        app::QueuedOpenReceiptRecoveryRequest request;
        request.expectedEcc = reg.ecc();
        request.action = c.action;
        reg.approveOpenDocument(request);
        // Without a payment the defaults are kept. A paying row has to state the kind, the index
        // and the remainder it was approved for, here the full 10.00 of the sale.
        if (c.pay) {
            request.paymentKind = OpenReceiptPaymentKind::Cash;
            request.paymentIndex = 0;
            request.expectedRemainder = "10.00";
        }
        reg.mark();
        // The fault is armed after the setup and the approval. Armed earlier, it could be used up
        // by a command 76 sent there, and nth=2 would no longer mean the recovery's second read.
        reg.sim.control(c.fault);
        const auto r = app::runOpenReceiptRecovery(request, reg.config, true).openReceiptRecovery;
        EXPECT_EQ(r.status, c.status) << r.message;
        EXPECT_EQ(reg.sent(), c.sent);
        // Even when the action was accepted, a failed read afterwards must not be reported as
        // Closed.
        EXPECT_EQ(r.receiptState, OpenReceiptStateKind::Unknown);
        EXPECT_FALSE(r.postCheckProven);
        // Blocked promises that the receipt was left alone, so the list of mutations has to be
        // empty.
        if (c.status == OpenReceiptRecoveryStatus::Blocked) {
            EXPECT_EQ(r.message, "fresh command 76 did not prove receipt state");
            EXPECT_TRUE(r.mutationCommands.empty());
        }
    }
}

// Each row starts from a valid pay-and-close request and spoils one field. The commands sent show
// how early it is stopped: a missing payment kind before any command, a foreign identity after 90,
// a changed remainder after 76.
TEST(OpenReceiptRecoveryOnSim, NothingIsSentWhenTheRegisterOrTheReceiptChanged) {
    const struct {
        const char* name;
        std::function<void(app::QueuedOpenReceiptRecoveryRequest&)> edit;
        std::vector<int> sent;
        const char* message;
        bool identityBlocked;
    } cases[] = {
        {"other register",
         [](auto& r) { r.expectedEcc = "99999999"; },
         {90},
         "connected ECC does not match the receipt-state check",
         true},
        {"no ECC",
         [](auto& r) { r.expectedEcc.clear(); },
         {90},
         "connected ECC does not match the receipt-state check",
         true},
        {"remainder grew",
         [](auto& r) { r.expectedRemainder = "8.00"; },
         {90, 76},
         "nothing was sent: the remainder was 8.00 when approved and is 10.00 now",
         false},
        {"no payment chosen",
         [](auto& r) { r.paymentKind = OpenReceiptPaymentKind::None; },
         {},
         "payment mode is required for an unpaid remainder",
         false},
    };
    for (const auto& c : cases) {
        OpenReceiptOnSim reg;
        auto request = reg.request(OpenReceiptAction::Close, OpenReceiptPaymentKind::Cash, 0, "10.00");
        // The edit touches only the request. The register still holds a receipt with 10.00 due, so
        // a remainder approved as 8.00 no longer agrees with it.
        c.edit(request);
        const auto r = reg.run(request);
        EXPECT_EQ(r.status, OpenReceiptRecoveryStatus::Blocked) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
        // Separates a wrong register from a changed receipt, since both end as Blocked.
        EXPECT_EQ(r.identityBlocked, c.identityBlocked) << c.name;
        EXPECT_EQ(reg.sent(), c.sent) << c.name;
        EXPECT_TRUE(r.mutationCommands.empty()) << c.name;
    }
    // The receipt closed in the meantime.
    OpenReceiptOnSim reg("10.00");
    // This request is built while the receipt is still open. The close on the next line makes it
    // stale, and the fresh 76 then finds nothing to cancel.
    const auto request = reg.request(OpenReceiptAction::Cancel);
    reg.run(reg.request(OpenReceiptAction::Close));
    reg.mark();
    const auto r = reg.run(request);
    EXPECT_EQ(r.status, OpenReceiptRecoveryStatus::Blocked);
    EXPECT_EQ(r.message, "receipt is no longer open");
    EXPECT_EQ(reg.sent(), (std::vector<int>{90, 76}));
}

// Once a command that changes the receipt has gone out, an uncertain result must be reported as
// such and the command not repeated, since a second copy could act on a receipt already changed by
// the first.
TEST(OpenReceiptRecoveryOnSim, DoubtAfterTheMutationIsNeverOk) {
    {
        // The close ran but the check after it got no answer.
        OpenReceiptOnSim reg("10.00");
        // The first 76 still answers, so the close is allowed to run. Only the second read, meant
        // to confirm it, stays silent.
        reg.sim.control("fault cmd=76 nth=2 action=noanswer");
        const auto r = reg.run(reg.request(OpenReceiptAction::Close));
        EXPECT_EQ(r.status, OpenReceiptRecoveryStatus::Unconfirmed);
        EXPECT_EQ(r.message, "mutation was accepted but command 76 could not confirm CLOSED");
        EXPECT_FALSE(r.postCheckProven);
        EXPECT_EQ(app::queuedCommandOutcomeEvent(app::runOpenReceiptRecovery({}, reg.config, true)).failedCommandCode,
                  76);
    }
    {
        // The answer to the close was lost: unknown, and not sent again.
        OpenReceiptOnSim reg("10.00");
        reg.sim.control("fault cmd=56 action=lost");
        const auto r = reg.run(reg.request(OpenReceiptAction::Close));
        EXPECT_EQ(r.status, OpenReceiptRecoveryStatus::Unknown) << r.message;
        const auto sent = reg.sent();
        // Only the closes are counted, so the test leaves open which reads follow the lost answer.
        EXPECT_EQ(std::count(sent.begin(), sent.end(), 56), 1);
    }
    // The register refused the close or the cancel in its refusal forms, or
    // answered it OK while the receipt still shows open: never Ok, never sent twice.
    const struct {
        // Two kinds of outcome are kept apart. A refusal by the register gives Refused, while an
        // accepted command after which the receipt is still open gives Unknown, because the two
        // answers contradict each other.
        OpenReceiptAction action;
        const char* fault;
        int command;
        OpenReceiptRecoveryStatus status;
    } closes[] = {
        {OpenReceiptAction::Close, "cmd=56 action=status bits=not-permitted exec=0", 56,
         OpenReceiptRecoveryStatus::Refused},
        {OpenReceiptAction::Close, "cmd=56 action=refuse code=-111018", 56, OpenReceiptRecoveryStatus::Refused},
        {OpenReceiptAction::Close, "cmd=56 action=reply data=3009", 56, OpenReceiptRecoveryStatus::Unknown},
        {OpenReceiptAction::Cancel, "cmd=60 action=refuse", 60, OpenReceiptRecoveryStatus::Refused},
        {OpenReceiptAction::Cancel, "cmd=60 action=reply data=3009", 60, OpenReceiptRecoveryStatus::Unknown},
    };
    for (const auto& c : closes) {
        SCOPED_TRACE(c.fault);
        // The receipt is fully paid, so a close needs only 56 and the fault meets the command
        // under test.
        OpenReceiptOnSim reg("10.00");
        reg.sim.control(std::string("fault ") + c.fault);
        const auto r = reg.run(reg.request(c.action));
        EXPECT_EQ(r.status, c.status) << r.message;
        const auto sent = reg.sent();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), c.command), 1);
        // Both counts are unsigned, so a sum of zero proves that neither a close nor a cancel took
        // place.
        EXPECT_EQ(reg.effects("receipt-close") + reg.effects("receipt-cancel"), 0u);
    }
    {
        // The register refused the payment with a code.
        OpenReceiptOnSim reg;
        // The payment comes first in a pay-and-close, so its refusal must also keep the close from
        // following.
        reg.sim.control("fault cmd=53 action=error code=-111018");
        const auto r = reg.run(reg.request(OpenReceiptAction::Close, OpenReceiptPaymentKind::Cash, 0, "10.00"));
        EXPECT_EQ(r.status, OpenReceiptRecoveryStatus::Refused);
        EXPECT_TRUE(r.deviceErrorKnown);
        // The register's own code is passed on unchanged, and deviceErrorKnown tells that there is
        // one to read.
        EXPECT_EQ(r.deviceErrorCode, -111018);
        EXPECT_EQ(reg.effects("receipt-close"), 0u);
        // The helper returns only the recovery part, so the full outcome is put together again
        // here to see which command the event names. It has to be the refused payment, not the
        // close that was never reached.
        const auto e = app::queuedCommandOutcomeEvent([&] {
            app::QueuedDeviceCommandOutcome o;
            o.kind = app::QueuedDeviceCommandKind::OpenReceiptRecovery;
            o.openReceiptRecovery = r;
            return o;
        }());
        EXPECT_EQ(e.failedCommandCode, 53);
    }
}

}  // namespace
