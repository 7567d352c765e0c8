// The shell's notices reach an open settings window through its link, as
// the tray application's effects forward them: a queued testing outcome
// arrives as exactly the one result it carries.
#include "core/shell/settings_window_notices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bridge/bridge_event.h"
#include "core/shell/shell_model.h"
#include "tests/core/shell/fake_effects.h"

namespace zlv::shell {
namespace {

// Turns outcomes of queued device commands into bridge events and checks which calls come out at
// the settings window's link. With a model in play, an event goes from the model through an
// effects hook to the notices and on to the link, which has to be set before the event is handled.
// The link keeps its calls as lines of text, so comparing whole vectors catches a missing, doubled
// or reordered call alike. The closed-window case leaves the model out and asks the notices
// directly, where a link must be both set and open before a call passes.
class RecordingLink final : public SettingsWindowLink {
public:
    bool open = true;
    std::vector<std::string> calls;

    bool runSettingsWindow(core::AppSettings&, const SettingsWindowOptions&) override { return false; }
    bool isOpen() const override { return open; }
    void notifyStatus(bool ok, std::string_view code, std::string_view detail) override {
        // An empty detail still leaves its separating space at the end of the line, so an expected
        // string has to carry it too.
        calls.push_back(std::string("status ") + (ok ? "1 " : "0 ") + std::string(code) + " " + std::string(detail));
    }
    void notifyBusy(bool armed, bool starting) override {
        calls.push_back(std::string("busy ") + (armed ? "1 " : "0 ") + (starting ? "1" : "0"));
    }
    void notifyFolderCheck(bool, std::string_view, std::string_view) override { calls.push_back("folders"); }
    void deliverTestingSellResult(const app::TestingSellResult& r) override {
        calls.push_back("sell " + r.requestId + " " + r.message);
    }
    void deliverTestingDirectResult(const app::TestingDirectResult& r) override {
        calls.push_back("direct " + r.requestId + " " + r.message);
    }
    void deliverEngineeringResult(const app::EngineeringOpenReceiptResult& r) override {
        calls.push_back("engineering " + r.requestId + " " + r.message);
    }
    void notifyReportTaken() override { calls.push_back("report-taken"); }
};

// The tray application's effects: the four hooks go to the notices.
class ForwardingEffects final : public test::FakeEffects {
public:
    SettingsWindowNotices settingsWindow;
    void settingsWindowBusy(bool armed, bool starting) override { settingsWindow.busy(armed, starting); }
    void settingsWindowStatus(bool armed, std::string_view code, std::string_view detail) override {
        settingsWindow.status(armed, code, detail);
    }
    // The hook returns nothing, so the bool from testingResult is dropped here; the last test
    // checks it directly.
    void settingsWindowTestingResult(const app::BridgeEvent& event) override { settingsWindow.testingResult(event); }
    void settingsWindowReportTaken() override { settingsWindow.reportTaken(); }
};

// Fills the results of all three testing kinds whatever the kind is, each with its own id (7, 3,
// 5). A forwarder that picks the wrong result, or sends more than one, then shows up in the
// recorded lines.
app::BridgeEvent outcomeEvent(app::QueuedDeviceCommandKind kind) {
    app::QueuedDeviceCommandOutcome o;
    o.kind = kind;
    o.testingSell.requestId = "7";
    o.testingSell.status = app::TestingSellStatus::Ok;
    o.testingSell.message = "sold";
    o.testingDirect.requestId = "3";
    o.testingDirect.message = "paid";
    o.engineeringOpenReceipt.requestId = "5";
    o.engineeringOpenReceipt.message = "left-open";
    o.reportStatus = app::ServiceReportStatus::Taken;
    return app::queuedCommandOutcomeEvent(o);
}

TEST(SettingsWindowNotices, EachQueuedTestingOutcomeReachesTheOpenWindowOnce) {
    struct Case {
        app::QueuedDeviceCommandKind kind;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {app::QueuedDeviceCommandKind::TestingSell, {"sell 7 sold"}},
        {app::QueuedDeviceCommandKind::TestingDirect, {"direct 3 paid"}},
        {app::QueuedDeviceCommandKind::EngineeringOpenReceipt, {"engineering 5 left-open"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // Effects, link and model are new for each case, so calls from one kind cannot count for
        // the next. The model is declared last and therefore goes first, while the effects it
        // refers to still exist.
        ForwardingEffects fx;
        RecordingLink link;
        fx.settingsWindow.setLink(&link);
        ShellModel model(fx, "en");
        model.handleBridgeEvent(outcomeEvent(c.kind));
        EXPECT_EQ(link.calls, c.calls);
        EXPECT_TRUE(fx.boxes.empty()) << "a testing outcome is the window's to show, not the main window's";
    }
}

TEST(SettingsWindowNotices, ATakenReportMakesTheWindowCheckAgain) {
    ForwardingEffects fx;
    RecordingLink link;
    fx.settingsWindow.setLink(&link);
    // The answer has to be queued before the event, since handleBridgeEvent runs to its end before
    // the test gets control back.
    fx.answers.push_back(ui::kMessageBoxOk);
    ShellModel model(fx, "en");
    model.handleBridgeEvent(outcomeEvent(app::QueuedDeviceCommandKind::XReport));
    EXPECT_EQ(link.calls, std::vector<std::string>{"report-taken"});
}

TEST(SettingsWindowNotices, NothingReachesAClosedWindowOrAMissingLink) {
    SettingsWindowNotices notices;
    // No link has been set yet: the result is refused with false instead of being sent through a
    // null pointer.
    EXPECT_FALSE(notices.testingResult(outcomeEvent(app::QueuedDeviceCommandKind::TestingSell)));
    notices.busy(true, false);  // no link: nothing to call

    RecordingLink link;
    link.open = false;
    notices.setLink(&link);
    EXPECT_FALSE(notices.testingResult(outcomeEvent(app::QueuedDeviceCommandKind::TestingSell)));
    notices.busy(true, false);
    notices.status(false, "start_failed", "");
    notices.reportTaken();
    EXPECT_TRUE(link.calls.empty());

    // Opening the same link is enough, without another setLink: the notices look at isOpen when a
    // notice comes, not when the link is set.
    link.open = true;
    // A cash drawer outcome is not a testing result, so it is refused even with the window open
    // and although the event was built with filled testing results.
    EXPECT_FALSE(notices.testingResult(outcomeEvent(app::QueuedDeviceCommandKind::CashDrawer)));
    notices.busy(false, true);
    notices.status(false, "start_failed", "port");
    // The flags passed to busy differ on purpose: swapped arguments would read "busy 1 0" here.
    EXPECT_EQ(link.calls, (std::vector<std::string>{"busy 0 1", "status 0 start_failed port"}));
}

}  // namespace
}  // namespace zlv::shell
