/*
 * Routes the page's commands to their actions and folds the results of queued commands back into
 * the window state. A command goes through onCommand to a run function, which lends the shared
 * test code a short-lived adapter over the window model. A queued result returns later: it is
 * matched against the pending key, applied to the console model, copied into the form fields and
 * finally shown in the check panel. Test sales and direct tests share one pending key and one
 * in-progress flag.
 */
#include "core/settings_window/testing_page_controller.h"

#include <optional>
#include <string>
#include <utility>

#include "core/service/console_outcomes.h"
#include "core/service/engineering_receipt.h"
#include "core/service/testing_direct.h"
#include "core/service/testing_sell.h"
#include "core/settings_window/cash_register_page.h"
#include "core/settings_window/control_ids.h"
#include "core/settings_window/page_painting.h"
#include "core/settings_window/register_tests.h"
#include "core/settings_window/settings_collect.h"
#include "ui/text_catalog.h"

namespace zlv::settingswin {

namespace {

// What the register tests and the test sale need of the window.
class ModelTestingHost final : public TestingActionsHost {
public:
    // Keeps a reference, so the adapter must not outlive the model; the run functions below create
    // it on the stack for one call.
    explicit ModelTestingHost(SettingsWindowModel& model) : m_(model) {}
    bool busy() const override { return m_.busy(); }
    void collectSettings() override { settingswin::collectSettings(m_.state); }
    app::ServiceConsoleInputs testingPageTexts() override { return buildTestingPageTexts(m_.state); }
    const core::AppConfig& editedConfig() const override { return m_.state.editedSettings; }
    const core::AppConfig& sourceConfig() const override {
        // Without a source configuration the edited one stands in, so the caller gets a reference
        // to a stored object in both cases.
        return m_.state.sourceSettings ? *m_.state.sourceSettings : m_.state.editedSettings;
    }
    std::int32_t defaultDepartment() const override { return m_.state.editedSettings.datecsDefaultDepartment; }
    std::string language() const override { return m_.state.language(); }
    std::int32_t ask(const ui::MessageBoxSpec& box) override { return m_.host().showMessageBox(box); }
    void showCheckMessage(ui::SettingsCheckMessage message) override {
        // The namespace is needed: inside the class the bare name finds the member, which hides
        // the free function.
        settingswin::showCheckMessage(m_, std::move(message));
    }
    void layoutCheckPanel() override { settingswin::layoutCheckPanel(m_); }
    void relayoutAndRepaint() override {
        m_.relayoutPages();
        m_.host().invalidate();
    }
    std::optional<std::int32_t> submitTestingDirect(const app::QueuedTestingDirectRequest& request) override {
        // An empty result means that no submit function is set, which the caller can tell apart
        // from a status number the function returned.
        if (!m_.state.submitTestingDirect) return std::nullopt;
        return static_cast<std::int32_t>(m_.state.submitTestingDirect(request));
    }
    std::optional<std::int32_t> submitTestingSell(const app::QueuedTestingSellRequest& request) override {
        if (!m_.state.submitTestingSell) return std::nullopt;
        return static_cast<std::int32_t>(m_.state.submitTestingSell(request));
    }

private:
    SettingsWindowModel& m_;
};

class TestingPage final : public SettingsPageController {
public:
    void populate(SettingsWindowModel& model, const RectF&) override { layoutCheckPanel(model); }

    std::int32_t hitTest(const SettingsWindowModel& model, float x, float y) const override {
        return testingPageControlAt(model.state.testingPage, x, y);
    }

    void paint(const SettingsWindowModel& model, ui::Canvas& canvas) const override {
        pagepaint::paintTestingPage(model, canvas);
    }

    bool onCommand(SettingsWindowModel& model, std::int32_t id) override {
        // Tested before the action ids, since a sell id among them would otherwise run as a
        // register test.
        if (id == ctl::kSellItem) {
            runTestSaleCommand(model);
        } else if (isTestingActionControl(id)) {
            runRegisterTestCommand(model, id);
        } else if (id == ctl::kTestingCheck) {
            startConnectionCheck(model, true);
        } else if (id == ctl::kXReport || id == ctl::kZReport) {
            requestServiceReport(model, id == ctl::kZReport);
        } else if (id == ctl::kTestingRepaint32 || id == ctl::kTestingRepaint54 || id == ctl::kCorrectionValueField ||
                   id == ctl::kAdjustmentValueField) {
            // repaint only
        } else {
            // Returns before the repaint, and tells the caller that the id was not handled here.
            return false;
        }
        model.host().invalidate();
        return true;
    }
};

}  // namespace

// TestingPage adds no data of its own; what it works on is in the model passed to each call.
std::unique_ptr<SettingsPageController> makeTestingPageController() { return std::make_unique<TestingPage>(); }

void runRegisterTestCommand(SettingsWindowModel& model, std::int32_t controlId) {
    const auto kind = registerTestKindForControl(controlId);
    // An id without a test kind runs nothing, though onCommand still reports it as handled and
    // repaints.
    if (!kind) return;
    ModelTestingHost host(model);
    runRegisterTest(host, model.state, *kind);
}

void runTestSaleCommand(SettingsWindowModel& model) {
    ModelTestingHost host(model);
    runRealFiscalSale(host, model.state);
}

void requestServiceReport(SettingsWindowModel& model, bool zReport) {
    SettingsWindowState& s = model.state;
    // A set report function takes over the whole request. Without one, the same text is shown in a
    // box and then left in the check panel as a warning.
    if (s.requestReport) {
        s.requestReport(s.ownerWindow, zReport);
        return;
    }
    const std::string lang = s.language();
    const std::u16string title = ui::uiText(zReport ? 368 : 367, lang);
    const std::u16string text = ui::uiText(zReport ? 548 : 547, lang);
    model.host().showMessageBox(ui::makeOkBox(title, text, ui::uiText(543, lang)));
    ui::SettingsCheckMessage m;
    m.caption = title;
    m.headline = text;
    m.body = text;
    m.warning = true;
    s.checkMessage = std::move(m);
    s.checkMessageVisible = true;
    model.host().invalidate();
}

namespace {
void afterOutcome(SettingsWindowModel& model, ui::SettingsCheckMessage message) {
    // The message goes in before both layout passes, so that they run with the new panel content.
    showCheckMessage(model, std::move(message));
    layoutCheckPanel(model);
    model.relayoutPages();
}
}  // namespace

void onTestingSellOutcome(SettingsWindowModel& model, const app::TestingSellResult& result) {
    SettingsWindowState& s = model.state;
    // A result that is not accepted leaves everything as it is, including the in-progress flag and
    // the pending key.
    if (!acceptQueuedOutcome(s.pendingSaleKey, result.requestId)) return;
    s.pendingSaleKey.clear();
    s.consoleModel.saleInProgress = false;
    // The model must take the result first, because the three calls after it copy model values
    // into the fields.
    app::applyTestingSellOutcome(s.consoleModel, result, s.language());
    syncConsoleFieldA(s);
    syncConsoleFieldB(s);
    syncConsoleFieldC(s);
    afterOutcome(model, app::testingSellResultTexts(result, s.language()));
}

// Does not compare or clear pendingSaleKey, so a sale or direct test still waiting can be matched
// when its own result comes.
void onEngineeringOutcome(SettingsWindowModel& model, const app::EngineeringOpenReceiptResult& result) {
    SettingsWindowState& s = model.state;
    app::applyEngineeringOutcome(s.consoleModel, result);
    syncConsoleFieldA(s);
    afterOutcome(model, app::engineeringResultTexts(result, s.language()));
}

// Uses the same key as onTestingSellOutcome, so a new kind of queued test must clear it in the
// same way.
void onTestingDirectOutcome(SettingsWindowModel& model, const app::TestingDirectResult& result) {
    SettingsWindowState& s = model.state;
    if (!acceptQueuedOutcome(s.pendingSaleKey, result.requestId)) return;
    s.pendingSaleKey.clear();
    s.consoleModel.saleInProgress = false;
    app::applyTestingDirectOutcome(s.consoleModel, result, s.language());
    syncConsoleFieldA(s);
    syncConsoleFieldB(s);
    syncConsoleFieldC(s);
    afterOutcome(model, app::testingDirectResultTexts(result, s.language()));
}

}  // namespace zlv::settingswin
