/*
 * Carries the controls' contents into the edited settings and either commits them or refuses with
 * a message box. SettingsWindowModel::save collects first, then tests the connection and the
 * validator's problems, and touches the caller's settings only when all of these pass. The other
 * half guards what was learned about a register: revalidate compares the stored check and
 * connection configs with the freshly collected ones and drops those that no longer match. Both
 * halves depend on collectSettings having run, since all comparisons use editedSettings.
 */
#include "core/settings_window/settings_save.h"

#include "core/bridge/folder_loops.h"
#include "core/config/settings_validation.h"
#include "core/service/testing_sell.h"
#include "core/settings_window/settings_collect.h"
#include "core/settings_window/settings_page_controllers.h"
#include "core/shell/start_admission.h"
#include "core/util/text.h"
#include "ui/text_catalog.h"

namespace zlv::settingswin {
namespace {

// Wraps the checked config in a TestedDeviceSettings marked as tested, so that its own endpoint
// comparison decides and no second rule is kept here.
bool sameEndpoint(const core::AppConfig& tested, const core::AppConfig& edited) {
    app::TestedDeviceSettings settings;
    settings.settings = tested;
    settings.tested = true;
    return settings.sameEndpoint(edited);
}

void showSettingsBox(SettingsWindowModel& model, std::u16string text) {
    const std::string_view lang = model.language();
    model.host().showMessageBox(ui::makeOkBox(ui::uiText(122, lang), std::move(text), ui::uiText(543, lang)));
}

// A port the field holds but no setting can: collecting the controls keeps
// the last good port, so Save refuses instead of dropping what was typed.
constexpr std::string_view kBadTcpPortProblem = "tcpPort must be a number from 1 to 65535";

}  // namespace

std::u16string validationProblemsText(const std::vector<std::string>& problems, std::string_view language) {
    std::u16string text;
    for (std::size_t i = 0; i < problems.size(); ++i) {
        // The separator goes before every problem but the first, so two problems give one line
        // break and the text never ends with one.
        if (i > 0) text += u'\n';
        // Problems are recognised by their exact wording. A problem reworded where it is produced
        // no longer matches here and falls through to the folder text at the end of the loop.
        if (problems[i] == kBadTcpPortProblem) {
            text += ui::pickLanguageText(language, u"TCP-порт должен быть числом от 1 до 65535.",
                                         u"Portul TCP trebuie să fie un număr de la 1 la 65535.",
                                         u"The TCP port must be a number from 1 to 65535.");
            continue;
        }
        // The connection problems the window's own controls can cause, in
        // the operator's words rather than the settings file's.
        if (problems[i] == "tcpHost must not be empty for TCP connection") {
            text += ui::uiText(263, language);
            continue;
        }
        if (problems[i] == "comPort must not be empty") {
            text += ui::pickLanguageText(language, u"Выберите COM-порт кассы.",
                                         u"Selectați portul COM al aparatului de casă.",
                                         u"Select the COM port of the cash register.");
            continue;
        }
        text += shell::folderSettingProblemText(problems[i], language);
    }
    return text;
}

bool SettingsWindowModel::save() {
    SettingsWindowState& s = state;
    collectSettings(s);
    // While processing is armed only a changed connection refuses the save; other edits go on to
    // validation.
    if (s.processingArmed && initialConnectionOf(s.editedSettings) != s.initialConnection) {
        showSettingsBox(*this, ui::uiText(200, language()));
        return false;
    }
    s.validationProblems =
        core::validateBridgeSettings(s.editedSettings, core::iniFileInExecutableFolder().parent_path());
    // The raw field text is parsed because the collected port cannot show the mistake. With
    // another transport chosen, a bad port text does not block the save. The problem is put in
    // front, so it is the first line of the box.
    if (s.transportChoice == SettingsTransportChoice::Network &&
        !parseTcpPortText(core::encodeUtf8(s.textFields[ctl::kTcpPortField].text))) {
        s.validationProblems.insert(s.validationProblems.begin(), std::string(kBadTcpPortProblem));
    }
    if (!s.validationProblems.empty()) {
        showSettingsBox(*this, validationProblemsText(s.validationProblems, language()));
        return false;
    }
    // The caller's object is assigned before applySettings runs, because the callback is handed
    // that object. The new initial connection becomes the baseline for the armed test of the next
    // save.
    if (s.sourceSettings != nullptr) {
        *s.sourceSettings = s.editedSettings;
        s.initialConnection = initialConnectionOf(*s.sourceSettings);
    } else {
        s.initialConnection = initialConnectionOf(s.editedSettings);
    }
    s.saved = true;
    s.unsavedChanges = false;
    // Without a callback the save counts as successful.
    if (s.applySettings && !s.applySettings(s.sourceSettings != nullptr ? *s.sourceSettings : s.editedSettings)) {
        // The settings file was not written: the edits are still unsaved, so
        // Save stays enabled and Start asks to save first.
        s.unsavedChanges = true;
        host_.invalidate();
        return false;
    }
    // The layout comes after the language, because it measures labels in the current language.
    applySettingsTheme();
    applyLanguage();
    relayoutPages();
    refreshResultFileExample(*this);
    host_.invalidate();
    return true;
}

void revalidate(SettingsWindowModel& model) {
    SettingsWindowState& s = model.state;
    collectSettings(s);
    // A running check is abandoned when the edit points at another endpoint. checkRunning is
    // cleared before the summary is refreshed, otherwise the card would go on showing the text of
    // a running check.
    if (s.checkRunning && s.checkConfig && !sameEndpoint(*s.checkConfig, s.editedSettings)) {
        ++s.checkGeneration;  // its result will be dropped
        s.checkRunning = false;
        s.checkConfig.reset();
        model.refreshConnectionSummary();
        model.host().invalidate();
    }
    if (s.connectedEndpointKnown && s.connectedEndpoint.tested) {
        if (initialConnectionOf(s.editedSettings) != initialConnectionOf(s.connectedEndpointConfig)) {
            s.connectedEndpointKnown = false;
            // With no check made in this window, the summary has nothing left to describe but the
            // connected register, so it goes back to the default. If there is a checked config,
            // the last test below judges it on its own.
            if (!s.checkedEndpointConfig) {
                s.checkedEndpointValid = false;
                s.checkedEndpoint = defaultDeviceEndpoint();
                model.refreshConnectionSummary();
                return;
            }
        }
    }
    if (s.checkedEndpointConfig && !sameEndpoint(*s.checkedEndpointConfig, s.editedSettings)) {
        resetConnectionDefaults(model);
    }
}

void resetConnectionDefaults(SettingsWindowModel& model) {
    SettingsWindowState& s = model.state;
    s.checkedEndpointConfig.reset();
    s.checkedEndpointValid = false;
    s.checkedEndpoint = defaultDeviceEndpoint();
    s.consoleModel.connected = false;
    s.consoleModel.setVatGroups({});
    s.consoleModel.unitNames.clear();
    // The index goes back together with the list: an index of 3 kept from a longer list could
    // point past the end of the next one.
    s.consoleModel.selectedUnitIndex = 0;
    s.consoleModel.clearReceiptState();
    model.refreshConnectionSummary();
    // --- the Testing page lays its check panel out again (currentPage 3) ---
}

}  // namespace zlv::settingswin
