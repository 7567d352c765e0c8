/*
 * Keeps the window's state and turns events from the window and the application into state
 * changes, new layouts and host calls. A session runs open, onCreate, then commands, timers and
 * status reports, and ends in onDestroy; open must come first because onCreate reads the edited
 * settings it copies. Layout is recomputed from the state as a whole: populatePages measures the
 * chrome, then gives the content card to the page controllers. Clicks go through hitTest, which
 * yields a control id, and onControlCommand, which offers the id to the chrome, the current page
 * and the drop-down lists in that order.
 */
#include "core/settings_window/settings_window_model.h"

#include <atomic>

#include "core/config/settings_validation.h"
#include "core/settings_window/choice_lists.h"
#include "core/settings_window/page_support.h"
#include "core/settings_window/settings_collect.h"
#include "core/util/text.h"
#include "ui/text_catalog.h"

namespace zlv::settingswin {
namespace {

std::atomic<std::uint64_t> sessionCounter{0};

}  // namespace

// fetch_add returns the value before the addition, so the counter's 0 gives serial 1. Concurrent
// callers get different serials.
std::uint64_t nextSettingsSessionSerial() { return sessionCounter.fetch_add(1) + 1; }

// Both arguments are kept as references and must outlive the model. The pages are installed in the
// body, when the members that receive them are already constructed.
SettingsWindowModel::SettingsWindowModel(SettingsWindowHost& host, const SettingsTextMeasurer& measurer)
    : host_(host), measurer_(measurer) {
    installSettingsPages(*this);
}

SettingsWindowModel::~SettingsWindowModel() = default;

// The model owns the controller. An index out of range destroys it on return, and a second call
// for the same index replaces the first controller.
void SettingsWindowModel::setPage(std::int32_t index, std::unique_ptr<SettingsPageController> controller) {
    if (index >= 0 && index < kSettingsPageCount) pages_[static_cast<std::size_t>(index)] = std::move(controller);
}

// Null for an index out of range as well as for an empty slot, so callers test the result before
// using it.
SettingsPageController* SettingsWindowModel::page(std::int32_t index) const {
    if (index < 0 || index >= kSettingsPageCount) return nullptr;
    return pages_[static_cast<std::size_t>(index)].get();
}

void SettingsWindowModel::setConnectionHooks(std::unique_ptr<SettingsConnectionHooks> hooks) {
    connectionHooks_ = std::move(hooks);
}

void SettingsWindowModel::open(OwnerWindow owner, core::AppSettings& source, const SettingsWindowOptions& options,
                               std::uint64_t sessionSerial) {
    SettingsWindowState& s = state;
    s.sessionSerial = sessionSerial;
    s.ownerWindow = owner;
    // Only the address is kept: the source must live as long as the window, because save writes
    // the edited settings back through it.
    s.sourceSettings = &source;
    s.processingArmed = options.processingArmed;
    s.processingStarting = false;
    s.connectedEndpointKnown = options.endpointKnown;
    s.connectedEndpoint = options.connectedEndpoint;
    s.connectedEndpointConfig = options.endpointConfig;
    s.requestedPage = static_cast<std::int32_t>(options.initialPage);
    // The requested page is kept as given, while the current one falls back to page 0 when out of
    // range; a request of -1 opens page 0.
    s.currentPage = s.requestedPage >= 0 && s.requestedPage < kSettingsPageCount ? s.requestedPage : 0;
    s.requestReport = options.onServiceReport;
    s.submitTestingSell = options.onTestingSell;
    s.submitEngineeringOpenReceipt = options.onEngineeringOpenReceipt;
    s.submitTestingDirect = options.onTestingDirect;
    s.applySettings = options.onSaveSettings;
    s.startOrPauseProcessing = options.onStartOrPause;
    s.pauseProcessing = options.onPause;
    s.logLine = options.onLog;
    s.startAllowed = options.startAllowed;
    s.startBlockerCode = options.startBlockerCode;
    s.startBlockerDetail = options.startBlockerDetail;
    s.appStatusOk = options.appStatusOk;
    s.appStatusText = options.appStatusText;
    s.appStatusDetail = options.appStatusDetail;
    // save compares against this connection to refuse connection edits while processing is armed.
    s.initialConnection = initialConnectionOf(source);
    s.editedSettings = source;
    s.validationProblems.clear();
    s.unsavedChanges = false;
    if (source.logMode == core::LogMode::Full && s.logLine) {
        s.logLine(shell::logSettingsSessionCreate(source.advertisingQrEnabled, s.editedSettings.advertisingQrEnabled));
    }
}

void SettingsWindowModel::onCreate() {
    applySettingsTheme();
    applyLanguage();
    loadControlsFromSettings(state);
    // COM port discovery, the connected register taken over
    if (connectionHooks_) connectionHooks_->windowCreated(*this);
    refreshConnectionSummary();
    showPageControls();
    setBusyControlsEnabled(!busy());
    // Without a blink period no timer runs and the caret stays visible.
    if (const auto blink = host_.caretBlinkTime()) host_.startTimer(SettingsTimer::CaretBlink, *blink);
    state.caretVisible = true;
}

void SettingsWindowModel::onDestroy() {
    state.messageOverlay.active = false;
    state.closing = true;
    // Advancing both generations makes the results of a port listing or check still under way
    // outdated.
    ++state.comListGeneration;
    ++state.checkGeneration;
    state.checkRunning = false;
    state.checkConfig.reset();
    host_.stopTimer(SettingsTimer::CaretBlink);
    host_.stopTimer(SettingsTimer::AutoClose);
}

// Shared by Cancel and the auto-close timer, so neither can close the window while a sale is in
// progress or its key is pending.
bool SettingsWindowModel::requestClose() {
    if (state.consoleModel.saleInProgress || !state.pendingSaleKey.empty()) {
        host_.showMessageBox(
            ui::makeOkBox(ui::uiText(122, language()), ui::uiText(404, language()), ui::uiText(543, language())));
        return false;
    }
    host_.destroyWindow();
    return true;
}

void SettingsWindowModel::onBusyChanged(bool armed, bool starting) {
    // Read before the flag is overwritten: only the change from not armed to armed starts the
    // auto-close delay. A repeated armed report leaves the running delay alone.
    const bool wasArmed = state.processingArmed;
    state.processingArmed = armed;
    // Armed wins over starting, so the two flags are never both set here.
    state.processingStarting = armed ? false : starting;
    if (armed) {
        state.appStatusOk = true;
        state.appStatusText = "ok";
    }
    setBusyControlsEnabled(!armed && !state.processingStarting);
    relayoutPages();
    if (!armed) {
        host_.stopTimer(SettingsTimer::AutoClose);
    } else if (!wasArmed) {
        host_.startTimer(SettingsTimer::AutoClose, kAutoCloseDelay);
    }
    host_.invalidate();
}

void SettingsWindowModel::onAppStatus(bool ok, std::string_view status, std::string_view detail) {
    // As in onBusyChanged, the old flag decides about the timer. If onBusyChanged has already
    // armed the window, a following ok status finds wasArmed true and does not start the 2500 ms
    // again.
    const bool wasArmed = state.processingArmed;
    state.processingStarting = false;
    state.appStatusOk = ok;
    state.appStatusText = std::string(status);
    state.appStatusDetail = ok ? std::string() : std::string(detail);
    state.processingArmed = ok;
    setBusyControlsEnabled(!ok);
    relayoutPages();
    if (!ok) {
        host_.stopTimer(SettingsTimer::AutoClose);
    } else if (!wasArmed) {
        host_.startTimer(SettingsTimer::AutoClose, kAutoCloseDelay);
    }
    host_.invalidate();
}

// Changes only the status shown; the processing flags, field enabling and auto-close timer stay as
// they are.
void SettingsWindowModel::onFolderCheck(bool ok, std::string_view status, std::string_view detail) {
    state.appStatusOk = ok;
    state.appStatusText = std::string(status);
    state.appStatusDetail = ok ? std::string() : std::string(detail);
    host_.invalidate();
}

void SettingsWindowModel::onTimer(SettingsTimer timer) {
    if (timer == SettingsTimer::AutoClose) {
        // Stopped before requestClose, which may show a modal box, so the timer cannot fire again
        // behind it. If processing was disarmed meanwhile, the window stays open.
        host_.stopTimer(SettingsTimer::AutoClose);
        if (state.processingArmed) requestClose();
        return;
    }
    const std::int32_t focused = state.focusedControl;
    const bool keyboardField = isTextInputControl(focused) || focused == ctl::kDeviceCard;
    if (keyboardField && host_.windowHasFocus()) {
        state.caretVisible = !state.caretVisible;
        host_.invalidate();
    } else {
        // Kept visible while nothing blinks, so the caret shows at once when focus returns.
        state.caretVisible = true;
    }
}

void SettingsWindowModel::showPageControls() {
    state.openDropDown = 0;
    if (state.currentPage == static_cast<std::int32_t>(SettingsPage::CashRegister)) refreshConnectionSummary();
    relayoutPages();
    host_.invalidate();
}

void SettingsWindowModel::relayoutPages() {
    if (state.currentPage < 0 || state.currentPage >= kSettingsPageCount) return;
    populatePages();
}

void SettingsWindowModel::populatePages() {
    const std::u16string statusLine = startStopModel().statusLine;
    const float statusHeight = statusLine.empty() ? 0 : measurer_.wrappedTextHeight(statusLine, kChromeStatusTextWidth);
    // Buttons keep 12 DIP either side of their bold label.
    const float saveWidth = measurer_.semiboldTextWidth(ui::uiText(35, language())) + 24;
    const float cancelWidth = measurer_.semiboldTextWidth(ui::uiText(36, language())) + 24;
    state.chrome =
        computeChromeLayout(host_.clientWidthDip(), host_.clientHeightDip(), statusHeight, saveWidth, cancelWidth);
    // All pages are laid out, not just the current one, and after the chrome, because they need
    // its content card.
    for (std::int32_t i = 0; i < kSettingsPageCount; ++i) {
        if (SettingsPageController* controller = page(i)) controller->populate(*this, state.chrome.content);
    }
    finishPagePopulation(state);
}

// Covers the text fields only; Save takes its availability from saveEnabled. The device card is
// exempt and stays enabled and read-only in both states.
void SettingsWindowModel::setBusyControlsEnabled(bool enabled) {
    for (auto& [id, field] : state.textFields.all()) {
        if (id == ctl::kDeviceCard) {
            field.enabled = true;
            field.readOnly = true;
            field.multiLine = true;
        } else {
            field.enabled = enabled;
        }
    }
    host_.invalidate();
}

void SettingsWindowModel::refreshConnectionSummary() {
    TextInputState& card = state.textFields[ctl::kDeviceCard];
    card.enabled = true;
    card.readOnly = true;
    card.multiLine = true;
    card.setText(state.checkRunning ? ui::uiText(227, language())
                                    : shell::connectionCheckSummaryText(state.checkedEndpoint, language()));
}

// populatePages measures this status line and startOrStopProcessing acts on the same model, so the
// text and the click follow one decision.
StartStopButtonModel SettingsWindowModel::startStopModel() const {
    StartStopButtonModel model =
        startStopButtonText(state.processingArmed, state.unsavedChanges, state.appStatusOk, state.appStatusText,
                            state.language(), state.processingStarting, state.appStatusDetail);
    // A blocker's folder path breaks inside the navigation column, not past it.
    model.statusLine = breakRunsWiderThan(model.statusLine, kChromeStatusTextWidth,
                                          [this](std::u16string_view t) { return measurer_.textWidth(t); });
    return model;
}

void SettingsWindowModel::applySettingsTheme() {
    const std::int32_t theme = static_cast<std::int32_t>(state.editedSettings.uiTheme);
    bool light = true;
    // Theme 1 is light and 2 is dark; other values follow the system, where 0 means dark and an
    // unreadable or nonzero value means light.
    if (theme == 1) {
        light = true;
    } else if (theme == 2) {
        light = false;
    } else {
        const auto value = host_.appsUseLightTheme();
        light = !value || *value != 0;
    }
    state.lightTheme = light;
    state.palette = light ? ui::makeLightPalette() : ui::makeDarkPalette();
    state.backdropApplied = host_.applyFrameTheme(!light).backdropApplied;
    // Set after the palette is rebuilt, which would overwrite it. A transparent background lets an
    // accepted backdrop show through.
    state.palette.windowBackground.a = state.backdropApplied ? 0.0f : 1.0f;
}

void SettingsWindowModel::applyLanguage() {
    host_.setWindowTitle(ui::uiText(122, language()));
    fillConnectionTypeList(state);
    loadIpv4Field(state);
    // The summary is built from checkedEndpoint, so its tested flag is brought in line first.
    state.checkedEndpoint.tested = state.checkedEndpointValid;
    refreshConnectionSummary();
    selectUnitMode(state, state.editedSettings.unitMode);
    fillFolderPageLists(state);
    fillLanguageThemeLists(state);
    // The COM port list's labels in the new language.
    if (state.controlsLoaded && connectionHooks_) connectionHooks_->relistComPorts(*this);
    host_.invalidate();
}

std::int32_t SettingsWindowModel::hitTest(float x, float y) {
    // Laid out afresh so that the point is tested against the current size and texts, not those of
    // the last frame.
    populatePages();
    const SettingsChromeLayout& c = state.chrome;
    for (std::size_t k = 0; k < c.navItem.size(); ++k) {
        // The third item (k = 2) returns kNavFirst + 2, and onControlCommand subtracts kNavFirst
        // again to get page 2.
        if (pointInRect(c.navItem[k], x, y)) return ctl::kNavFirst + static_cast<std::int32_t>(k);
    }
    // The Start/Stop control owns its whole row (dot included) and the
    // status line under it.
    if (pointInRect(c.statusRow, x, y) || pointInRect(c.statusText, x, y)) return ctl::kStartStop;
    if (pointInRect(c.cancelButton, x, y)) return ctl::kCancel;
    if (pointInRect(c.saveButton, x, y)) return ctl::kSave;
    if (pointInRect(c.content, x, y)) {
        if (const SettingsPageController* controller = page(state.currentPage)) {
            return controller->hitTest(*this, x, y);
        }
    }
    return 0;
}

void SettingsWindowModel::onControlCommand(std::int32_t id) {
    if (id >= ctl::kNavFirst && id <= ctl::kNavLast) {
        showPage(id - ctl::kNavFirst);
        return;
    }
    if (id == ctl::kCancel) {
        requestClose();
        return;
    }
    if (id == ctl::kSave) {
        // The command can arrive while Save is disabled, so the condition is tested here too.
        if (saveEnabled()) save();
        host_.invalidate();
        return;
    }
    if (id == ctl::kStartStop) {
        startOrStopProcessing();
        return;
    }
    if (SettingsPageController* controller = page(state.currentPage)) {
        // The page comes before the general drop-down handling, so it can handle a list's command
        // itself by returning true.
        if (controller->onCommand(*this, id)) return;
    }
    if (isDropDownListControl(id)) {
        toggleDropDown(id, state.dropDown(id).selected);
        host_.invalidate();
        return;
    }
    host_.focusWindow();
    host_.invalidate();
}

void SettingsWindowModel::showPage(std::int32_t index) {
    // Choosing the page already shown does nothing, so an open list or advertising editor stays
    // open.
    if (index < 0 || index >= kSettingsPageCount || index == state.currentPage) return;
    state.advertisingEditorOpen = false;
    state.currentPage = index;
    state.openDropDown = 0;
    showPageControls();
    if (index == static_cast<std::int32_t>(SettingsPage::Testing) && connectionHooks_) {
        connectionHooks_->testingPageShown(*this);
    }
}

void SettingsWindowModel::startOrStopProcessing() {
    const StartStopButtonModel model = startStopModel();
    if (!model.enabled) return;
    if (model.isStop) {
        if (state.pauseProcessing) state.pauseProcessing();
        state.processingArmed = false;
        state.processingStarting = false;
        setBusyControlsEnabled(true);
        relayoutPages();
        host_.stopTimer(SettingsTimer::AutoClose);
        host_.invalidate();
        return;
    }
    // A refused save ends here, before any processing flag has changed.
    if (model.saveFirst && !save()) return;
    if (!state.startOrPauseProcessing) return;
    // Flags, fields and timer are set before the callback, so a status it reports back during the
    // call is not overwritten. The missing callback is ruled out earlier, or the window would stay
    // in the starting state.
    state.processingArmed = false;
    state.processingStarting = true;
    setBusyControlsEnabled(false);
    relayoutPages();
    host_.stopTimer(SettingsTimer::AutoClose);
    host_.invalidate();
    state.startOrPauseProcessing();
}

void SettingsWindowModel::toggleDropDown(std::int32_t id, std::int32_t selectedIndex) {
    // One id holds the open list, so opening another closes the first; the same id again, or 0,
    // closes it. A list without a selection (-1) starts with row 0 highlighted.
    if (id == 0 || state.openDropDown == id) {
        state.openDropDown = 0;
    } else {
        state.openDropDown = id;
        state.dropDownHighlight = selectedIndex < 0 ? 0 : selectedIndex;
    }
    relayoutPages();
}

// save() lives in settings_save.cpp.

}  // namespace zlv::settingswin
