/*
 * Drives three settings pages (folders, receipt appearance and application) through one controller
 * interface. The controllers hold no data of their own: the model's state carries control values,
 * draft settings, scroll positions and finished layouts. Populating a page copies the control
 * values and translated captions into an input struct, has the page's layout computed from it and
 * stores that layout in the state, where hit testing and painting read it, so populate has to run
 * before them. Commands change the state first, mark the model dirty, then ask for a new layout.
 * The free functions at the end move values between controls and draft settings, and keep the
 * example file name and the log line up to date.
 */
#include "core/settings_window/settings_page_controllers.h"

#include <algorithm>

#include "core/settings_window/advertising_editor_window.h"

#include "core/planning/advertising.h"
#include "core/settings_window/application_page.h"
#include "core/settings_window/choice_lists.h"
#include "core/settings_window/control_ids.h"
#include "core/settings_window/folders_page.h"
#include "core/settings_window/page_painters.h"
#include "core/settings_window/page_support.h"
#include "core/settings_window/receipt_page.h"
#include "core/settings_window/receipt_preview.h"
#include "core/util/text.h"
#include "ui/text_catalog.h"

namespace zlv::settingswin {
namespace {

// The language is read from the state at each call, so captions follow a language change as soon
// as the page is populated again.
std::u16string t(const SettingsWindowModel& model, ui::UiTextId id) { return ui::uiText(id, model.state.language()); }

const char* flag(bool value) { return value ? "1" : "0"; }

// --- Folders -------------------------------------------------------------

class FoldersPage final : public SettingsPageController {
public:
    // Lays the page out from the text fields and lists as they stand now, including edits that
    // have not been saved. Slot 1 of pageScroll and pageContentHeight belongs to this page: the
    // scroll position goes into the layout and the resulting height comes back out.
    void populate(SettingsWindowModel& model, const RectF& content) override {
        SettingsWindowState& s = model.state;
        FoldersPageInputs in;
        in.title = t(model, 177);
        in.subtitle = t(model, 49);
        in.jobsHeading = t(model, 53);
        in.resultsHeading = t(model, 54);
        in.errorsHeading = t(model, 55);
        in.logsHeading = t(model, 56);
        in.inputFolder = s.textFields.at(16);
        in.outputFolder = s.textFields.at(17);
        in.errorFolder = s.textFields.at(18);
        in.logFolder = s.textFields.at(19);
        in.inputMask = s.textFields.at(20);
        in.outputExtension = s.textFields.at(21);
        in.successActionText = selectedItemText(s, ctl::kSuccessActionList);
        in.failureActionText = selectedItemText(s, ctl::kFailureActionList);
        in.logLevelText = selectedItemText(s, ctl::kLogModeList);
        // Built from the current controls and the host's clock, so the example shows what the
        // entered values would give at this moment.
        in.exampleText = resultFileExampleFromControls(s, &model.host().clock());
        in.appendDateTime = s.folderSwitch;
        in.browseLabel = t(model, 31);
        in.inputFolderLabel = t(model, 17);
        in.inputMaskLabel = t(model, 141);
        in.outputFolderLabel = t(model, 18);
        in.outputExtensionLabel = t(model, 142);
        in.appendDateTimeLabel = t(model, 110);
        in.exampleLabel = t(model, 111);
        in.errorFolderLabel = t(model, 143);
        in.successActionLabel = t(model, 144);
        in.failureActionLabel = t(model, 145);
        in.logFolderLabel = t(model, 153);
        in.logLevelLabel = t(model, 112);
        in.inputMaskHint = t(model, 60);
        in.outputExtensionHint = t(model, 61);
        in.scroll = s.pageScroll[1];
        s.foldersPage = layoutFoldersPage(content, in, model.measurer());
        // Interaction state goes on after the layout because layoutFoldersPage returns a whole new
        // object that replaces the previous one.
        for (ControlLayout* c : s.foldersPage.controls()) applyInteraction(*c, s);
        // Walks the ids as one unbroken range, so the folder page's fields must keep consecutive
        // ids. Each id in the range also needs a field layout, because the returned pointer is
        // dereferenced without a test.
        for (std::int32_t id = ctl::kInputFolderField; id <= ctl::kOutputExtensionField; ++id)
            syncFieldLayout(s, id, *fieldLayoutFor(s, id));
        s.pageContentHeight[1] = s.foldersPage.totalHeight;
    }

    std::int32_t hitTest(const SettingsWindowModel& model, float x, float y) const override {
        return hitTestFoldersPage(model.state.foldersPage, model.state.openDropDown, x, y);
    }

    void paint(const SettingsWindowModel& model, ui::Canvas& canvas) const override {
        paintFoldersPage(canvas, model.state, model.measurer());
    }

    bool onCommand(SettingsWindowModel& model, std::int32_t id) override {
        switch (id) {
            // The input, output and error browse buttons have consecutive ids starting at
            // kBrowseInput, while the log button has its own. The last argument is the text id of
            // the picker's title, the same id populate uses for that field's label.
            case ctl::kBrowseInput: browseForFolder(model, ctl::kInputFolderField, 17); return true;
            case ctl::kBrowseInput + 1: browseForFolder(model, ctl::kOutputFolderField, 18); return true;
            case ctl::kBrowseInput + 2: browseForFolder(model, ctl::kErrorFolderField, 143); return true;
            case ctl::kBrowseLog: browseForFolder(model, ctl::kLogFolderField, 153); return true;
            case ctl::kAppendDateTimeSwitch:
                // The flip comes before the relayout because populate reads folderSwitch for both
                // the check mark and the example name.
                model.state.folderSwitch = !model.state.folderSwitch;
                model.markDirty();
                model.relayoutPages();
                refreshResultFileExample(model);
                return true;
            default: return false;
        }
    }
};

// --- Receipt appearance --------------------------------------------------

class ReceiptPage final : public SettingsPageController {
public:
    void populate(SettingsWindowModel& model, const RectF& content) override {
        SettingsWindowState& s = model.state;
        const std::string& lang = s.language();
        fillUnitModeList(s);
        // Runs after the unit list is filled and before anything below reads editedSettings, so
        // the preview and the log line are built from what the controls show now.
        storeReceiptSelections(s);
        DropDownData& qrSizes = s.dropDown(ctl::kQrSizeList);
        if (qrSizes.items.empty()) {
            // Filled once, since the digits need no translation. Index 0 is size 3 and index 7 is
            // size 10, so size = index + 3 wherever this selection is read. Ten is written out
            // because adding it to '0' would not give a digit.
            for (char16_t n = 3; n <= 10; ++n) {
                qrSizes.items.push_back(n < 10 ? std::u16string(1, static_cast<char16_t>(u'0' + n)) : u"10");
            }
        }
        DropDownData& promo = s.dropDown(ctl::kPromoOrderList);
        // Replaced on every pass so that both captions follow the interface language; the selected
        // index is kept.
        promo.items = {t(model, 709), t(model, 710)};
        // The unsigned cast catches negative indexes too: -1 becomes 4294967295, which is greater
        // than 1, so it falls back to the first entry just as 2 would.
        if (static_cast<std::uint32_t>(promo.selected) > 1) promo.selected = 0;

        const std::string qrText = wideToUtf8View(s.textFields.at(ctl::kQrDataField));
        // The preview shows a QR code only if the switch is on and the data yields a payload at
        // the draft's size; with the switch off the payload is not built at all.
        const bool qrPrints =
            s.qrSwitch && !core::buildAdvertisingQrPayload(qrText, s.editedSettings.advertisingQrSize).empty();

        ReceiptPageInputs in;
        in.title = t(model, 178);
        in.subtitle = t(model, 339);
        in.unitModeLabel = t(model, 154);
        in.unitModeText = selectedItemText(s, ctl::kUnitModeList);
        in.defaultUnitLabel = t(model, 155);
        in.defaultUnit = s.textFields.at(ctl::kDefaultUnitField);
        in.drawerImpulseLabel = t(model, 156);
        in.drawerImpulse = s.textFields.at(ctl::kDrawerImpulseField);
        in.cashierCaption = t(model, 340);
        in.cashierHint = t(model, 341);
        in.advertisingLabel = t(model, 512);
        in.advertisingChecked = s.advertisingSwitch;
        in.editLinesLabel = t(model, 516);
        in.printQrLabel = t(model, 514);
        in.qrChecked = s.qrSwitch;
        in.qrData = core::decodeUtf8(qrText);
        in.qrSizeLabel = t(model, 519);
        in.qrSizeText = selectedItemText(s, ctl::kQrSizeList);
        const std::int32_t qrSizeIndex = s.dropDown(ctl::kQrSizeList).selected;
        // Turns the list index into a size: no selection counts as 3, index 4 gives 7, and
        // anything above index 7 is held at 10.
        in.charactersRemainingText =
            qrCharactersRemainingText(qrText, qrSizeIndex < 0 ? 3 : std::min(qrSizeIndex + 3, 10), lang);
        in.nonAsciiNote = qrNonAsciiNote(qrText, lang);
        in.scroll = s.pageScroll[2];
        in.characterLimitText =
            characterLimitText(s.editedSettings.printColumns, s.editedSettings.printColumnsFromDevice, lang);
        in.promoOrderLabel = t(model, 708);
        in.promoOrderText = selectedItemText(s, ctl::kPromoOrderList);
        in.promoOrderHint = t(model, 711);

        s.receiptPage = layoutReceiptPage(content, in, model.measurer());
        // Each id listed here must have a control in the receipt layout, as the result is
        // dereferenced without a test.
        for (std::int32_t id : {75, 76, 77, 79, 80, 81, 82, 83, 105}) applyInteraction(*s.receiptPage.control(id), s);
        // Needs the finished page layout, so it follows layoutReceiptPage. The preview takes its
        // values from the draft settings and the switches, not from saved settings.
        placeReceiptPreview(s.receiptPage, content,
                            buildReceiptPreview(s.editedSettings, s.advertisingSwitch, qrPrints, lang),
                            model.measurer());
        // Has to come after the layout, because the line reports the checked state of the laid-out
        // check boxes.
        logReceiptPrefsOnce(s);
        s.pageContentHeight[2] = s.receiptPage.contentExtent;

        // The QR data is editable only while its switch is on (and nothing runs).
        s.textFields[ctl::kQrDataField].enabled = s.receiptPage.qrDataField.enabled && !model.busy();
        for (std::int32_t id : {76, 77, 82}) syncFieldLayout(s, id, *fieldLayoutFor(s, id));
        // Copies the combined flag back into the layout, which knew nothing of the busy state.
        // With the switch on while the model is busy, the layout said enabled, the field says
        // disabled, and the layout now agrees with the field.
        s.receiptPage.qrDataField.enabled = s.textFields.at(ctl::kQrDataField).enabled;
        // --- the advertising lines editor's layout joins here when it is open ---
        populateAdvertisingEditor(model, content, qrPrints);
    }

    std::int32_t hitTest(const SettingsWindowModel& model, float x, float y) const override {
        // --- the advertising lines editor's hit test comes first when it is open ---
        if (model.state.advertisingEditorOpen) return hitTestAdvertisingEditorControl(model, x, y);
        // Reached only with the editor closed; while it is open, its own hit test answers for
        // every point and the page beneath gets no hits.
        return hitTestReceiptPage(model.state.receiptPage, model.state.openDropDown, x, y);
    }

    void paint(const SettingsWindowModel& model, ui::Canvas& canvas) const override {
        // The advertising lines editor covers the page while it is open.
        if (model.state.advertisingEditorOpen) {
            // Drawn instead of the page, not on top of it, matching hitTest, which also leaves the
            // page out while the editor is open.
            paintAdvertisingEditorOverlay(model, canvas);
            return;
        }
        paintReceiptPage(canvas, model.state, model.measurer());
    }

    bool onCommand(SettingsWindowModel& model, std::int32_t id) override {
        switch (id) {
            case ctl::kAdvertisingSwitch:
                // Only the control state flips here. The draft's advertisingEnabled follows in
                // storeReceiptSelections, which populate calls; the QR switch below works the same
                // way.
                model.state.advertisingSwitch = !model.state.advertisingSwitch;
                model.markDirty();
                model.relayoutPages();
                model.host().invalidate();
                return true;
            case ctl::kQrSwitch:
                model.state.qrSwitch = !model.state.qrSwitch;
                model.markDirty();
                model.relayoutPages();
                model.host().invalidate();
                return true;
            default:
                // --- 80 and 106 to 217: the advertising lines editor's commands ---
                return onAdvertisingEditorCommand(model, id);
        }
    }
};

// --- Application ---------------------------------------------------------

class ApplicationPage final : public SettingsPageController {
public:
    void populate(SettingsWindowModel& model, const RectF& content) override {
        SettingsWindowState& s = model.state;
        // The lists must be filled before selectedItemText reads the language and theme entries
        // below.
        fillLanguageThemeLists(s);
        ApplicationPageInputs in;
        in.title = t(model, 180);
        in.subtitle = t(model, 181);
        in.languageLabel = t(model, 131);
        in.languageValue = selectedItemText(s, ctl::kLanguageList);
        in.themeLabel = t(model, 135);
        in.themeValue = selectedItemText(s, ctl::kThemeList);
        // The applicationSwitches array is shared by three groups: 0 to 4 are these start-up and
        // tray rows, 5 is the error notification row, and 6 to 9 are the log rows. Reordering it
        // means changing all three uses together with applicationSwitchIndex.
        const ui::UiTextId trayCaptions[5] = {139, 140, 203, 204, 205};
        for (std::size_t i = 0; i < 5; ++i)
            in.trayStartup[i] = {s.applicationSwitches[i], t(model, trayCaptions[i]), {}};
        in.notifyLabel = t(model, 273);
        in.notifyField = s.textFields.at(ctl::kNotifyAfterField);
        in.notifyNote = t(model, 274);
        in.errorNotifications = {s.applicationSwitches[5], t(model, 206), {}};
        in.startupNote = t(model, 215);
        in.scroll = s.pageScroll[4];
        const ui::UiTextId logCaptions[4][2] = {{207, 208}, {209, 210}, {211, 212}, {213, 214}};
        // Each log row takes a caption and a second text from one pair. For i = 2 the switch is
        // applicationSwitches[8] and the texts are 211 and 212.
        for (std::size_t i = 0; i < 4; ++i) {
            in.logSwitches[i] = {s.applicationSwitches[6 + i], t(model, logCaptions[i][0]),
                                 t(model, logCaptions[i][1])};
        }
        s.applicationPage = layoutApplicationPage(content, in, model.measurer());
        for (ControlLayout& c : s.applicationPage.controls) applyInteraction(c, s);
        syncFieldLayout(s, ctl::kNotifyAfterField, *fieldLayoutFor(s, ctl::kNotifyAfterField));
        s.pageContentHeight[4] = s.applicationPage.contentHeight;
    }

    std::int32_t hitTest(const SettingsWindowModel& model, float x, float y) const override {
        return hitTestApplicationPage(model.state.applicationPage, model.state.openDropDown, x, y);
    }

    void paint(const SettingsWindowModel& model, ui::Canvas& canvas) const override {
        paintApplicationPage(canvas, model.state, model.measurer());
    }

    bool onCommand(SettingsWindowModel& model, std::int32_t id) override {
        // A negative index means the id is none of this page's switches, and the command is
        // reported as not handled. Any other result is used as an array index unchecked, so it
        // must stay within applicationSwitches.
        const std::int32_t index = applicationSwitchIndex(id);
        if (index < 0) return false;
        bool& value = model.state.applicationSwitches[static_cast<std::size_t>(index)];
        value = !value;
        model.markDirty();
        model.relayoutPages();
        model.host().invalidate();
        return true;
    }
};

}  // namespace

std::unique_ptr<SettingsPageController> makeFoldersPageController() { return std::make_unique<FoldersPage>(); }
std::unique_ptr<SettingsPageController> makeReceiptPageController() { return std::make_unique<ReceiptPage>(); }
std::unique_ptr<SettingsPageController> makeApplicationPageController() { return std::make_unique<ApplicationPage>(); }

// Writes the new example straight into the existing folders layout and repaints, without laying
// the page out again. The next populate computes the text in the same way, so the two agree.
void refreshResultFileExample(SettingsWindowModel& model) {
    model.state.foldersPage.exampleText = resultFileExampleFromControls(model.state, &model.host().clock());
    model.host().invalidate();
}

void storeReceiptSelections(SettingsWindowState& state) {
    // Populate calls this on every layout, possibly before the controls hold the settings. Without
    // this test, such an early pass would overwrite the draft with the controls' initial values.
    if (!state.controlsLoaded) return;
    const std::int32_t unit = state.dropDown(ctl::kUnitModeList).selected;
    const auto& keys = unitModeChoices();
    // The sign is tested before the cast, so -1 never becomes a huge index. With no valid
    // selection the draft keeps its previous unit mode.
    if (unit >= 0 && static_cast<std::size_t>(unit) < keys.size()) {
        state.editedSettings.unitMode = keys[static_cast<std::size_t>(unit)];
    }
    state.editedSettings.defaultUnit = wideToUtf8View(state.textFields.at(ctl::kDefaultUnitField));
    // Both default units come from the one text field, so they are kept equal here.
    state.editedSettings.datecsDefaultUnit = state.editedSettings.defaultUnit;
    state.editedSettings.advertisingEnabled = state.advertisingSwitch;
    state.editedSettings.advertisingQrEnabled = state.qrSwitch;
}

// Writes one diagnostic line comparing the QR and advertising flags in the source settings, the
// draft, the switches and the laid-out check boxes. Once the controls are loaded, draft and switch
// values match, because populate stores them just before.
void logReceiptPrefsOnce(SettingsWindowState& state) {
    if (state.receiptPrefsLogged || !state.logLine) return;
    // The source settings decide the log mode when there are any; the draft's mode counts only
    // without them.
    const core::LogMode mode = state.sourceSettings ? state.sourceSettings->logMode : state.editedSettings.logMode;
    if (mode != core::LogMode::Full) return;
    // Set only after the mode test, so a pass made in another log mode does not use up the single
    // line; a later pass in full mode can still write it.
    state.receiptPrefsLogged = true;
    const bool source = state.sourceSettings != nullptr && state.sourceSettings->advertisingQrEnabled;
    std::string line = "receipt prefs sourceQr=";
    line += flag(source);
    line += " draftQr=";
    line += flag(state.editedSettings.advertisingQrEnabled);
    line += " uiQr=";
    line += flag(state.qrSwitch);
    line += " widgetQrChecked=";
    line += flag(state.receiptPage.qrCheck.checked);
    line += " storedAdvertising=";
    line += flag(state.editedSettings.advertisingEnabled);
    line += " uiAdvertising=";
    line += flag(state.advertisingSwitch);
    line += " widgetAdvertisingChecked=";
    line += flag(state.receiptPage.advertisingCheck.checked);
    state.logLine(line);
}

void browseForFolder(SettingsWindowModel& model, std::int32_t fieldId, std::int32_t titleTextId) {
    SettingsWindowState& s = model.state;
    const std::string current = wideToUtf8View(s.textFields.at(fieldId));
    const std::optional<std::string> chosen = model.host().browseForFolder(t(model, titleTextId), current);
    // No value or an empty path leaves the field and the dirty mark untouched. The field is looked
    // up again because the host's folder choice ran in between.
    if (!chosen || chosen->empty() || !s.textFields.has(fieldId)) return;
    utf8ToWideInto(s.textFields[fieldId], *chosen);
    model.markDirty();
    model.relayoutPages();
    // Of the folder fields, only the output folder triggers a fresh example name.
    if (fieldId == ctl::kOutputFolderField) refreshResultFileExample(model);
    model.host().invalidate();
}

// Stores a list selection of the receipt page in the draft settings. Any other id returns before
// markDirty, so it does not count as a change.
void onFeatureToggle(SettingsWindowModel& model, std::int32_t id) {
    SettingsWindowState& s = model.state;
    if (id == ctl::kQrSizeList) {
        const std::int32_t index = s.dropDown(id).selected;
        // Uses the same rule as populate: index 5 stores size 8, no selection stores 3, and larger
        // indexes stop at 10.
        s.editedSettings.advertisingQrSize = index < 0 ? 3 : std::min(10, 3 + index);
    } else if (id == ctl::kPromoOrderList) {
        // Only index 1 puts the advertising first; index 0 and a missing selection both mean the
        // QR code comes first.
        s.editedSettings.advertisingPromoOrder =
            s.dropDown(id).selected == 1 ? core::PromoOrder::AdvertisingThenQr : core::PromoOrder::QrThenAdvertising;
    } else {
        return;
    }
    model.markDirty();
}

}  // namespace zlv::settingswin
