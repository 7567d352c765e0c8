/*
 * Runs the cash register connection page: its layout and commands, the search for COM ports, the
 * connection check and the diagnostics report. The port search and the background check run on a
 * worker and return a message, which an acceptance test may drop as out of date; a check on the
 * other transports is complete when its call returns. Both kinds of check end in
 * finishConnectionCheck, which applies the result to the window state and refreshes summary,
 * layout and console. Worker closures get copies and a shared message holder, while the window
 * state is touched only by the code that starts them and by their completions.
 */
#include "core/settings_window/cash_register_page.h"

#include <mutex>
#include <utility>

#include "core/checks/device_card.h"
#include "core/settings_window/connection_page_layout.h"
#include "core/settings_window/control_ids.h"
#include "core/settings_window/page_painting.h"
#include "core/settings_window/diagnostics_report.h"
#include "core/settings_window/settings_collect.h"
#include "core/settings_window/testing_console_page.h"
#include "core/shell/connection_test.h"
#include "core/util/text.h"
#include "device/datecs/com_ports.h"
#include "device/datecs/device_io.h"
#include "ui/text_catalog.h"

namespace zlv::settingswin {

namespace {

// One mutex guards the lister, the inspector and the debug sink. All of them are function statics,
// built on first use, so setting one does not depend on the order in which globals are
// initialised.
std::mutex& seamMutex() {
    static std::mutex m;
    return m;
}
ComPortLister& lister() {
    static ComPortLister l;
    return l;
}
RegisterInspector& inspector() {
    static RegisterInspector i;
    return i;
}
std::function<void(std::string_view)>& debugSink() {
    static std::function<void(std::string_view)> s;
    return s;
}

// Returns a copy made under the lock, so the caller runs it without holding the mutex and a later
// replacement does not disturb a search under way. With none set, the window's own port discovery
// is used.
ComPortLister currentLister() {
    std::lock_guard<std::mutex> lock(seamMutex());
    if (lister()) return lister();
    return [] { return discoverWindowComPorts(); };
}

// Follows the same pattern as currentLister: a copy under the lock, with core::inspectCashRegister
// when none is set.
RegisterInspector currentInspector() {
    std::lock_guard<std::mutex> lock(seamMutex());
    if (inspector()) return inspector();
    return [](const core::AppConfig& c) { return core::inspectCashRegister(c); };
}

// Copies the window's interaction state onto a freshly laid out control. Id 0 has to be excluded
// in each comparison because 0 also stands for no control, and an unused control would otherwise
// light up whenever nothing is hovered.
void markControl(ControlLayout& c, const SettingsWindowState& s) {
    c.hovered = c.id != 0 && s.hoveredControl == c.id;
    c.pressed = c.id != 0 && s.pressedControl == c.id;
    c.focused = c.id != 0 && s.keyboardCues && s.focusedControl == c.id;
    if (c.kind == ControlKind::DropDown) {
        c.listOpen = c.id != 0 && s.openDropDown == c.id;
        const auto it = s.dropDownItems.find(c.id);
        c.itemCount = it == s.dropDownItems.end() ? 0 : static_cast<std::int32_t>(it->second.items.size());
    }
    // A text field replaces the focus mark set above: it shows its focus even without keyboard
    // cues, because the caret has to be visible while typing.
    if (c.isTextField && s.textFields.has(c.id)) {
        c.editState = s.textFields.at(c.id);
        c.enabled = c.editState.enabled;
        c.focused = s.focusedControl == c.id;
        c.caretVisible = c.focused && s.caretVisible;
    }
}

// Returns an empty text when the list is unknown or its selection lies outside the items, such as
// -1 for no selection.
std::u16string selectedText(const SettingsWindowState& s, std::int32_t id) {
    const auto it = s.dropDownItems.find(id);
    if (it == s.dropDownItems.end()) return {};
    const DropDownData& d = it->second;
    if (d.selected < 0 || static_cast<std::size_t>(d.selected) >= d.items.size()) return {};
    return d.items[static_cast<std::size_t>(d.selected)];
}

class CashRegisterPage final : public SettingsPageController {
public:
    void populate(SettingsWindowModel& model, const RectF& content) override {
        SettingsWindowState& s = model.state;
        // An edit of the connection while a background check runs abandons
        // the check (every edit ends in a layout pass); its result is dropped.
        if (s.checkRunning && s.controlsLoaded) {
            // The fields are gathered first so that the test after it works on what they hold now.
            // Both steps precede the inputs below, which read checkRunning for the status text and
            // for whether checks are allowed.
            collectSettings(s);
            if (abandonCheckOnEndpointEdit(s)) model.refreshConnectionSummary();
        }
        ConnectionPageInputs in;
        in.area = content;
        in.choice = s.transportChoice;
        in.language = s.language();
        in.scroll = s.pageScroll[0];
        in.checksAllowed =
            connectionChecksAllowed(s.transportChoice, s.processingArmed, s.processingStarting, s.checkRunning);
        in.statusText = connectionStatusText(s.checkRunning, s.transportChoice, s.processingArmed, s.processingStarting,
                                             !s.ipv4Field.rawText.empty(), s.language());
        in.cardText = s.textFields.at(ctl::kDeviceCard).text;
        in.hostText = composeIpv4Text(s.ipv4Field);
        in.portText = s.textFields.at(ctl::kTcpPortField).text;
        // The five lists have consecutive ids from kConnectionTypeList on, so i is both the offset
        // of the id and the index of the text.
        for (std::int32_t i = 0; i < 5; ++i)
            in.selectedTexts[static_cast<std::size_t>(i)] = selectedText(s, ctl::kConnectionTypeList + i);
        ConnectionPageLayout p = layoutConnectionPage(in, model.measurer());
        for (ControlLayout* c : {&p.connectionTypeBox, &p.comPortBox, &p.refreshComButton, &p.baudRateBox,
                                 &p.checkButton, &p.diagnosticsButton, &p.bluetoothDeviceBox, &p.refreshBluetoothButton,
                                 &p.bluetoothBaudBox, &p.hostField, &p.portField, &p.deviceCard}) {
            markControl(*c, s);
        }
        for (ControlLayout& o : p.octetFields) markControl(o, s);
        // Index 0 is this page's entry, the same one the scroll offset was read from.
        s.pageContentHeight[0] = p.contentHeight;
        s.connectionPage = std::move(p);
    }

    std::int32_t hitTest(const SettingsWindowModel& model, float x, float y) const override {
        const ConnectionPageLayout& p = model.state.connectionPage;
        const std::int32_t open = model.state.openDropDown;
        const ControlLayout* lists[] = {&p.connectionTypeBox, &p.comPortBox, &p.baudRateBox, &p.bluetoothDeviceBox,
                                        &p.bluetoothBaudBox};
        // While one of this page's lists is open, the list boxes are tried ahead of the other
        // controls.
        if (open >= ctl::kConnectionTypeList && open <= ctl::kBluetoothBaudList) {
            for (const ControlLayout* c : lists) {
                if (c->rect.contains(x, y)) return c->id;
            }
        }
        // The octets come before the order below, which contains the host field, so a point lying
        // in both goes to the octet.
        if (const std::int32_t octet = octetFieldAtPoint(p, x, y)) return octet;
        const ControlLayout* order[] = {
            &p.connectionTypeBox, &p.comPortBox,        &p.refreshComButton,   &p.baudRateBox,
            &p.checkButton,       &p.diagnosticsButton, &p.bluetoothDeviceBox, &p.refreshBluetoothButton,
            &p.bluetoothBaudBox,  &p.hostField,         &p.portField,          &p.deviceCard};
        for (const ControlLayout* c : order) {
            // Controls that this layout does not use have id 0 and are skipped.
            if (c->id != 0 && c->rect.contains(x, y)) return c->id;
        }
        return 0;
    }

    void paint(const SettingsWindowModel& model, ui::Canvas& canvas) const override {
        pagepaint::paintConnectionPage(model, canvas);
    }

    bool onCommand(SettingsWindowModel& model, std::int32_t id) override {
        switch (id) {
            case ctl::kRefreshComPorts:
                // Passing the present selection keeps the chosen port selected while the ports are
                // listed again.
                startComPortDiscovery(model, selectedComPortName(model.state));
                model.host().invalidate();
                return true;
            case ctl::kRefreshBluetooth: model.host().invalidate(); return true;
            case ctl::kCheckRegister:
                startConnectionCheck(model, true);
                model.host().invalidate();
                return true;
            case ctl::kDiagnostics:
                runDiagnosticsCommand(model);
                model.host().invalidate();
                return true;
            default: return false;
        }
    }
};

class CashRegisterConnectionHooks final : public SettingsConnectionHooks {
public:
    void windowCreated(SettingsWindowModel& model) override { onCashRegisterPageCreated(model); }
    void relistComPorts(SettingsWindowModel& model) override {
        startComPortDiscovery(model, selectedComPortName(model.state));
    }
    void testingPageShown(SettingsWindowModel& model) override { runAutomaticCheck(model); }
};

}  // namespace

std::unique_ptr<SettingsPageController> makeCashRegisterPageController() {
    return std::make_unique<CashRegisterPage>();
}

std::unique_ptr<SettingsConnectionHooks> makeCashRegisterConnectionHooks() {
    return std::make_unique<CashRegisterConnectionHooks>();
}

// An empty function brings the window's own discovery back, because currentLister tests for one.
void setComPortListerForTesting(ComPortLister l) {
    std::lock_guard<std::mutex> lock(seamMutex());
    lister() = std::move(l);
}

void setRegisterInspectorForTesting(RegisterInspector i) {
    std::lock_guard<std::mutex> lock(seamMutex());
    inspector() = std::move(i);
}

void setDebugLineSink(std::function<void(std::string_view)> sink) {
    std::lock_guard<std::mutex> lock(seamMutex());
    debugSink() = std::move(sink);
}

// Forgets what an earlier window state knew about the register, then takes over the last known
// connection if it still fits. Clearing first means that a connection which does not match leaves
// the page and the console disconnected.
void onCashRegisterPageCreated(SettingsWindowModel& model) {
    SettingsWindowState& s = model.state;
    startComPortDiscovery(model, s.editedSettings.comPort);
    s.checkedEndpointValid = false;
    s.checkedEndpoint = defaultDeviceEndpoint();
    s.checkedEndpointConfig.reset();
    s.consoleModel.connected = false;
    s.consoleModel.setVatGroups({});
    s.consoleModel.clearReceiptState();
    // The known endpoint counts only when it was reached with the same connection settings as
    // those now being edited; a result for another port or address must not show as connected.
    if (s.connectedEndpointKnown &&
        sameConnectionSettings(s.connectedEndpoint.tested, s.connectedEndpointConfig, s.editedSettings)) {
        s.checkedEndpoint = s.connectedEndpoint;
        s.checkedEndpointValid = s.connectedEndpoint.tested;
        if (s.checkedEndpointValid && s.connectedEndpoint.status == shell::ConnectionTestStatus::Connected) {
            s.checkedEndpointConfig = static_cast<const core::AppConfig&>(s.editedSettings);
            s.consoleModel.connected = true;
            if (!s.connectedEndpoint.model.empty()) {
                // Starting from the present record keeps the text that is not replaced here.
                app::ThreeTextRecord info = s.consoleModel.deviceInfo;
                info.deviceModel = s.connectedEndpoint.model;
                info.deviceKey = s.connectedEndpoint.deviceNumber;
                s.consoleModel.setDeviceEndpoint(info);
            }
        }
    }
    model.refreshConnectionSummary();
}

// The list's index is looked up in comPortNames, not in the displayed items. A missing list or an
// index out of range gives an empty name.
std::string selectedComPortName(const SettingsWindowState& s) {
    const auto it = s.dropDownItems.find(ctl::kComPortList);
    if (it == s.dropDownItems.end()) return {};
    const std::int32_t i = it->second.selected;
    if (i < 0 || static_cast<std::size_t>(i) >= s.comPortNames.size()) return {};
    return s.comPortNames[static_cast<std::size_t>(i)];
}

// Items, selection and port names are replaced together, since selectedComPortName uses the
// selection as an index into the names.
void applyComPortList(SettingsWindowState& s, std::vector<ComPortEntry> entries, std::string_view selectName) {
    ComPortDropDown list = buildComPortDropDown(std::move(entries), selectName, s.language());
    DropDownData& d = s.dropDown(ctl::kComPortList);
    d.items = std::move(list.items);
    d.selected = list.selectedIndex;
    s.comPortNames = std::move(list.portNames);
}

void startComPortDiscovery(SettingsWindowModel& model, const std::string& selectName) {
    SettingsWindowState& s = model.state;
    // The list is first rebuilt without found ports, from the wanted name alone, so the page has a
    // usable list until the worker answers. This happens even when the window is closing and no
    // search follows.
    applyComPortList(s, {}, selectName);
    if (s.closing) return;
    // Each search gets its own number, so a late message can be told from the current one: if
    // search 4 is still running when 5 starts, the message of 4 no longer matches.
    ++s.comListGeneration;
    s.comListRunning = true;
    // The worker fills this holder and the completion empties it. Sharing it lets both closures
    // reach one message although a unique_ptr cannot be copied.
    auto message = std::make_shared<std::unique_ptr<ComPortListMessage>>();
    const std::int32_t generation = s.comListGeneration;
    ComPortLister list = currentLister();
    const bool started = model.host().runWorker(
        [message, generation, list] {
            runComPortDiscovery(generation, list, [message](ComPortListMessage* m) {
                // The holder takes ownership of the raw pointer here.
                message->reset(m);
                return true;
            });
        },
        [&model, message] { onComPortListMessage(model, std::move(*message)); });
    if (!started) s.comListRunning = false;  // the configured port stays the list
}

void onComPortListMessage(SettingsWindowModel& model, std::unique_ptr<ComPortListMessage> message) {
    if (!message) return;
    SettingsWindowState& s = model.state;
    if (!acceptComPortList(s.closing, s.comListGeneration, *message)) return;
    s.comListRunning = false;
    // The selection is read now, not remembered from the start of the search, so a choice made in
    // the meantime survives the new list.
    const std::string keep = selectedComPortName(s);
    applyComPortList(s, std::move(message->entries), keep);
    model.relayoutPages();
    model.host().invalidate();
}

// Network checks go to a worker; for the other transports the check is finished before this
// returns, so a caller can look at the result straight away. When a check is not allowed, nothing
// changes, not even the edited settings.
void startConnectionCheck(SettingsWindowModel& model, bool userInitiated) {
    SettingsWindowState& s = model.state;
    if (!connectionCheckAllowed(s.closing, s.checkRunning, s.processingArmed, s.processingStarting,
                                s.transportChoice)) {
        return;
    }
    collectSettings(s);
    if (s.transportChoice == SettingsTransportChoice::Network) {
        startBackgroundConnectionCheck(model, userInitiated, false);
        return;
    }
    // The check and the handling of its result use this one copy, so the result is applied
    // together with the settings it was obtained with.
    const core::AppConfig config = s.editedSettings;
    RegisterInspector inspect = currentInspector();
    std::recursive_mutex& io = device::datecs::deviceIoMutex();
    // The device lock is tried, not waited for, so the window does not hang while another thread
    // talks to the register. The mutex is recursive, so it does not hold back a thread that
    // already owns it, and it has to be released on the thread that took it.
    const SerialCheckRun run = runSerialCheckIfFree(
        config, userInitiated, [&io] { return io.try_lock(); }, [&io] { io.unlock(); }, inspect);
    if (run.ran) {
        if (!run.workerError.empty() && s.logLine) s.logLine(run.workerError);
        finishConnectionCheck(model, run.inspection, config, userInitiated);
    } else if (run.showBusyBox) {
        showActionMessage(model, 39);
    }
}

void startBackgroundConnectionCheck(SettingsWindowModel& model, bool userInitiated, bool showDiagnostics) {
    SettingsWindowState& s = model.state;
    // Tested here as well because the diagnostics command calls this directly, without passing
    // through startConnectionCheck.
    if (!connectionCheckAllowed(s.closing, s.checkRunning, s.processingArmed, s.processingStarting,
                                s.transportChoice)) {
        return;
    }
    collectSettings(s);
    // The check is marked as begun before the refresh and before the worker starts, so the page
    // already shows it as running and the completion finds it in the state.
    const ConnectionCheckRequest request = beginBackgroundCheck(s, s.editedSettings, userInitiated, showDiagnostics);
    model.refreshConnectionSummary();
    model.relayoutPages();
    model.host().invalidate();
    auto message = std::make_shared<std::unique_ptr<ConnectionCheckMessage>>();
    RegisterInspector inspect = currentInspector();
    // The worker closure holds copies only and does not touch the model. The completion holds the
    // model by reference, so the model has to outlive it.
    const bool started = model.host().runWorker(
        [message, request, inspect] {
            *message = std::make_unique<ConnectionCheckMessage>(runConnectionCheck(request, inspect));
        },
        [&model, message, request] {
            // A worker that ended without a result still ends the check.
            if (!*message) *message = std::make_unique<ConnectionCheckMessage>(checkMessageWithoutResult(request));
            onConnectionCheckResult(model, std::move(*message));
        });
    // Without a worker no completion will come. The check has to be ended here, or it would count
    // as running and block later checks.
    if (!started) {
        endBackgroundCheck(s);
        model.refreshConnectionSummary();
        model.relayoutPages();
        model.host().invalidate();
    }
}

// Runs a quiet check, with no message box and no console line, and only for a serial cable with a
// port chosen. The port is tested after collectSettings because the edited settings may lag behind
// the page until then.
void runAutomaticCheck(SettingsWindowModel& model) {
    SettingsWindowState& s = model.state;
    if (!connectionCheckAllowed(s.closing, s.checkRunning, s.processingArmed, s.processingStarting,
                                s.transportChoice)) {
        return;
    }
    if (s.transportChoice != SettingsTransportChoice::SerialCable) return;
    collectSettings(s);
    if (!s.editedSettings.comPort.empty()) startConnectionCheck(model, false);
}

void onConnectionCheckResult(SettingsWindowModel& model, std::unique_ptr<ConnectionCheckMessage> message) {
    if (!message) return;
    SettingsWindowState& s = model.state;
    // Logged before the acceptance test, so a worker's error is recorded even when its result is
    // dropped.
    if (!message->workerError.empty() && s.logLine) s.logLine(message->workerError);
    // A refused result leaves the state as it is, including the running mark, which may by now
    // belong to a newer check.
    if (!acceptConnectionCheckResult(s, *message)) return;
    endBackgroundCheck(s);
    if (followUpEmittedMutation(message->inspection.followUp)) {
        std::function<void(std::string_view)> sink;
        {
            // The sink is copied under the lock and called after its release. The mutex is not
            // recursive, so a sink that sets a new sink would otherwise deadlock.
            std::lock_guard<std::mutex> lock(seamMutex());
            sink = debugSink();
        }
        if (sink) sink(kFollowUpMutationLine);
    }
    finishConnectionCheck(model, message->inspection, message->config, message->userInitiated);
    // The report is built from the last inspection, so it has to wait until the result has been
    // applied.
    if (message->showDiagnostics && s.lastInspectionValid) buildDiagnosticsText(model);
}

// Common end of every check. The result is stored and the page laid out and invalidated before the
// message box opens, because the box holds this call until it is answered. A check the user did
// not start still replaces the stored message but leaves it hidden.
void finishConnectionCheck(SettingsWindowModel& model, const core::CashRegisterInspectionResult& inspection,
                           const core::AppConfig& config, bool userInitiated) {
    SettingsWindowState& s = model.state;
    const bool receiptRead = applyInspectionResult(s, inspection, config);
    s.checkMessage = core::buildDeviceCardTexts(inspection, s.language());
    s.checkMessageVisible = userInitiated;
    if (userInitiated) {
        // The console's log keeps one line per operator check.
        std::u16string line = s.checkMessage.caption;
        // Only the body's first line goes into the log: "No answer", a carriage return and more
        // text add just "No answer". A body without a carriage return is taken whole.
        if (!s.checkMessage.body.empty())
            line += u": " + s.checkMessage.body.substr(0, s.checkMessage.body.find(u'\r'));
        s.consoleModel.addMessage(
            inspection.connected ? app::ConsoleActivityKind::Success : app::ConsoleActivityKind::Failure,
            std::move(line));
    }
    model.refreshConnectionSummary();
    model.relayoutPages();
    model.host().invalidate();
    if (receiptRead) syncConsoleFieldA(s);
    layoutCheckPanel(model);
    if (userInitiated) showCheckMessageBox(model.host(), s.checkMessage, s.language());
}

// Reuses the last valid inspection and runs a check only when there is none. On the network the
// report opens later, from onConnectionCheckResult, by way of the showDiagnostics flag; otherwise
// the check has ended on return, so its validity is tested again at once.
void runDiagnosticsCommand(SettingsWindowModel& model) {
    SettingsWindowState& s = model.state;
    if (s.closing || model.busy()) return;
    if (!s.lastInspectionValid) {
        if (s.transportChoice == SettingsTransportChoice::Network) {
            startBackgroundConnectionCheck(model, false, true);
            return;
        }
        startConnectionCheck(model, false);
        if (!s.lastInspectionValid) return;
    }
    buildDiagnosticsText(model);
}

void buildDiagnosticsText(SettingsWindowModel& model) {
    SettingsWindowState& s = model.state;
    const std::optional<std::u16string> report = buildDiagnosticsReport(s.lastInspection, model.host().clock());
    if (!report) return;  // it holds a secret: nothing is shown
    const std::string lang = s.language();
    // The menu comes back after copying, saving or printing, so several of them can be done with
    // the same report, which is built once before the loop. Any other answer leaves.
    for (;;) {
        const std::int32_t answer = model.host().showMessageBox(diagnosticsMenuSpec(*report, lang));
        if (answer == kDiagnosticsCopy) {
            if (!report->empty()) model.host().setClipboardText(*report);
        } else if (answer == kDiagnosticsSave) {
            const auto target =
                model.host().chooseSaveFile(ui::uiText(627, lang), core::utf8ToWide(kDiagnosticsDefaultFileName));
            if (!target) continue;  // cancelled
            std::string error;
            // A failed save or print shows its own box and then returns to the menu, so another
            // target can be tried.
            if (!saveDiagnosticsReport(core::systemAtomicFileSystem(), *target, *report, error)) {
                model.host().showMessageBox(diagnosticsSaveFailedSpec(*target, error, lang));
            }
        } else if (answer == kDiagnosticsPrint) {
            if (!model.host().printText(ui::uiText(kTextDiagnosticsTitle, lang), *report)) {
                model.host().showMessageBox(diagnosticsPrintFailedSpec(lang));
            }
        } else {
            return;
        }
    }
}

// Shows a message that comes from outside a check, replacing the stored one. The inline details
// are switched off before it is stored, so a previous state of that flag is not carried over.
void showCheckMessage(SettingsWindowModel& model, ui::SettingsCheckMessage message) {
    SettingsWindowState& s = model.state;
    message.detailsInline = false;
    s.checkMessage = std::move(message);
    s.checkMessageVisible = true;
    model.host().invalidate();
    // Reads the stored message, since the parameter was moved from above.
    showCheckMessageBox(model.host(), s.checkMessage, s.language());
}

// The details open in a second box after the first has been answered. The answer returned is that
// of the first box, also when the details were shown.
std::int32_t showCheckMessageBox(SettingsWindowHost& host, const ui::SettingsCheckMessage& message,
                                 std::string_view language) {
    const std::int32_t answer = host.showMessageBox(checkMessageBoxSpec(message, language));
    if (answer == kCheckDetailsResult) host.showMessageBox(checkDetailsBoxSpec(message, language));
    return answer;
}

// Only the title differs between calls; the other two texts are fixed.
void showActionMessage(SettingsWindowModel& model, ui::UiTextId titleId) {
    const std::string lang = model.state.language();
    model.host().showMessageBox(ui::makeOkBox(ui::uiText(titleId, lang), ui::uiText(229, lang), ui::uiText(543, lang)));
}

}  // namespace zlv::settingswin
