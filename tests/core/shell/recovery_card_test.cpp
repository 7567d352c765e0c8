#include "core/shell/recovery_card.h"

#include <gtest/gtest.h>

#include "ui/text_catalog.h"

namespace zlv::shell {
namespace {

core::WaitingJobState job(core::WaitingReason reason, std::string resultCode = "") {
    core::WaitingJobState wj;
    wj.reason = reason;
    wj.reasonCode = "x";
    wj.originalInputName = "R001.inp";
    wj.deviceResultCode = std::move(resultCode);
    return wj;
}

TEST(RecoveryCard, ModelByReasonAndVerdict) {
    using R = core::WaitingReason;
    using V = PreservedReceiptVerdict;
    EXPECT_FALSE(buildRecoveryCardModel(std::nullopt, V::NotChecked, false).visible);
    // The 72-hour job has its own notice; every other kept job has the card.
    EXPECT_FALSE(buildRecoveryCardModel(job(R::MevBlocked72h), V::NotChecked, false).visible);
    core::WaitingJobState mevByCode = job(R::ZReportRequired);
    mevByCode.reasonCode = "mev_blocked_72h";
    EXPECT_FALSE(buildRecoveryCardModel(mevByCode, V::NotChecked, false).visible);

    struct Case {
        core::WaitingJobState wj;
        PreservedReceiptVerdict verdict;
        std::int32_t textId;
    };
    const Case cases[] = {
        {job(R::AmbiguousPostMutation), V::NotChecked, 594},
        {job(R::IndeterminateDeviceStillWorking), V::NoOpenReceipt, 595},
        {job(R::DeviceRefusedNoErrorCode), V::ReceiptOpen, 596},
        {job(R::FailureAfterPossibleOpenReceipt), V::NotChecked, 593},
        {job(R::FailureAfterPossibleOpenReceipt, "-110204"), V::NotChecked, 598},
        {job(R::FailureAfterPossibleOpenReceipt, "-110204"), V::ReceiptOpen, 600},
        {job(R::FailureAfterPossibleOpenReceipt, "-110204"), V::NoOpenReceipt, 599},
        {job(R::NapEmptyData), V::Undetermined, 598},
    };
    for (Case c : cases) {
        c.wj.expectedEcc = "E1";
        const RecoveryCardModel m = buildRecoveryCardModel(c.wj, c.verdict, false);
        EXPECT_TRUE(m.visible);
        EXPECT_EQ(m.messageTextId, c.textId) << static_cast<int>(c.wj.reason) << "/" << static_cast<int>(c.verdict);
        EXPECT_EQ(m.moveEnabled, c.verdict == V::NoOpenReceipt);
    }

    // Jobs without a possible fiscal change, and a possible one whose
    // register is not recorded (NoOpenReceipt cannot come): Move only after a
    // check that read the connected register and found no document open.
    // "Nothing was printed" (726) only for a refusal the record proves; a
    // job whose record names no command of the register was never sent (769).
    using M = core::MutationSafety;
    struct Other {
        core::WaitingReason reason;
        const char* code;
        M safety;
        std::int32_t textId;
        const char* command = "48";
    } others[] = {{R::ZReportRequired, "z_report_required", M::NoMutationOccurred, 726},
                  {R::ZReportRequired, "invalid_inp", M::NoMutationOccurred, 769, ""},
                  {R::ZReportRequired, "put_back_not_sent", M::NoMutationOccurred, 769, ""},
                  {R::ZReportRequired, "invalid_inp", M::Unknown, 727, ""},
                  {R::ZReportRequired, "z_report_required", M::Unknown, 727},
                  {R::ZReportRequired, "z_report_required", M::MutationMayHaveStarted, 727},
                  {R::ZReportRequired, "legacy_stale_claim", M::NoMutationOccurred, 727},
                  {R::ZReportRequired, "interrupted", M::NoMutationOccurred, 727},
                  {R::ZReportRequired, "record_damaged", M::NoMutationOccurred, 727},
                  {R::ZReportRequired, "claimed", M::Unknown, 727},
                  {R::ZReportRequired, "", M::NoMutationOccurred, 727},
                  {R::AmbiguousPostMutation, "ambiguous_post_mutation", M::NoMutationOccurred, 594, "56"}};
    for (const Other& o : others) {
        core::WaitingJobState wj = job(o.reason);
        wj.reasonCode = o.code;
        wj.mutationSafety = o.safety;
        wj.datecsCommandCode = o.command;
        for (const V verdict : {V::NotChecked, V::ReceiptOpen, V::NoOpenReceipt, V::Undetermined, V::DeviceMismatch,
                                V::IdentityUnavailable, V::NoOpenReceiptOnConnected}) {
            const RecoveryCardModel m = buildRecoveryCardModel(wj, verdict, false);
            EXPECT_TRUE(m.visible) << o.code;
            EXPECT_EQ(m.messageTextId, o.textId) << o.code;
            EXPECT_EQ(m.moveEnabled, verdict == V::NoOpenReceipt || verdict == V::NoOpenReceiptOnConnected)
                << o.code << "/" << static_cast<int>(verdict);
            EXPECT_FALSE(buildRecoveryCardModel(wj, verdict, true).moveEnabled) << o.code;
        }
    }
    const RecoveryCardModel checking = buildRecoveryCardModel(job(R::AmbiguousPostMutation), V::NoOpenReceipt, true);
    EXPECT_FALSE(checking.checkEnabled);
    EXPECT_FALSE(checking.moveEnabled);
    EXPECT_TRUE(checking.laterEnabled);
}

// Each verdict against each kind of kept job: the move (or the removal of a
// job without its file) only after a check that proved no receipt of the
// job open, and a card that says what to do after one that proved nothing.
TEST(RecoveryCard, EachVerdictAgainstEachKindOfKeptJob) {
    using R = core::WaitingReason;
    using V = PreservedReceiptVerdict;
    struct Kind {
        const char* name;
        core::WaitingJobState wj;
        bool fileMissing;  // what the last look at the store found
        bool noJobFile;
    };
    auto kept = [](R reason, const char* code, const char* ecc, std::string name = "R001.inp") {
        core::WaitingJobState wj = job(reason);
        wj.reasonCode = code;
        wj.expectedEcc = ecc;
        wj.jobId = "job-1766700000000-4";
        // A damaged record names neither its file nor where it was.
        wj.claimPath = name.empty() ? "" : "/store/recovery/" + wj.jobId + "/" + name;
        wj.originalInputName = std::move(name);
        return wj;
    };
    const Kind kinds[] = {
        {"possible change, register known", kept(R::AmbiguousPostMutation, "ambiguous_post_mutation", "E1"), false,
         false},
        {"possible change, no register", kept(R::FailureAfterPossibleOpenReceipt, "x", ""), false, false},
        {"interrupted, no register", kept(R::ZReportRequired, "interrupted", ""), false, false},
        {"legacy claim, no register", kept(R::ZReportRequired, "legacy_stale_claim", ""), false, false},
        {"damaged record", kept(R::ZReportRequired, "record_damaged", "", ""), false, true},
        {"interrupted, register known", kept(R::ZReportRequired, "interrupted", "E1"), false, false},
        {"intact record, file gone", kept(R::ZReportRequired, "interrupted", "E1"), true, true},
        {"intact record, file gone, no register", kept(R::AmbiguousPostMutation, "x", ""), true, true},
    };
    const V verdicts[] = {V::NotChecked,     V::ReceiptOpen,         V::NoOpenReceipt,           V::Undetermined,
                          V::DeviceMismatch, V::IdentityUnavailable, V::NoOpenReceiptOnConnected};
    for (const Kind& k : kinds) {
        for (const V verdict : verdicts) {
            SCOPED_TRACE(std::string(k.name) + " / verdict " + std::to_string(static_cast<int>(verdict)));
            const RecoveryCardModel m = buildRecoveryCardModel(k.wj, verdict, false, {"", false, k.fileMissing});
            ASSERT_TRUE(m.visible);
            EXPECT_EQ(m.noJobFile, k.noJobFile);
            // A closed receipt on the job's register; without a register,
            // the connected one's read that found no document open.
            const bool proves =
                verdict == V::NoOpenReceipt || (k.wj.expectedEcc.empty() && verdict == V::NoOpenReceiptOnConnected);
            EXPECT_EQ(m.moveEnabled, proves);
            EXPECT_TRUE(m.checkEnabled);
            const std::u16string footer = formatRecoveryCardText(m, "en");
            if (verdict == V::Undetermined || verdict == V::IdentityUnavailable) {
                EXPECT_EQ(footer, ui::uiText(583, "en") + u"\n\n" + ui::uiText(771, "en"));
            }
            if (verdict == V::ReceiptOpen) {
                EXPECT_NE(footer.find(ui::uiText(772, "en")), std::u16string::npos);
            }
            if (proves) {
                EXPECT_EQ(footer.find(ui::uiText(583, "en")), std::u16string::npos);
            }
            // While processing runs (a kept job that does not stop it) the
            // card never says that processing stays stopped.
            const RecoveryCardModel running =
                buildRecoveryCardModel(k.wj, verdict, false, {"", false, k.fileMissing, true});
            for (const char* language : {"en", "ro", "ru"}) {
                const std::u16string text = formatRecoveryCardText(running, language);
                EXPECT_EQ(text.find(ui::uiText(583, language)), std::u16string::npos) << language;
                if (verdict == V::Undetermined || verdict == V::IdentityUnavailable) {
                    EXPECT_EQ(text, ui::uiText(786, language) + u"\n\n" + ui::uiText(771, language)) << language;
                }
            }
            // A job without its file is never promised a move to the error
            // folder.
            if (m.noJobFile) {
                for (const char* language : {"en", "ro", "ru"}) {
                    const std::u16string all =
                        formatRecoveryCardExplanation(m, language) + formatRecoveryCardText(m, language);
                    EXPECT_EQ(all.find(ui::uiText(728, language)), std::u16string::npos) << language;
                    EXPECT_NE(m.messageTextId, 727);
                }
            }
        }
    }
}

// When a kept job came into the store, in local time: its record's time,
// else its store id's; nothing for an id without one.
TEST(RecoveryCard, ClaimTime) {
    core::FixedClock clock({}, std::chrono::minutes(120));
    core::WaitingJobState wj;
    wj.jobId = "job-1766700000000-4";  // 2025-12-25T22:00:00Z
    EXPECT_EQ(keptJobClaimTimeText(wj, clock), "2025-12-26 00:00");
    wj.createdUtc = "2026-03-14T08:26:53.120Z";
    EXPECT_EQ(keptJobClaimTimeText(wj, clock), "2026-03-14 10:26");
    wj.createdUtc = "garbage";
    EXPECT_EQ(keptJobClaimTimeText(wj, clock), "2025-12-26 00:00");
    for (const char* id : {"job-0-77", "job-5-1", "legacy", "job--1", ""}) {
        wj.jobId = id;
        EXPECT_EQ(keptJobClaimTimeText(wj, clock), "") << id;
    }
    EXPECT_EQ(claimedAtText("2026-03-14 10:26", "en"), u"claimed 2026-03-14\u00A010:26");
    // A claim an earlier version left: its record tells when it was taken
    // in, not when the sale was claimed.
    wj.jobId = "job-1766700000000-4";
    wj.createdUtc = "2026-03-14T08:26:53.120Z";
    wj.reasonCode = "legacy_stale_claim";
    EXPECT_EQ(keptJobClaimTimeText(wj, clock), "");
}

TEST(RecoveryCard, CheckResultText) {
    RecoveryCardModel m;
    m.verdict = PreservedReceiptVerdict::ReceiptOpen;
    const std::u16string resolve = u"\n\nFinish or cancel it on the register, then press “Check again”.";
    EXPECT_EQ(formatRecoveryCardText(m, "en"), u"Checked: receipt no. ? is open on the register." + resolve);
    m.slipNumber = "17";
    EXPECT_EQ(formatRecoveryCardText(m, "en"), u"Checked: receipt no. 17 is open on the register." + resolve);
    m.verdict = PreservedReceiptVerdict::IdentityUnavailable;
    EXPECT_EQ(formatRecoveryCardText(m, "en"),
              ui::uiText(583, "en") + u"\n\nCheck the register's connection, then press “Check again”.");
    m.verdict = PreservedReceiptVerdict::NotChecked;
    EXPECT_EQ(formatRecoveryCardText(m, "en"),
              u"A receipt may still be open on the register (slip 17).\n\n" + ui::uiText(591, "en"));
    // After a later receipt on its register the slip number tells nothing.
    m.laterReceiptSeen = true;
    EXPECT_EQ(formatRecoveryCardText(m, "en"), ui::uiText(591, "en"));
    m.laterReceiptSeen = false;
    m.slipNumber.clear();
    EXPECT_EQ(formatRecoveryCardText(m, "en"), ui::uiText(745, "en") + u"\n\n" + ui::uiText(591, "en"));
    // The exit question's texts stay in the exit question.
    for (const char* language : {"en", "ro", "ru"}) {
        for (const bool slip : {false, true}) {
            m.slipNumber = slip ? "17" : "";
            const std::u16string text = formatRecoveryCardText(m, language);
            EXPECT_EQ(text.find(ui::uiText(86, language)), std::u16string::npos) << language;
            const std::u16string exiting = ui::uiText(86, language).substr(ui::uiText(745, language).size());
            EXPECT_EQ(text.find(exiting), std::u16string::npos) << language;
        }
    }
}

// A Z report from a job file that the register refused: the card says that
// no receipt came of it, not that an error followed an opened receipt; so
// does a receipt's opening refused with a code (a wrong operator password).
// A refusal after another command that may change the register, or an
// unproven one, keeps the open-receipt text.
TEST(RecoveryCard, ZReportTheRegisterRefused) {
    struct Case {
        const char* command;
        core::MutationSafety safety;
        ui::UiTextId text;
    };
    const Case cases[] = {
        {"69", core::MutationSafety::NoMutationOccurred, 763},
        {"69", core::MutationSafety::MutationMayHaveStarted, 593},
        {"69", core::MutationSafety::Unknown, 593},
        {"48", core::MutationSafety::NoMutationOccurred, 726},
        {"48", core::MutationSafety::MutationMayHaveStarted, 593},
        {"49", core::MutationSafety::NoMutationOccurred, 593},
    };
    for (const Case& c : cases) {
        core::WaitingJobState wj = job(core::WaitingReason::FailureAfterPossibleOpenReceipt, "-111019");
        wj.reasonCode = "failure_after_possible_open_receipt";
        wj.datecsCommandCode = c.command;
        wj.mutationSafety = c.safety;
        const RecoveryCardModel m = buildRecoveryCardModel(wj, PreservedReceiptVerdict::NotChecked, false);
        EXPECT_EQ(m.messageTextId, c.text) << c.command << "/" << static_cast<int>(c.safety);
    }
}

// A kept job whose record was set aside and whose file is gone is shown by
// its folder name; its move removes it from the list, so the button says so.
TEST(RecoveryCard, AJobWithoutItsFileIsRemovedFromTheList) {
    core::WaitingJobState wj = job(core::WaitingReason::ZReportRequired);
    wj.reasonCode = "record_damaged";
    wj.originalInputName.clear();
    wj.jobId = "job-1766700000-419";
    const RecoveryCardModel m = buildRecoveryCardModel(wj, PreservedReceiptVerdict::NoOpenReceipt, false);
    EXPECT_TRUE(m.noJobFile);
    EXPECT_EQ(m.inputName, "job-1766700000-419");
    EXPECT_EQ(m.messageTextId, 773);  // its file is gone: removed from the list, not moved
    EXPECT_TRUE(m.moveEnabled);
    wj.originalInputName = "R001.inp";
    EXPECT_FALSE(buildRecoveryCardModel(wj, PreservedReceiptVerdict::NoOpenReceipt, false).noJobFile);
}

// A sale refused for a due Z report: the card says the next start prints it
// once, asks for no check that cannot be pressed, and on another register
// says which register it waits for.
TEST(RecoveryCard, SaleKeptForTheZReport) {
    using V = PreservedReceiptVerdict;
    core::WaitingJobState wj = job(core::WaitingReason::ZReportRequired, "-111018");
    wj.reasonCode = "z_report_required";
    wj.mutationSafety = core::MutationSafety::NoMutationOccurred;
    wj.datecsCommandCode = "48";
    wj.expectedEcc = "DT000111";
    struct Case {
        const char* connected;
        V verdict;
        bool otherRegister;
        bool checkEnabled;
        bool moveEnabled;
        std::u16string footer;  // English
    };
    const Case cases[] = {
        {"", V::NotChecked, false, true, false, ui::uiText(743, "en")},
        {"DT000111", V::NotChecked, false, true, false, ui::uiText(743, "en")},
        {"DT000111", V::NoOpenReceipt, false, true, true, u"Checked: no receipt is open on the register."},
        {"DT000222", V::NotChecked, true, false, false,
         u"This sale belongs to register\u00A0DT000111 and is not sent to the connected one. It waits for its own "
         u"register and is printed there once, when processing starts on it without a due Z report."},
        {"DT000222", V::NoOpenReceipt, true, false, false, ui::uiText(742, "en").substr(0, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.connected) + "/" + std::to_string(static_cast<int>(c.verdict)));
        const RecoveryCardModel m = buildRecoveryCardModel(wj, c.verdict, false, {c.connected, false});
        EXPECT_TRUE(m.keptForZReport);
        EXPECT_EQ(m.messageTextId, 726);
        EXPECT_EQ(m.otherRegister, c.otherRegister);
        EXPECT_EQ(m.checkEnabled, c.checkEnabled);
        EXPECT_EQ(m.moveEnabled, c.moveEnabled);
        const std::u16string footer = formatRecoveryCardText(m, "en");
        EXPECT_EQ(footer.substr(0, c.footer.size()), c.footer);
        const std::u16string explanation = formatRecoveryCardExplanation(m, "en");
        // The next start's promise only where that start is on its register.
        EXPECT_EQ(explanation.find(ui::uiText(741, "en")) != std::u16string::npos, !c.otherRegister);
        for (const char* language : {"en", "ro", "ru"}) {
            const std::u16string all = formatRecoveryCardExplanation(m, language) + formatRecoveryCardText(m, language);
            // Never the promise that it is not printed again, nor a button to
            // press that the card has disabled.
            EXPECT_EQ(all.find(ui::uiText(728, language)), std::u16string::npos) << language;
            if (!m.checkEnabled) {
                EXPECT_EQ(all.find(ui::uiText(576, language)), std::u16string::npos) << language;
            }
        }
    }
    // Any other job of another register: which one, and nothing to press.
    core::WaitingJobState other = job(core::WaitingReason::FailureAfterPossibleOpenReceipt);
    other.expectedEcc = "DT000111";
    other.slipNumber = "5";
    const RecoveryCardModel m = buildRecoveryCardModel(other, V::NotChecked, false, {"DT000222", false});
    EXPECT_FALSE(m.keptForZReport);
    EXPECT_FALSE(m.checkEnabled);
    EXPECT_FALSE(m.moveEnabled);
    EXPECT_EQ(formatRecoveryCardText(m, "en"),
              u"This job belongs to register\u00A0DT000111 and is not sent to the connected one: it waits for its own "
              u"register.");
    // A refusal the record does not prove is no sale kept for the Z report.
    core::WaitingJobState unknown = wj;
    unknown.mutationSafety = core::MutationSafety::Unknown;
    EXPECT_FALSE(buildRecoveryCardModel(unknown, V::NotChecked, false).keptForZReport);
    EXPECT_EQ(formatRecoveryCardText(buildRecoveryCardModel(unknown, V::NotChecked, false), "en"),
              ui::uiText(728, "en"));
}

TEST(RecoveryCard, Layout) {
    EXPECT_EQ(layoutRecoveryCard(300, 400, {}, 0).cardWidth, 268);
    EXPECT_EQ(layoutRecoveryCard(900, 400, {}, 0).cardWidth, 480);

    const RecoveryCardLayout fits = layoutRecoveryCard(600, 500, {}, 50);
    EXPECT_EQ(fits.contentHeight, 54);
    EXPECT_EQ(fits.cardHeight, 166);
    EXPECT_FALSE(fits.scrollable);
    EXPECT_EQ(fits.scroll, 0);
    EXPECT_EQ(fits.laterButtonRect.bottom, fits.cardRect.bottom - 16);
    EXPECT_EQ(fits.checkButtonRect.bottom + 8, fits.laterButtonRect.top);
    EXPECT_EQ(fits.moveButtonRect.left - fits.checkButtonRect.right, 8);
    EXPECT_EQ(fits.detailRects[0], RectF{});

    RecoveryCardRowHeights tall;
    tall.detailHeight1 = 300;
    tall.detailHeight3 = 40;
    tall.footerHeight = 20;
    const RecoveryCardLayout l = layoutRecoveryCard(600, 300, tall, 10000);
    EXPECT_TRUE(l.scrollable);
    EXPECT_EQ(l.cardHeight, 268);
    EXPECT_EQ(l.maxScroll, l.contentHeight - (268 - 112));
    EXPECT_EQ(l.scroll, l.maxScroll);
    EXPECT_EQ(l.detailRects[2].top, l.detailRects[0].bottom);  // an absent row takes no room
    EXPECT_EQ(l.footerRect.top, l.detailRects[2].bottom + 8);
}

}  // namespace
}  // namespace zlv::shell
