// The recovery card's rows fit the card in the three languages with fonts of
// either shape: every text fits its row, and while the card has room for
// its content the last row ends inside the card's text area.

#include <gtest/gtest.h>

#include "core/shell/main_window_paint.h"
#include "core/shell/recovery_card.h"
#include "core/shell/window_placement.h"
#include "tests/support/text_fit.h"
#include "tests/support/wrapping_text_measurer.h"

namespace zlv::shell {
namespace {

struct CardCase {
    const char* language;
    PreservedReceiptVerdict verdict;
    core::WaitingReason reason;
    const char* reasonCode;  // null: the reason's own
    bool wideFont;
};

core::WaitingJobState waitingJob(core::WaitingReason reason, const char* reasonCode = nullptr) {
    core::WaitingJobState w;
    w.reason = reason;
    w.reasonCode = reasonCode != nullptr ? reasonCode : std::string(core::waitingReasonText(reason));
    w.originalInputName = "sale-2026-12-26-0017.inp";
    w.jobId = "job-1766700000-17";
    w.expectedEcc = "DT000111";
    w.slipNumber = "42";
    w.datecsCommandCode = "48";
    w.deviceResultCode = reason == core::WaitingReason::NapEmptyData ? "-110204" : "-111015";
    return w;
}

TEST(RecoveryCardFit, EveryRowFitsAndTheLastEndsInsideTheCard) {
    std::vector<CardCase> cases;
    for (const char* language : {"ru", "ro", "en"}) {
        using V = PreservedReceiptVerdict;
        for (const V verdict : {V::NotChecked, V::ReceiptOpen, V::NoOpenReceipt, V::Undetermined, V::DeviceMismatch}) {
            // Reasons with a possible fiscal change, a Z report job and a
            // claim left by an earlier version (the kept jobs' own texts).
            const std::pair<core::WaitingReason, const char*> reasons[] = {
                {core::WaitingReason::FailureAfterPossibleOpenReceipt, nullptr},
                {core::WaitingReason::NapEmptyData, nullptr},
                {core::WaitingReason::ZReportRequired, nullptr},
                {core::WaitingReason::ZReportRequired, "legacy_stale_claim"}};
            for (const auto& [reason, code] : reasons) {
                for (const bool wide : {true, false}) cases.push_back({language, verdict, reason, code, wide});
            }
        }
    }
    for (const CardCase& c : cases) {
        const std::string where = std::string(c.language) + " verdict " + std::to_string(static_cast<int>(c.verdict)) +
                                  " reason " + std::to_string(static_cast<int>(c.reason)) +
                                  (c.reasonCode ? std::string(" ") + c.reasonCode : "") +
                                  (c.wideFont ? " wide" : " narrow");
        const test::WrappingTextMeasurer fonts =
            c.wideFont ? test::WrappingTextMeasurer::dejaVuLike() : test::WrappingTextMeasurer::segoeLike();
        // A window tall enough for the card: nothing needs scrolling.
        test::RecordingCanvas canvas(kMainWindowWidthDip, 900);
        canvas.textMeasurer = &fonts;
        MainWindowPaintInput in;
        in.language = c.language;
        in.title = u"Zelvane";
        in.recoveryCardShown = true;
        in.waitingJob = waitingJob(c.reason, c.reasonCode);
        in.preservedCheckVerdict = c.verdict;
        in.connectedEcc = "DT000111";
        MainWindowPaintOutput out;
        paintMainWindow(canvas, in, nullptr, out);
        ASSERT_TRUE(out.recoveryCardRect.counts()) << where;
        EXPECT_LT(out.recoveryCardMaxScroll, 0.01f) << where;

        const RectF& card = out.recoveryCardRect;
        const RectF textArea{card.left + 16, card.top + 16, card.right - 16, out.recoveryCheckRect.top - 16};
        for (const test::DrawCall& call : canvas.calls) {
            if (call.kind != test::DrawCall::Kind::Text || !card.contains(call.rect.left, call.rect.top)) continue;
            const bool button = call.rect.top >= out.recoveryCheckRect.top;
            const std::string why = test::whyTextDoesNotFit(call, fonts);
            EXPECT_TRUE(why.empty()) << where << ": " << test::describeTextCall(call) << ": " << why;
            if (button) continue;
            // Rows stay in the text area; a wrapped row's lines end inside it.
            const float needed = call.style.wrap
                                     ? fonts.wrappedTextHeight(call.text, call.format, call.rect.width(), 0, call.style)
                                     : fonts.lineHeight(call.format);
            EXPECT_LE(call.rect.top + std::min(needed, call.rect.height()), textArea.bottom + 0.5f)
                << where << ": " << test::describeTextCall(call);
            EXPECT_LE(call.rect.right, textArea.right + 0.5f) << where << ": " << test::describeTextCall(call);
        }
    }
}

TEST(RecoveryCardFit, TheWindowHeightItNeedsShowsEveryRowWithoutScrolling) {
    const test::WrappingTextMeasurer fonts = test::WrappingTextMeasurer::dejaVuLike();
    MainWindowPaintInput in;
    in.language = "ru";
    in.title = u"Zelvane";
    in.waitingJob = waitingJob(core::WaitingReason::NapEmptyData);
    in.preservedCheckVerdict = PreservedReceiptVerdict::NoOpenReceipt;
    EXPECT_EQ(recoveryCardNeededHeight(in, fonts, kMainWindowWidthDip), 0);  // not shown
    in.recoveryCardShown = true;
    const float needed = recoveryCardNeededHeight(in, fonts, kMainWindowWidthDip);
    ASSERT_GT(needed, 200);
    const auto maxScrollAt = [&](float height) {
        test::RecordingCanvas canvas(kMainWindowWidthDip, height);
        canvas.textMeasurer = &fonts;
        MainWindowPaintOutput out;
        paintMainWindow(canvas, in, nullptr, out);
        return out.recoveryCardMaxScroll;
    };
    EXPECT_LT(maxScrollAt(needed), 0.01f);
    // A window as short as the status window alone: the card scrolls by
    // what the window lacks.
    EXPECT_NEAR(maxScrollAt(needed - 40), 40, 0.01f);
}

}  // namespace
}  // namespace zlv::shell
