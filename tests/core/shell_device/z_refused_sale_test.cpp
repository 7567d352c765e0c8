// A sale the register refused at its opening because a Z report was due is
// kept, and printed once the Z report is taken: the read-only check after the
// Z report does not give it up, the next start sends it back on the road and
// the simulated register's journal shows one receipt for it, with its result
// file. While the register still asks for the Z report the job stays kept.

#include "tests/core/shell_device/shell_on_sim.h"

#include <array>

#include "core/jobstore/job_store.h"
#include "core/shell/operator_overlays.h"
#include "tests/support/recording_canvas.h"
#include "core/util/text.h"
#include "ui/text_catalog.h"
#include "ui/text_format.h"

namespace shell_sim_test {
namespace {

namespace ui = zlv::ui;
using zlv::app::BridgeEventKind;

struct ZRefusedSale : ShellOnSim {
    // Processing runs; then the shift turns 24 hours old and a sale arrives.
    void keepASaleForTheZReport() {
        connectToSim();
        model.configPath = dir / "Zelvane.ini";
        model.bridge.startWorker();
        model.startProcessing(false);
        ASSERT_TRUE(model.status.armed);
        sim.control("set shift-opened-at 2000-01-01T00:00:00");
        zlv::test::writeFileBytes(input() / "sale.txt", "S;Tea~unit~buc;A;2.00;1\r\nT;0;2.00\r\n");
        ASSERT_TRUE(waitForEvent(BridgeEventKind::NeedsOperator));
        // The Z stop notice; "Leave stopped".
        fx.answers = {103};
        handleEvents();
        ASSERT_FALSE(fx.boxes.empty());
        zNotice = fx.boxes.back();
        ASSERT_EQ(filesIn(recovery()).size(), 1u);
        EXPECT_EQ(sim.reg().journal().count("receipt-open"), 0u);
    }
    bool waitForEvent(BridgeEventKind kind, std::size_t count = 1) {
        return stepUntil(
            [&] {
                std::size_t n = 0;
                for (const auto& e : eventsSoFar()) n += e.kind == kind;
                return n >= count;
            },
            400);
    }
    void handleEvents() {
        const auto events = eventsSoFar();
        for (std::size_t i = handled; i < events.size(); ++i) model.handleBridgeEvent(events[i]);
        handled = events.size();
    }
    // The main window as painted now, with its overlays.
    zlv::test::RecordingCanvas paintWindow() {
        zlv::shell::MainWindowPaintInput in = zlv::shell::paintInputFromModel(model);
        zlv::shell::addOperatorOverlays(model, actions, in);
        zlv::test::RecordingCanvas canvas(420, 900);
        zlv::shell::MainWindowPaintOutput out;
        zlv::shell::paintMainWindow(canvas, in, nullptr, out);
        cardButtons = {out.recoveryCheckRect, out.recoveryCloseRect, out.recoveryMoveRect};
        return canvas;
    }
    // Whether the button's fill is the accent colour (the light theme's).
    static bool isAccent(const zlv::test::RecordingCanvas& canvas, const ui::RectF& r) {
        const auto fill = canvas.fillAt(r.centre().x, r.centre().y);
        return fill && fill->sameRgb(36, 71, 165);
    }
    std::size_t handled = 0;
    ui::MessageBoxSpec zNotice;
    std::array<ui::RectF, 3> cardButtons;  // check, later, move
};

TEST_F(ZRefusedSale, IsPrintedOnceAfterTheZReport) {
    keepASaleForTheZReport();
    // The notice says what will happen to the kept sale.
    EXPECT_NE(zNotice.text.find(ui::uiText(741, "en")), std::u16string::npos);

    // The Z report from the tray, run by the bridge's worker.
    actions.requestTrayReport(true, false);
    ASSERT_TRUE(waitForEvent(BridgeEventKind::QueuedCommandOutcome));
    fx.answers = {ui::kMessageBoxOk};
    handleEvents();
    EXPECT_EQ(sim.reg().journal().count("report-z"), 1u);

    // Refused and kept: one job, counted as an error (as the job log has it).
    EXPECT_EQ(model.status.jobsFailed, 1);
    EXPECT_EQ(model.status.jobsFinished, 1);

    // The card says what the next start does, asks for no check first, and
    // leads to "Later" rather than to the error folder.
    actions.showUnfinishedJobs();
    ASSERT_TRUE(model.recoveryCardShown);
    {
        const auto canvas = paintWindow();
        EXPECT_NE(canvas.findText(ui::uiText(741, "en"), true), nullptr);
        EXPECT_NE(canvas.findText(ui::uiText(743, "en"), true), nullptr);
        EXPECT_EQ(canvas.findText(ui::uiText(728, "en"), true), nullptr);
        EXPECT_FALSE(isAccent(canvas, cardButtons[0]));
        EXPECT_TRUE(isAccent(canvas, cardButtons[1]));
        EXPECT_FALSE(isAccent(canvas, cardButtons[2]));
    }

    // The card's check (90 and 76) proves no receipt open: the sale is
    // neither given up nor printed by it, and the verdict names the
    // register's state, not the sale's.
    actions.startPreservedReceiptCheck();
    EXPECT_EQ(model.preservedCheckVerdict, zlv::app::PreservedReceiptVerdict::NoOpenReceipt);
    EXPECT_NE(paintWindow().findText(u"Checked: no receipt is open on the register.", true), nullptr);
    EXPECT_TRUE(filesIn(error()).empty()) << "the never-printed sale is not given up";
    ASSERT_EQ(filesIn(recovery()).size(), 1u);
    EXPECT_TRUE(filesIn(dir / "output").empty());

    // Start: the register asks for no Z report and holds no receipt; the
    // sale goes back on the road and prints once.
    model.startProcessing(false);
    ASSERT_TRUE(model.status.armed);
    ASSERT_TRUE(waitForEvent(BridgeEventKind::SourceDeleted));
    ASSERT_TRUE(stepUntil([&] { return !model.bridge.jobInProgress(); }));
    handleEvents();
    EXPECT_EQ(sim.reg().journal().count("receipt-open"), 1u);
    EXPECT_EQ(sim.reg().journal().count("receipt-close"), 1u);
    EXPECT_EQ(filesIn(dir / "output"), (std::vector<std::string>{"sale.out"}));
    EXPECT_TRUE(filesIn(recovery()).empty());
    EXPECT_TRUE(filesIn(error()).empty());
    EXPECT_TRUE(model.status.armed);
    // One sale, counted once by its final outcome.
    EXPECT_EQ(model.status.jobsFinished, 1);
    EXPECT_EQ(model.status.jobsSucceeded, 1);
    EXPECT_EQ(model.status.jobsFailed, 0);

    // Later passes print nothing more.
    for (int i = 0; i < 6; ++i) {
        if (clock.awaitWaiters(1, std::chrono::milliseconds(200))) clock.advance(std::chrono::milliseconds(500));
    }
    EXPECT_EQ(sim.reg().journal().count("receipt-open"), 1u);
}

TEST_F(ZRefusedSale, StaysKeptWhileTheRegisterStillAsksForTheZReport) {
    keepASaleForTheZReport();
    // No Z report: the start is refused and nothing goes back on the road.
    model.startProcessing(false);
    EXPECT_FALSE(model.status.armed);
    EXPECT_EQ(model.blockReasonCode, "z_report_required");
    for (int i = 0; i < 4; ++i) {
        if (clock.awaitWaiters(1, std::chrono::milliseconds(200))) clock.advance(std::chrono::milliseconds(500));
    }
    ASSERT_EQ(filesIn(recovery()).size(), 1u);
    EXPECT_TRUE(filesIn(error()).empty());
    EXPECT_EQ(sim.reg().journal().count("receipt-open"), 0u);

    // Released all the same (as by a check that was wrong about the Z
    // report): the register refuses the opening again, nothing prints and
    // the job is kept as it was.
    const std::size_t before = eventsSoFar().size();
    model.bridge.setArmed(true);
    model.bridge.releaseJobsKeptForZReport();
    ASSERT_TRUE(waitForEvent(BridgeEventKind::NeedsOperator, 2));
    EXPECT_GT(eventsSoFar().size(), before);
    EXPECT_FALSE(model.bridge.armed());
    EXPECT_EQ(sim.reg().journal().count("receipt-open"), 0u);
    ASSERT_EQ(filesIn(recovery()).size(), 1u);
    EXPECT_TRUE(filesIn(error()).empty());
    EXPECT_TRUE(fs::exists(input() / "sale.txt") == false);
    const auto records = zlv::core::listAreaJobs(zlv::core::recoveryAreaPath(dir.path()));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(zlv::core::refusedForDueZReport(records[0]));
    handleEvents();
    EXPECT_TRUE(actions.recoveryCardModel().visible);
}

// On another register the card says which register the sale waits for and
// that it is printed there once: no check to press, no move, no "not
// printed again".
TEST_F(ZRefusedSale, OnAnotherRegisterTheCardSaysWhereItIsPrinted) {
    keepASaleForTheZReport();
    const std::string own = simEcc();
    model.status.device.probedDeviceEcc = "DT999999";
    model.status.device.deviceEcc = "DT999999";
    actions.refreshUnfinishedJobs();
    actions.showUnfinishedJobs();
    ASSERT_TRUE(model.recoveryCardShown);
    const zlv::shell::RecoveryCardModel card = actions.recoveryCardModel();
    EXPECT_TRUE(card.otherRegister);
    EXPECT_FALSE(card.checkEnabled);
    EXPECT_FALSE(card.moveEnabled);
    for (const char* language : {"en", "ro", "ru"}) {
        SCOPED_TRACE(language);
        model.setLanguage(language);
        const auto canvas = paintWindow();
        const std::u16string waits =
            ui::formatNamedPlaceholders(ui::uiText(742, language), {{u"n", zlv::core::widenUtf8(own)}});
        EXPECT_NE(canvas.findText(waits, true), nullptr);
        EXPECT_EQ(canvas.findText(ui::uiText(728, language), true), nullptr);
        EXPECT_EQ(canvas.findText(ui::uiText(743, language), true), nullptr);
        EXPECT_EQ(canvas.findText(ui::uiText(741, language), true), nullptr);
    }
    // A click on the disabled move does nothing.
    actions.movePreservedJobToError(true);
    EXPECT_TRUE(filesIn(error()).empty());
    EXPECT_EQ(filesIn(recovery()).size(), 1u);
}

}  // namespace
}  // namespace shell_sim_test
