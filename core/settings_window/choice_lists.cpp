/*
 * Fills the settings window's fixed drop-down lists with catalogue texts in the state's current
 * language, and converts between list positions and stored values. The lists hold display texts
 * only, so position is the link to a setting, and the item order here has to agree with the
 * mappings. Refilling replaces the texts but keeps a selection that is still in range, so the
 * lists can be filled again after a language change. The remaining functions build the example of
 * a result file name.
 */
#include "core/settings_window/choice_lists.h"

#include "core/files/output_name.h"
#include "core/util/text.h"
#include "ui/text_catalog.h"

namespace zlv::settingswin {
namespace {

// An empty list also ends with 0, so a selection of 0 does not prove that an item exists.
void clampSelection(DropDownData& list) {
    if (list.selected < 0 || list.selected >= static_cast<std::int32_t>(list.items.size())) list.selected = 0;
}

}  // namespace

const std::array<std::string, 3>& unitModeChoices() {
    static const std::array<std::string, 3> keys = {"Olvetra", "Default", "Zelvane"};
    return keys;
}

void fillUnitModeList(SettingsWindowState& state) {
    DropDownData& list = state.dropDown(ctl::kUnitModeList);
    list.items.clear();
    // Items follow the order of unitModeChoices, so position i stands for key i. A key added there
    // without a case here would show text 296.
    for (const std::string& key : unitModeChoices()) {
        const ui::UiTextId id = key == "Default" ? 297 : (key == "Zelvane" ? 298 : 296);
        list.items.push_back(ui::uiText(id, state.language()));
    }
    clampSelection(list);
}

void selectUnitMode(SettingsWindowState& state, std::string_view key) {
    fillUnitModeList(state);
    DropDownData& list = state.dropDown(ctl::kUnitModeList);
    list.selected = 0;
    const auto& keys = unitModeChoices();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == key) {
            list.selected = static_cast<std::int32_t>(i);
            break;
        }
    }
}

void fillLanguageThemeLists(SettingsWindowState& state) {
    const std::string& lang = state.language();
    state.dropDown(ctl::kLanguageList).items = {ui::uiText(132, lang), ui::uiText(133, lang), ui::uiText(134, lang)};
    state.dropDown(ctl::kThemeList).items = {ui::uiText(136, lang), ui::uiText(137, lang), ui::uiText(138, lang)};
    // The state's indexes decide here, not the lists' previous selections. They are corrected in
    // place first, so a 3 or -1 becomes 0 in both the state and the list.
    if (state.languageIndex < 0 || state.languageIndex >= 3) state.languageIndex = 0;
    if (state.themeIndex < 0 || state.themeIndex >= 3) state.themeIndex = 0;
    state.dropDown(ctl::kLanguageList).selected = state.languageIndex;
    state.dropDown(ctl::kThemeList).selected = state.themeIndex;
}

void fillFolderPageLists(SettingsWindowState& state) {
    const std::string& lang = state.language();
    state.dropDown(ctl::kSuccessActionList).items = {ui::uiText(146, lang), ui::uiText(147, lang)};
    state.dropDown(ctl::kFailureActionList).items = {ui::uiText(148, lang)};
    state.dropDown(ctl::kLogModeList).items = {ui::uiText(113, lang), ui::uiText(114, lang)};
    // Clamping has to follow the new texts because it compares with their count. The failure list
    // has a single item, so its selection ends as 0.
    for (std::int32_t id : {ctl::kSuccessActionList, ctl::kFailureActionList, ctl::kLogModeList}) {
        clampSelection(state.dropDown(id));
    }
}

std::string uiLanguageCodeForIndex(std::int32_t index) {
    if (index == 1) return "ro";
    if (index == 2) return "en";
    return "ru";
}

// An unknown code becomes index 0, which uiLanguageCodeForIndex turns into "ru", so such a code
// does not survive a round trip.
std::int32_t languageIndexForCode(std::string_view code) {
    if (code == "ro") return 1;
    if (code == "en") return 2;
    return 0;
}

std::int32_t uiThemeCodeForIndex(std::int32_t index) { return index == 1 || index == 2 ? index : 0; }

std::string resultFileNameExample(const core::AppSettings& settings, const core::Clock* clock) {
    core::OutputNameRequest request;
    request.inputFileName = "check001.txt";
    request.outputFolder = std::filesystem::path();
    request.outputExtension = settings.outputExtension;
    request.appendDateTimeToOutput = settings.appendDateTimeToOutput;
    request.outputDateTimeFormat = settings.outputDateTimeFormat;
    request.clock = clock;
    return core::makeOutputFileName(request) + core::normalizeExtension(settings.outputExtension);
}

std::u16string resultFileExampleFromControls(const SettingsWindowState& state, const core::Clock* clock) {
    // Works on a copy so that control values not yet collected stay out of editedSettings. The
    // date and time format still comes from the edited settings.
    core::AppSettings copy = state.editedSettings;
    copy.outputExtension = wideToUtf8View(state.textFields.at(ctl::kOutputExtensionField));
    copy.appendDateTimeToOutput = state.folderSwitch;
    return core::decodeUtf8(resultFileNameExample(copy, clock));
}

}  // namespace zlv::settingswin
