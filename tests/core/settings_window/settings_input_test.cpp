/*
 * Drives the settings window model through the same entry points a real window would use (clicks,
 * keys, characters, IME messages, wheel turns) and checks the edited state, the saved settings and
 * the message boxes that result. The Window fixture ties a recording fake host, a fixed-width text
 * measurer and the model together, and opens the model on a chosen page. Input lands by
 * coordinates, so the layout must be populated before a control's rectangle is used; the fixture's
 * control() does that on each lookup. Save hands the settings to a callback that records them and
 * answers success or failure as the test wishes.
 */
#include "core/settings_window/settings_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/config/app_settings.h"
#include "core/settings_window/advertising_editor.h"
#include "core/settings_window/advertising_editor_window.h"
#include "core/settings_controls/focus_keys.h"
#include "core/settings_window/page_support.h"
#include "core/settings_window/settings_collect.h"
#include "core/settings_window/settings_save.h"
#include "core/settings_window/testing_console_page.h"
#include "core/util/text.h"
#include "tests/core/settings_window/fake_settings_host.h"
#include "ui/text_catalog.h"

namespace zlv::settingswin {
namespace {

// Records the calls a test wants to count or inspect. The popup menu answers at once with a preset
// value, so a menu command runs within the key press that opened the menu.
class MenuHost : public testing::FakeSettingsHost {
public:
    // The value showPopupMenu returns. A test sets it before the menu is opened, for example 9101
    // to pick Cut.
    std::int32_t menuAnswer = 0;
    std::vector<std::vector<PopupMenuItem>> menus;
    std::vector<std::pair<float, float>> imePlacements;
    // Counted apart from releases so that a test can check that the two balance after a drag.
    std::int32_t captures = 0;
    std::int32_t releases = 0;
    std::int32_t showPopupMenu(const std::vector<PopupMenuItem>& items, std::optional<ui::PointF>) override {
        menus.push_back(items);
        return menuAnswer;
    }
    void placeImeWindow(float x, float y) override { imePlacements.emplace_back(x, y); }
    void captureMouse() override { ++captures; }
    void releaseMouse() override { ++releases; }
};

// A model opened on one page with known folders and the English language. The constructor's
// callbacks capture this, so an instance must stay where it was built: a copy's callbacks would
// still write to the first object.
struct Window {
    // Members are built in declaration order, and the model's initializer takes host and measurer,
    // so both have to stand before it.
    MenuHost host;
    EstimatingSettingsTextMeasurer measurer;
    SettingsWindowModel model{host, measurer};
    // The opener's record. A save that passes validation overwrites it, so a test that needs the
    // starting values must copy them first.
    core::AppSettings source = core::defaultAppSettings();
    std::vector<core::AppSettings> applied;
    // What the save callback returns; false plays an opener that could not apply the settings.
    bool applyAnswer = true;

    // Pages count from 0: cash register, folders, receipt appearance, testing, application. The
    // sidebar's control ids count from 1, so click(3) leads to page 2.
    explicit Window(std::int32_t page = 1) {
        host.height = 900;  // every row of the longest page in view
        source.uiLanguage = "en";
        source.inputFolder = "C:\\Shop\\In";
        source.outputFolder = "C:\\Shop\\Out";
        source.errorFolder = "C:\\Shop\\Err";
        source.logFolder = "C:\\Shop\\Logs";
        // Destroying the fake host's window reports back to the model, which stands in for the
        // destroy message of a real window.
        host.onDestroy = [this] { model.onDestroy(); };
        SettingsWindowOptions options;
        options.initialPage = static_cast<shell::SettingsInitialPage>(page);
        // The settings are recorded before the answer is given, so a refused apply still adds an
        // entry to applied.
        options.onSaveSettings = [this](const core::AppSettings& s) {
            applied.push_back(s);
            return applyAnswer;
        };
        model.open(nullptr, source, options, 1);
        model.onCreate();
        // Lays the pages out once, so that fields and lists exist before a test reads them without
        // going through control().
        model.populatePages();
    }
    SettingsWindowState& s() { return model.state; }
    // Finds a control's layout by id, after a fresh layout so that the rectangle matches the
    // current state. Sidebar and footer ids are answered first, then text fields, lists and the
    // controls of the receipt, application and folders pages. The result refers to storage that a
    // later call may change, so copy what must outlast it.
    ControlLayout& control(std::int32_t id) {
        model.populatePages();
        // One static object serves all the chrome ids and only its rect is filled. A second chrome
        // lookup overwrites the first, even from another Window.
        static ControlLayout chrome;
        const SettingsChromeLayout& c = model.state.chrome;
        if (id >= 1 && id <= 5) chrome.rect = c.navItem[static_cast<std::size_t>(id - 1)];
        if (id == 6) chrome.rect = c.cancelButton;
        if (id == 7) chrome.rect = c.saveButton;
        if (id == 66) chrome.rect = c.startStopButton;
        if ((id >= 1 && id <= 7) || id == 66) return chrome;
        if (ControlLayout* f = fieldLayoutFor(model.state, id)) return *f;
        if (ControlLayout* d = dropDownLayoutFor(model.state, id)) return *d;
        if (ControlLayout* r = model.state.receiptPage.control(id)) return *r;
        if (ControlLayout* a = model.state.applicationPage.find(id)) return *a;
        for (ControlLayout* f : model.state.foldersPage.controls()) {
            if (f->id == id) return *f;
        }
        // ADD_FAILURE marks the test failed without leaving the function, so an empty layout is
        // still needed as the return value.
        ADD_FAILURE() << "no control " << id;
        static ControlLayout none;
        return none;
    }
    // Presses and releases at the middle of the control. The rectangle is copied out of the layout
    // first, because handling the press may change the layout.
    void click(std::int32_t id) {
        const RectF r = control(id).rect;
        clickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    void clickAt(float x, float y) {
        onLeftButtonDown(model, x, y, {});
        onLeftButtonUp(model, x, y);
    }
    // Sends one UTF-16 unit per call, as character messages do; a character beyond U+FFFF
    // therefore arrives as two calls.
    void type(std::u16string_view text) {
        for (char16_t c : text) onSettingsChar(model, c, {});
    }
    // In the modifiers the first flag is Shift and the second is Ctrl. The result tells whether
    // the model handled the key or left it to the default handling.
    bool key(std::int32_t vk, KeyModifiers mods = {}) { return onSettingsKeyDown(model, vk, mods); }
    // Uses at(), so an id without a text field throws instead of reading as an empty text.
    std::u16string fieldText(std::int32_t id) { return model.state.textFields.at(id).text; }
    // Replaces a field's whole text as a user would: click for the focus, Ctrl+A, then type over
    // the selection. Typing nothing would leave the old text selected, so an empty text is turned
    // into a Backspace.
    void selectAllAndType(std::int32_t id, std::u16string_view text) {
        click(id);
        key(vk::kA, {false, true, false});
        if (text.empty()) key(vk::kBack);
        type(text);
    }
};

// Edits settings on three pages by mouse and keyboard, saves once, and compares the whole record.
// Starting the expected record from the original also catches a setting that changed without being
// edited.
TEST(SettingsEditing, EveryFolderReceiptAndApplicationSettingRoundTripsThroughClicksAndKeys) {
    Window w(1);
    // Copied before any edit, since the save writes the new values into w.source.
    const core::AppSettings original = w.source;
    EXPECT_EQ(w.fieldText(16), u"C:\\Shop\\In");
    w.selectAllAndType(16, u"D:\\Jobs\\In");
    w.selectAllAndType(17, u"D:\\Jobs\\Out");
    w.selectAllAndType(18, u"D:\\Jobs\\Err");
    w.selectAllAndType(19, u"D:\\Jobs\\Logs");
    w.selectAllAndType(20, u"*.inp");
    w.selectAllAndType(21, u".res");
    // The example name is rebuilt while the extension is typed, before any save.
    EXPECT_EQ(w.s().foldersPage.exampleText, u"check001.res");
    w.click(15);
    EXPECT_TRUE(w.s().folderSwitch);
    // List 12: open, then choose "Archive input file" by keys.
    w.click(12);
    EXPECT_EQ(w.s().openDropDown, 12);
    w.key(vk::kDown);
    w.key(vk::kReturn);
    EXPECT_EQ(w.s().openDropDown, 0);
    // List 14 by the mouse: its second row.
    w.click(14);
    const auto list = openListGeometry(w.s());
    ASSERT_TRUE(list.has_value());
    // The rows begin 2 below the top of the list. Row 0 covers heights 0 to 1 and row 1 covers 1
    // to 2, so 1.5 row heights is the middle of the second row, index 1.
    w.clickAt((list->rect.left + list->rect.right) / 2, list->rect.top + 2 + list->rowHeight * 1.5f);
    EXPECT_EQ(w.s().dropDown(14).selected, 1);

    w.click(3);  // Receipt appearance
    ASSERT_EQ(w.s().currentPage, 2);
    w.selectAllAndType(76, u"pcs");
    w.selectAllAndType(77, u"150");
    w.click(79);
    w.click(81);
    w.selectAllAndType(82, u"https://example.test/promo");
    // The focus is set directly so that the list is opened by the keyboard alone, with no click
    // beforehand.
    w.s().focusedControl = 75;
    w.key(vk::kSpace);  // opens the unit mode list
    EXPECT_EQ(w.s().openDropDown, 75);
    w.key(vk::kDown);
    w.key(vk::kReturn);

    w.click(5);  // Application
    ASSERT_EQ(w.s().currentPage, 4);
    // These switches are clicked and the next four are toggled by Space, so both ways of changing
    // a switch are covered on one page.
    for (std::int32_t id : {87, 88, 89, 90, 91, 93}) w.click(id);
    for (std::int32_t id : {94, 95, 96, 97}) {  // by the keyboard: Space toggles them too
        w.s().focusedControl = id;
        w.key(vk::kSpace);
    }
    w.selectAllAndType(92, u"45");
    w.s().focusedControl = 86;
    w.key(vk::kSpace);
    w.key(vk::kDown);
    w.key(vk::kDown);
    w.key(vk::kReturn);  // Dark
    // The window's own theme has already followed the choice, although nothing has been saved yet.
    EXPECT_FALSE(w.s().lightTheme);

    ASSERT_TRUE(w.s().unsavedChanges);
    w.s().focusedControl = 92;
    w.key(vk::kReturn);  // Enter in a field saves
    // The streamed message is evaluated only when the assertion fails, so front() is not called on
    // an empty list.
    ASSERT_TRUE(w.host.boxes.empty()) << core::wideToUtf8(w.host.boxes.front().text);
    ASSERT_EQ(w.applied.size(), 1u);

    const core::AppSettings& saved = w.applied.front();
    EXPECT_EQ(saved, w.source);  // the opener's record holds what was handed over
    // Exactly what was edited, and nothing else.
    core::AppSettings expected = original;
    expected.inputFolder = "D:\\Jobs\\In";
    expected.outputFolder = "D:\\Jobs\\Out";
    expected.errorFolder = "D:\\Jobs\\Err";
    expected.logFolder = "D:\\Jobs\\Logs";
    expected.inputMask = "*.inp";
    expected.outputExtension = ".res";
    expected.appendDateTimeToOutput = !original.appendDateTimeToOutput;
    expected.successInputAction = core::SuccessInputAction::Archive;
    expected.logMode = core::LogMode::Full;
    expected.defaultUnit = "pcs";
    expected.datecsDefaultUnit = "pcs";  // kept equal to defaultUnit
    expected.drawerImpulseMs = 150;
    expected.advertisingEnabled = !original.advertisingEnabled;
    expected.advertisingQrEnabled = !original.advertisingQrEnabled;
    expected.advertisingQrData = "https://example.test/promo";
    expected.unitMode = "Default";
    expected.minimizeToTray = !original.minimizeToTray;
    expected.closeToTray = !original.closeToTray;
    expected.runAtWindowsStartup = !original.runAtWindowsStartup;
    expected.startProcessingOnLaunch = !original.startProcessingOnLaunch;
    expected.startMinimizedToTray = !original.startMinimizedToTray;
    expected.showErrorNotifications = !original.showErrorNotifications;
    expected.includeInpContentInLogs = !original.includeInpContentInLogs;
    expected.autoCompleteOpenReceipt = !original.autoCompleteOpenReceipt;
    expected.extendedOutError = !original.extendedOutError;
    expected.includeReceiptDetailsInOut = !original.includeReceiptDetailsInOut;
    expected.deviceNotFoundNotifyAfterSeconds = 45;
    expected.uiTheme = core::UiTheme::Dark;
    // Both records are printed as settings files on failure, so the differing line can be found by
    // eye.
    EXPECT_EQ(saved, expected) << core::formatAppSettingsFile(saved) << "\n---\n"
                               << core::formatAppSettingsFile(expected);
    // Checks the edited values again one at a time, so a failure names the field and not just the
    // record.
    EXPECT_EQ(saved.inputFolder, "D:\\Jobs\\In");
    EXPECT_EQ(saved.outputFolder, "D:\\Jobs\\Out");
    EXPECT_EQ(saved.errorFolder, "D:\\Jobs\\Err");
    EXPECT_EQ(saved.logFolder, "D:\\Jobs\\Logs");
    EXPECT_EQ(saved.inputMask, "*.inp");
    EXPECT_EQ(saved.outputExtension, ".res");
    EXPECT_TRUE(saved.appendDateTimeToOutput);
    EXPECT_EQ(saved.successInputAction, core::SuccessInputAction::Archive);
    EXPECT_EQ(saved.logMode, core::LogMode::Full);
    EXPECT_EQ(saved.defaultUnit, "pcs");
    EXPECT_EQ(saved.drawerImpulseMs, 150);
    EXPECT_EQ(saved.advertisingEnabled, !core::defaultAppSettings().advertisingEnabled);
    EXPECT_EQ(saved.advertisingQrEnabled, !core::defaultAppSettings().advertisingQrEnabled);
    EXPECT_EQ(saved.advertisingQrData, "https://example.test/promo");
    EXPECT_EQ(saved.unitMode, "Default");
    // The fixture changes only the language and the four folders, so for the switches below the
    // defaults equal the starting values.
    const core::AppSettings d = core::defaultAppSettings();
    EXPECT_EQ(saved.minimizeToTray, !d.minimizeToTray);
    EXPECT_EQ(saved.closeToTray, !d.closeToTray);
    EXPECT_EQ(saved.runAtWindowsStartup, !d.runAtWindowsStartup);
    EXPECT_EQ(saved.startProcessingOnLaunch, !d.startProcessingOnLaunch);
    EXPECT_EQ(saved.startMinimizedToTray, !d.startMinimizedToTray);
    EXPECT_EQ(saved.showErrorNotifications, !d.showErrorNotifications);
    EXPECT_EQ(saved.includeInpContentInLogs, !d.includeInpContentInLogs);
    EXPECT_EQ(saved.autoCompleteOpenReceipt, !d.autoCompleteOpenReceipt);
    EXPECT_EQ(saved.extendedOutError, !d.extendedOutError);
    EXPECT_EQ(saved.includeReceiptDetailsInOut, !d.includeReceiptDetailsInOut);
    EXPECT_EQ(saved.deviceNotFoundNotifyAfterSeconds, 45);
    EXPECT_EQ(saved.uiTheme, core::UiTheme::Dark);
    EXPECT_FALSE(w.s().unsavedChanges);
}

// A language choice takes effect on the edited settings and the visible texts before Save. The
// folders page is checked too, although it is not the page shown, and so is the window's title.
TEST(SettingsEditing, LanguageListReTextsTheWindowAtOnce) {
    Window w(4);
    EXPECT_EQ(w.s().applicationPage.titleText, u"Application");
    w.click(85);
    const auto list = openListGeometry(w.s());
    ASSERT_TRUE(list.has_value());
    // The list has Romanian at index 1 and English at index 2, so the middle of the second row is
    // clicked.
    w.clickAt(list->rect.left + 20, list->rect.top + 2 + list->rowHeight * 1.5f);  // Romanian
    EXPECT_EQ(w.s().editedSettings.uiLanguage, "ro");
    EXPECT_EQ(w.s().applicationPage.titleText, ui::uiText(180, "ro"));
    EXPECT_EQ(w.s().foldersPage.titleText, ui::uiText(177, "ro"));
    EXPECT_EQ(w.host.title, ui::uiText(122, "ro"));
    EXPECT_TRUE(w.s().unsavedChanges);
}

// Two bad values are gathered into one box with a line for each, in the order of the fields. A
// refusal must leave no trace outside the window: the callback is not run and the opener's record
// keeps its folders.
TEST(SettingsSave, InvalidFoldersGiveOneBoxWithTheCatalogLines) {
    Window w(1);
    w.selectAllAndType(16, u"");
    // The field is already empty here, so this Backspace also checks that deleting from an empty
    // field does no harm.
    w.key(vk::kBack);
    w.selectAllAndType(17, u"");
    w.key(vk::kBack);
    EXPECT_TRUE(w.fieldText(16).empty());
    w.click(7);
    ASSERT_EQ(w.host.boxes.size(), 1u);
    EXPECT_EQ(w.host.boxes[0].text, u"Specify the input folder.\nSpecify the output folder.");
    EXPECT_EQ(w.host.boxes[0].title, u"Settings");
    EXPECT_TRUE(w.applied.empty());
    EXPECT_FALSE(w.s().saved);
    EXPECT_TRUE(w.s().unsavedChanges);
    EXPECT_EQ(w.source.inputFolder, "C:\\Shop\\In");
}

// Folders that would send a job round again are refused on Save, each line
// naming both keys: the error folder typed as the input folder, and the
// output folder there while result files would match the mask.
TEST(SettingsSave, FoldersThatSendAJobRoundAgainAreRefused) {
    Window w(1);
    // fieldText returns a temporary string, which lives until the call ends; the view passed on
    // stays valid while it is typed.
    w.selectAllAndType(ctl::kErrorFolderField, w.fieldText(ctl::kInputFolderField));
    w.selectAllAndType(ctl::kOutputFolderField, w.fieldText(ctl::kInputFolderField));
    // The output folder may equal the input folder as long as results do not match the mask. With
    // *.res as mask and .res as extension they do match, which brings up the second line of the
    // message.
    w.selectAllAndType(ctl::kInputMaskField, u"*.res");
    w.selectAllAndType(ctl::kOutputExtensionField, u".res");
    EXPECT_FALSE(w.model.save());
    ASSERT_EQ(w.host.boxes.size(), 1u);
    EXPECT_EQ(w.host.boxes[0].text,
              u"errorFolder is the inputFolder: a failed job would be taken again\n"
              u"outputFolder is the inputFolder and a result file's name matches inputMask: a result file would be "
              u"taken as a job");
    EXPECT_TRUE(w.applied.empty());
    EXPECT_FALSE(w.s().saved);
}

// A port the window cannot keep is refused on Save with a line like the
// other bad values, not dropped in favour of the old port.
TEST(SettingsSave, ATcpPortOutsideOneTo65535IsRefusedWithAMessage) {
    struct Case {
        std::u16string typed;
        bool refused;
    };
    // The cases sit on both sides of the limits: 65535 is kept and 65536 refused, and 0 and an
    // empty field are refused below. 70000 would wrap to 4464 if it were cut to 16 bits, so it has
    // to be refused before any narrowing.
    const Case cases[] = {{u"70000", true}, {u"65536", true},  {u"0", true},
                          {u"", true},      {u"65535", false}, {u"4999", false}};
    for (const Case& c : cases) {
        // A fresh window for each case keeps the box and apply counts at zero before its save.
        Window w(0);
        w.s().transportChoice = SettingsTransportChoice::Network;
        w.s().editedSettings.tcpHost = "192.168.1.50";
        // Brings the address into its input field, so that the port is the only value left for the
        // save to object to.
        loadIpv4Field(w.s());
        w.s().textFields[ctl::kTcpPortField].setText(c.typed);
        const bool saved = w.model.save();
        EXPECT_EQ(saved, !c.refused) << core::encodeUtf8(c.typed);
        if (c.refused) {
            ASSERT_EQ(w.host.boxes.size(), 1u) << core::encodeUtf8(c.typed);
            EXPECT_EQ(w.host.boxes[0].text, u"The TCP port must be a number from 1 to 65535.");
            EXPECT_TRUE(w.applied.empty());
            EXPECT_EQ(w.source.tcpPort, core::defaultAppSettings().tcpPort);
        } else {
            ASSERT_EQ(w.applied.size(), 1u);
            // Compared as text, which shows that the number saved is the one typed, digit for
            // digit.
            EXPECT_EQ(std::to_string(w.applied[0].tcpPort), core::encodeUtf8(c.typed));
        }
    }
    // An empty address and a missing COM port read as the operator's words too.
    EXPECT_EQ(
        validationProblemsText({"tcpHost must not be empty for TCP connection", "comPort must not be empty"}, "en"),
        ui::uiText(263, "en") + u"\nSelect the COM port of the cash register.");
    // Over a serial cable the port field is not shown and not judged.
    Window serial(0);
    serial.s().transportChoice = SettingsTransportChoice::SerialCable;
    serial.s().textFields[ctl::kTcpPortField].setText(u"70000");
    // The save may be refused for some other reason, so its result is not checked; what matters is
    // that no box mentions TCP.
    serial.model.save();
    for (const auto& box : serial.host.boxes) EXPECT_EQ(box.text.find(u"TCP"), std::u16string::npos);
}

// A failed apply is not the same as a refused save. The record has been handed over, so saved is
// true and the new mask is in the source, yet unsavedChanges stays set so that Save remains
// enabled and a start still asks to save first.
TEST(SettingsSave, FailedApplyLeavesTheEditsUnsavedAndStartAsksToSaveFirst) {
    Window w(1);
    w.applyAnswer = false;
    w.selectAllAndType(20, u"*.job");
    EXPECT_FALSE(w.model.save());
    EXPECT_EQ(w.applied.size(), 1u);
    EXPECT_TRUE(w.s().saved);  // the opener's record was overwritten
    EXPECT_EQ(w.source.inputMask, "*.job");
    EXPECT_TRUE(w.s().unsavedChanges);
    EXPECT_TRUE(w.model.saveEnabled());
    EXPECT_TRUE(w.model.startStopModel().saveFirst);

    // The second save is made without a new edit: the pending changes alone are enough for a
    // retry, and success clears them.
    w.applyAnswer = true;
    EXPECT_TRUE(w.model.save());
    EXPECT_FALSE(w.s().unsavedChanges);
}

// While processing is armed, the save compares the connection with the one held in
// initialConnection and refuses only if they differ. The mask edit therefore goes through first,
// and the baud rate change is stopped.
TEST(SettingsSave, ConnectionChangesAreRefusedWhileArmedButFoldersAreNot) {
    Window w(1);
    w.s().processingArmed = true;
    w.selectAllAndType(20, u"*.job");
    w.s().textFields[20].enabled = true;  // the field is typed before the arming
    EXPECT_TRUE(w.model.save());
    w.s().dropDown(ctl::kBaudRateList).selected = 0;
    w.s().editedSettings.baudRate = 9600;
    const std::int32_t before = static_cast<std::int32_t>(w.host.boxes.size());
    // Set after the successful save, so the baseline is known: 57600 against the edited 9600 is a
    // difference.
    w.s().initialConnection.baudRate = 57600;
    EXPECT_FALSE(w.model.save());
    ASSERT_EQ(static_cast<std::int32_t>(w.host.boxes.size()), before + 1);
    EXPECT_EQ(w.host.boxes.back().text, u"Stop processing to apply connection settings.");
}

// Escape acts on the innermost thing open. The first press is used up by the list, and only a
// press with no list open destroys the window.
TEST(SettingsKeys, EscapeClosesAnOpenListOnlyThenTheWindow) {
    Window w(1);
    w.click(13);
    ASSERT_EQ(w.s().openDropDown, 13);
    EXPECT_TRUE(w.key(vk::kEscape));
    EXPECT_EQ(w.s().openDropDown, 0);
    EXPECT_FALSE(w.host.destroyed);
    EXPECT_TRUE(w.key(vk::kEscape));
    EXPECT_TRUE(w.host.destroyed);
}

// The highlight in an open list is separate from the selected row, and only a commit copies it
// over. From index 2, five Ups stop at 0 without wrapping, one Down gives 1, and Escape drops the
// highlight, so the language stays as it was.
TEST(SettingsKeys, ArrowsMoveWithinTheListAndStopAtItsEnds) {
    Window w(4);
    w.s().focusedControl = 85;
    EXPECT_FALSE(w.key(vk::kDown));             // closed list: left to the default handling
    EXPECT_EQ(w.s().dropDown(85).selected, 2);  // English
    w.key(vk::kSpace);
    EXPECT_EQ(w.s().dropDownHighlight, 2);
    for (int i = 0; i < 5; ++i) w.key(vk::kUp);
    EXPECT_EQ(w.s().dropDownHighlight, 0);
    w.key(vk::kDown);
    EXPECT_EQ(w.s().dropDownHighlight, 1);
    w.key(vk::kEscape);
    EXPECT_EQ(w.s().editedSettings.uiLanguage, "en");  // cancelled
}

TEST(SettingsKeys, TabWrapsThroughSidebarStartPageCancelAndSave) {
    Window w(1);
    // Focus 0 means that no control has it, so the first Tab enters the order at its start.
    w.s().focusedControl = 0;
    w.key(vk::kTab);
    EXPECT_EQ(w.s().focusedControl, 1);
    // From 1 the five presses go through 2, 3, 4 and 5 to 66, the start button; the next one
    // enters the page at its first field, 16.
    for (int i = 0; i < 5; ++i) w.key(vk::kTab);
    EXPECT_EQ(w.s().focusedControl, 66);
    w.key(vk::kTab);
    EXPECT_EQ(w.s().focusedControl, 16);
    EXPECT_TRUE(w.s().keyboardCues);
    w.s().focusedControl = 7;
    w.key(vk::kTab);
    EXPECT_EQ(w.s().focusedControl, 1);
    // Shift+Tab from the first control wraps back to the last, the reverse of the step just made.
    w.key(vk::kTab, {true, false, false});
    EXPECT_EQ(w.s().focusedControl, 7);
}

// Backspace and Delete arrive as keys and not as characters, so they need the same guard as
// typing. With the fields disabled the keys still count as handled, but neither the address nor
// the unsaved flag may change.
TEST(SettingsKeys, AddressOctetsObeyTheTypingGuardForBackspaceAndDelete) {
    Window w(0);
    w.s().transportChoice = SettingsTransportChoice::Network;
    w.s().ipv4Field = ipv4FieldFromText("10.0.0.7");
    syncIpv4Field(w.s());
    w.s().focusedControl = 71;
    // Octets count from 0, so 3 is the last one, holding the 7. With replaceOnType off, Backspace
    // works on the digits already there.
    w.s().ipv4Field.activeOctet = 3;
    w.s().ipv4Field.replaceOnType = false;
    w.model.setBusyControlsEnabled(false);  // processing armed: fields disabled
    EXPECT_TRUE(w.key(vk::kBack));
    EXPECT_TRUE(w.key(vk::kDelete));
    EXPECT_EQ(composeIpv4Text(w.s().ipv4Field), "10.0.0.7");
    EXPECT_FALSE(w.s().unsavedChanges);
    w.model.setBusyControlsEnabled(true);
    EXPECT_TRUE(w.key(vk::kBack));
    EXPECT_EQ(composeIpv4Text(w.s().ipv4Field), "10.0.0.");
    EXPECT_TRUE(w.s().unsavedChanges);
}

// The second argument of onImeComposition is a finished result and the third is text still being
// composed. Only a result goes into the field's text; the unfinished part is kept beside it.
TEST(SettingsIme, AResultIsInsertedOnceAndTypingWaitsForTheComposition) {
    Window w(1);
    w.selectAllAndType(20, u"");
    EXPECT_TRUE(onImeStartComposition(w.model));
    EXPECT_TRUE(onImeComposition(w.model, std::nullopt, u"ni"));
    w.type(u"x");  // refused during the composition
    EXPECT_EQ(w.fieldText(20), u"");
    // The text as it would look with the composition in place, while the stored text is still
    // empty.
    EXPECT_EQ(insertCompositionText(w.s().textFields.at(20)), u"ni");
    EXPECT_TRUE(onImeComposition(w.model, u"日本", std::nullopt));
    EXPECT_FALSE(w.s().suppressNextChar);  // answered here: no character follows
    onImeEndComposition(w.model);
    EXPECT_EQ(w.fieldText(20), u"日本");
    w.type(u"a");  // the next real character is not swallowed
    EXPECT_EQ(w.fieldText(20), u"日本a");
    EXPECT_TRUE(w.s().unsavedChanges);

    // A surrogate pair typed as two character messages is one insertion.
    w.type(u"\U0001F600");
    EXPECT_EQ(w.fieldText(20), u"日本a\U0001F600");
    // An IME message with no field focused is left to the default handling.
    w.s().focusedControl = 15;
    EXPECT_FALSE(onImeComposition(w.model, u"z", std::nullopt));
}

// Follows one field through mouse selection, copy, word selection, paste and the context menu.
// Each step builds on the text and selection left by the one before, so their order matters.
TEST(SettingsTextField, ClicksDragsDoubleClicksAndTheClipboard) {
    Window w(1);
    w.selectAllAndType(20, u"alpha beta");
    // A copy, because the positions are used across many events that may lay the page out again.
    const ControlLayout f = w.control(20);
    const float y = (f.textRect.top + f.textRect.bottom) / 2;
    // 6.5 DIP per unit: a click just right of "alpha" places the caret at 5.
    onLeftButtonDown(w.model, f.textRect.left + 5 * 6.5f + 1, y, {});
    EXPECT_EQ(w.s().textFields.at(20).caret, 5u);
    EXPECT_TRUE(w.s().selectingWithMouse);
    // The drag ends at 10 * 6.5 + 2 = 67, just past the tenth and last character, so the selection
    // runs from 5 to 10 and the copy gives the space and "beta".
    onMouseMove(w.model, f.textRect.left + 10 * 6.5f + 2, y);
    onLeftButtonUp(w.model, f.textRect.left + 10 * 6.5f + 2, y);
    EXPECT_FALSE(w.s().selectingWithMouse);
    // Equal counts show that the drag did not leave the mouse captured.
    EXPECT_EQ(w.host.releases, w.host.captures);
    EXPECT_EQ(w.s().textFields.at(20).selectionStart(), 5u);
    EXPECT_EQ(w.s().textFields.at(20).selectionEnd(), 10u);
    w.key(vk::kC, {false, true, false});
    EXPECT_EQ(w.host.clipboard, u" beta");

    // The point lies 13 into the text, after two characters, so the word under it is "alpha"; the
    // space after it is not selected.
    onLeftDoubleClick(w.model, f.textRect.left + 2 * 6.5f, y);
    EXPECT_EQ(w.s().textFields.at(20).selectionStart(), 0u);
    EXPECT_EQ(w.s().textFields.at(20).selectionEnd(), 5u);
    w.host.clipboard = u"gamma\r\nsecond line";
    w.key(vk::kV, {false, true, false});
    EXPECT_EQ(w.fieldText(20), u"gamma beta");  // only the first line is pasted

    // The context menu: Cut is offered with a selection, and runs.
    w.key(vk::kHome, {true, false, false});
    w.key(vk::kEnd, {true, false, false});
    // Whatever the two presses before it selected, Ctrl+A ends with the whole text selected, which
    // is what Cut must remove.
    w.key(vk::kA, {false, true, false});
    w.host.menuAnswer = 9101;
    EXPECT_TRUE(w.key(vk::kApps));
    ASSERT_EQ(w.host.menus.size(), 1u);
    EXPECT_TRUE(w.host.menus[0][0].enabled);
    EXPECT_EQ(w.fieldText(20), u"");
    EXPECT_EQ(w.host.clipboard, u"gamma beta");
}

// The measurer gives 6.5 per character, so the caret after 60 characters is at 390. The scroll is
// the least that shows it, with 2 to spare at the right edge; Home brings the text back to 0.
TEST(SettingsTextField, LongTextScrollsToKeepTheCaretInside) {
    Window w(1);
    w.selectAllAndType(20, std::u16string(60, u'w'));
    const ControlLayout f = w.control(20);
    const float width = f.textRect.right - f.textRect.left;
    const TextInputState& field = w.s().textFields.at(20);
    EXPECT_FLOAT_EQ(field.scrollX, 60 * 6.5f - width + 2);
    w.key(vk::kHome);
    EXPECT_EQ(w.s().textFields.at(20).scrollX, 0);
}

// Only the sign of the wheel delta counts. Deltas of -1 and -960 each scroll 32 further, and 120
// goes 32 back.
TEST(SettingsWheel, ScrollsExactly32PerMessageWithinTheContent) {
    Window w(4);
    w.host.height = 420;
    // The height was changed after the window was opened, so the page must be laid out again
    // before its scroll range is read.
    w.model.populatePages();
    // The page needs more than two steps of 32 to scroll, otherwise the clamp at the end would
    // interfere with the exact values below.
    ASSERT_GT(w.s().pageContentHeight[4], visiblePageHeight(w.s()) + 64);
    onMouseWheel(w.model, 400, 300, -1);
    EXPECT_EQ(w.s().pageScroll[4], 32);
    onMouseWheel(w.model, 400, 300, -960);
    EXPECT_EQ(w.s().pageScroll[4], 64);
    onMouseWheel(w.model, 400, 300, 120);
    EXPECT_EQ(w.s().pageScroll[4], 32);
    // A hundred steps ask for 3200, more than the page can scroll, so the offset must stop where
    // the last of the content meets the bottom of the view.
    for (int i = 0; i < 100; ++i) onMouseWheel(w.model, 400, 300, -120);
    const float limit = w.s().pageContentHeight[4] - visiblePageHeight(w.s());
    EXPECT_FLOAT_EQ(w.s().pageScroll[4], limit);
    for (int i = 0; i < 100; ++i) onMouseWheel(w.model, 400, 300, 120);
    EXPECT_EQ(w.s().pageScroll[4], 0);
}

// The cursor depends on the field's state as well as its place: the same point gives the I-beam
// while the field is enabled and the arrow once it is disabled. A browse button gives the arrow
// too.
TEST(SettingsCursor, IBeamOverEnabledFieldsOnly) {
    Window w(1);
    const RectF r = w.control(16).rect;
    EXPECT_EQ(cursorAt(w.model, r.left + 4, r.top + 4), SettingsCursor::IBeam);
    w.model.setBusyControlsEnabled(false);
    EXPECT_EQ(cursorAt(w.model, r.left + 4, r.top + 4), SettingsCursor::Arrow);
    const RectF b = w.control(8).rect;
    EXPECT_EQ(cursorAt(w.model, b.left + 4, b.top + 4), SettingsCursor::Arrow);
}

TEST(SettingsFolders, BrowseSetsTheFieldAndTheExampleFollowsTheOutputFolder) {
    Window w(1);
    // The fake folder dialog's answer: a string is a chosen folder, an empty optional is a
    // cancelled dialog. Button 9 belongs to the output field 17 and button 8 to the input field
    // 16.
    w.host.folderAnswer = std::string("E:\\Results");
    w.click(9);
    EXPECT_EQ(w.fieldText(17), u"E:\\Results");
    EXPECT_TRUE(w.s().unsavedChanges);
    w.host.folderAnswer.reset();  // cancelled: the field keeps its text
    w.click(8);
    EXPECT_EQ(w.fieldText(16), u"C:\\Shop\\In");
}


// What is typed, deleted or pasted into an advertising line goes into the
// edited settings at once: the promotion preview shows it and Save stores it.
TEST(SettingsEditing, AdvertisingLineEditsReachThePreviewAndTheSave) {
    Window w(2);
    w.click(ctl::kAdvertisingSwitch);
    w.click(ctl::kEditAdvertisingLines);
    ASSERT_TRUE(w.s().advertisingEditorOpen);
    ASSERT_EQ(w.s().focusedControl, ctl::kAdvertisingLineField0);
    // Tab walks the editor's own controls: Back, the row's field and buttons, Add line.
    w.model.populatePages();
    EXPECT_EQ(focusOrderForAdvertisingEditor(w.s().advertisingEditor).front(), ctl::kCloseAdvertisingEditor);
    EXPECT_EQ(focusOrderForAdvertisingEditor(w.s().advertisingEditor).back(), ctl::kAddAdvertisingLine);
    w.key(vk::kTab);
    EXPECT_EQ(w.s().focusedControl, ctl::kAdvertisingRowFirst);  // line 1's "Bold"
    w.key(vk::kTab, {true, false, false});
    // Two steps back from "Bold": the first returns to the line's field, the second reaches the
    // Back button.
    w.key(vk::kTab, {true, false, false});
    EXPECT_EQ(w.s().focusedControl, ctl::kCloseAdvertisingEditor);
    w.key(vk::kTab);
    ASSERT_EQ(w.s().focusedControl, ctl::kAdvertisingLineField0);
    // The preview lines are produced by the layout, so the pages are populated before they are
    // read.
    const auto previewTexts = [&w] {
        w.model.populatePages();
        std::vector<std::string> texts;
        for (const PromoPreviewLine& l : w.s().advertisingEditor.promoPreview.lines) texts.push_back(l.text);
        return texts;
    };

    w.type(u"Thank you");
    EXPECT_EQ(w.s().editedSettings.advertisingTextLines[0].text, "Thank you");
    EXPECT_EQ(previewTexts(), std::vector<std::string>{"Thank you"});
    w.key(vk::kBack);
    EXPECT_EQ(w.s().editedSettings.advertisingTextLines[0].text, "Thank yo");
    w.host.clipboard = u"u!";
    // The caret stands after "Thank yo", so pasting "u!" there completes "Thank you!".
    w.key(vk::kV, {false, true, false});
    EXPECT_EQ(w.s().editedSettings.advertisingTextLines[0].text, "Thank you!");
    EXPECT_EQ(previewTexts(), std::vector<std::string>{"Thank you!"});

    // "Add line" adds lines up to ten and then nothing; each new line takes
    // the focus. In a window of 560 DIP the button leaves the list's view
    // after three lines: the wheel over the list brings it back.
    w.host.height = 560;
    // One line exists already, so press n should bring the count to n. The last round, n = 11,
    // presses the button at the limit and must leave the count at 10.
    for (std::int32_t n = 2; n <= 11; ++n) {
        w.model.populatePages();
        const RectF add = w.s().advertisingEditor.addButton.rect;
        const float x = (add.left + add.right) / 2, y = (add.top + add.bottom) / 2;
        // The count of 20 notches bounds the loop, so a button that cannot be reached ends in a
        // failed check and not in an endless test.
        for (int notch = 0; notch < 20 && w.model.hitTest(x, y) != ctl::kAddAdvertisingLine; ++notch) {
            const RectF list = w.s().advertisingEditor.listRect;
            onMouseWheel(w.model, list.left + 10, list.top + 10, -120);
        }
        w.model.populatePages();
        // Read again after scrolling, because the wheel moves the button along with the list.
        const RectF shown = w.s().advertisingEditor.addButton.rect;
        w.clickAt((shown.left + shown.right) / 2, (shown.top + shown.bottom) / 2);
        EXPECT_EQ(w.s().editedSettings.advertisingLineCount, std::min(n, 10));
        if (n == 10) {
            EXPECT_EQ(w.s().focusedControl, ctl::kAdvertisingLineField9);
        }
    }
    w.model.populatePages();
    EXPECT_FALSE(w.s().advertisingEditor.addButton.enabled);
    // Home and End move the list, not the page.
    w.key(vk::kHome);
    EXPECT_EQ(w.s().advertisingEditorScroll, 0.0f);
    w.key(vk::kEnd);
    EXPECT_EQ(w.s().advertisingEditorScroll, w.s().advertisingEditor.listScrollMax);
    EXPECT_GT(w.s().advertisingEditorScroll, 0.0f);
    EXPECT_EQ(w.s().pageScroll[2], 0.0f);

    // Escape closes only the editor, the focus back on "Edit lines...".
    w.key(vk::kEscape);
    EXPECT_FALSE(w.s().advertisingEditorOpen);
    EXPECT_EQ(w.s().focusedControl, ctl::kEditAdvertisingLines);
    EXPECT_TRUE(w.s().advertisingEditor.rows.empty());
    EXPECT_FALSE(w.s().closing);

    w.key(vk::kReturn);  // a click-command control: Enter runs it and reopens the editor
    // Save is clicked while the editor is open again, so the lines must come from the edited
    // settings and not depend on closing the editor.
    w.click(ctl::kSave);
    ASSERT_FALSE(w.applied.empty());
    EXPECT_EQ(w.applied.back().advertisingTextLines[0].text, "Thank you!");
    EXPECT_TRUE(w.applied.back().advertisingEnabled);
}


// A mouse choice in an open list of the Cash register and Testing pages
// commits the item: the connection type switches the page, a console list's
// choice reaches the console model and survives the next layout.
TEST(SettingsEditing, MouseChoicesInTheRegisterPagesLists) {
    // Opens a list and clicks one of its rows. The box is given as a function because its
    // rectangle must be read after the layout inside; a failed ASSERT in here leaves only the
    // lambda, not the test.
    const auto choose = [](Window& w, const ControlLayout& (*box)(const SettingsWindowState&), std::int32_t row) {
        w.model.populatePages();
        const RectF r = box(w.s()).rect;
        w.clickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        EXPECT_NE(w.s().openDropDown, 0);
        const auto list = openListGeometry(w.s());
        ASSERT_TRUE(list.has_value());
        w.clickAt((list->rect.left + list->rect.right) / 2, list->rect.top + 2 + list->rowHeight * (row + 0.5f));
        EXPECT_EQ(w.s().openDropDown, 0);
        // A choice that had changed only the list, and not the model behind it, would be undone by
        // this layout and fail the checks that follow.
        w.model.populatePages();
    };

    Window cash(0);
    // Starts from the serial cable so that choosing row 1, the network, is a real change.
    cash.s().transportChoice = SettingsTransportChoice::SerialCable;
    choose(
        cash, [](const SettingsWindowState& s) -> const ControlLayout& { return s.connectionPage.connectionTypeBox; },
        1);
    EXPECT_EQ(cash.s().transportChoice, SettingsTransportChoice::Network);
    EXPECT_TRUE(cash.s().unsavedChanges);

    Window testing(3);
    // Two groups are needed for row 1 to exist; the layout that follows puts them into the list.
    testing.s().consoleModel.setVatGroups({{"A", 20, false, true}, {"B", 8, false, true}});
    testing.model.populatePages();
    choose(
        testing, [](const SettingsWindowState& s) -> const ControlLayout& { return s.testingPage.vatBox; }, 1);
    EXPECT_EQ(testing.s().consoleModel.selectedVatIndex, 1u);
    EXPECT_EQ(testing.s().dropDown(ctl::kVatGroupList).selected, 1);
    choose(
        testing, [](const SettingsWindowState& s) -> const ControlLayout& { return s.testingPage.correctionModeBox; },
        1);
    EXPECT_EQ(testing.s().consoleModel.receiptCorrectionValueType, app::AdjustmentValueType::Amount);
    choose(
        testing, [](const SettingsWindowState& s) -> const ControlLayout& { return s.testingPage.adjustmentTypeBox; },
        2);
    EXPECT_EQ(testing.s().consoleModel.itemAdjustmentKind, app::ItemAdjustmentKind::Surcharge);
    EXPECT_EQ(testing.s().dropDown(ctl::kAdjustmentTypeList).selected, 2);
}


// Tab on the Testing page passes over the controls the page shows disabled
// (the sale form while no register was checked) and still reaches the rest.
TEST(SettingsEditing, TabOnTheTestingPageSkipsDisabledControls) {
    Window w(3);
    w.model.populatePages();
    const std::vector<std::int32_t> order = testingPageFocusOrder({});
    std::int32_t disabled = 0;
    // Adds one for each disabled control. If there were none, the skipping below would be tested
    // against nothing, hence the assertion on the count.
    for (std::int32_t id : order) disabled += testingPageControlEnabled(w.s().testingPage, id) ? 0 : 1;
    ASSERT_GT(disabled, 0) << "the fixture has no disabled control on the Testing page";
    std::set<std::int32_t> reached;
    // Forty presses are meant to go right round the window's Tab order. Stops outside the page,
    // such as the sidebar, are passed over, and the set ignores controls met twice.
    for (int i = 0; i < 40; ++i) {
        w.key(vk::kTab);
        w.model.populatePages();
        const std::int32_t f = w.s().focusedControl;
        if (std::find(order.begin(), order.end(), f) == order.end()) continue;
        reached.insert(f);
        EXPECT_TRUE(testingPageControlEnabled(w.s().testingPage, f)) << "Tab stopped on disabled control " << f;
    }
    // The other half of the rule: skipping must not lose an enabled control, so each of them has
    // to be in the set.
    for (std::int32_t id : order) {
        if (testingPageControlEnabled(w.s().testingPage, id)) {
            EXPECT_TRUE(reached.count(id)) << "never reached " << id;
        }
    }
}

// The Testing page's sale form is no setting: typing or pasting there leaves
// Save disabled and the start without "saved before starting", while the
// form still reaches the console model; a settings field still counts.
TEST(SettingsEditing, TheTestingPagesSaleFormIsNoSetting) {
    Window w(3);
    w.s().consoleModel.setVatGroups({{"A", 20, false, true}});
    w.model.populatePages();
    ASSERT_FALSE(w.s().unsavedChanges);
    // Typing and pasting are separate ways into a field, so each field gets both: "5" is typed and
    // "7" pasted after it, which gives "57", also valid as a price and a quantity.
    for (const std::int32_t id : {ctl::kSaleNameField, ctl::kSalePriceField, ctl::kSaleQuantityField}) {
        w.s().focusedControl = id;
        w.type(u"5");
        w.host.clipboard = u"7";
        w.key(vk::kV, {false, true, false});
        EXPECT_EQ(w.fieldText(id), u"57") << id;
    }
    w.model.populatePages();
    EXPECT_EQ(w.s().consoleModel.itemName, "57");
    EXPECT_FALSE(w.s().unsavedChanges);
    EXPECT_FALSE(w.model.saveEnabled());
    // Text 264 is the status line about saving before the start; it must not appear, since there
    // is nothing to save.
    EXPECT_NE(w.model.startStopModel().statusLine, ui::uiText(264, "en"));
}

// A register test button takes the sale form into the console model as the
// button goes down; a selection drag that ends over the button runs its test.
TEST(SettingsEditing, RegisterTestButtonsTakeTheFormAndRunAfterASelectionDrag) {
    Window w(3);
    w.s().consoleModel.setVatGroups({{"A", 20, false, true}});
    // Written straight into the field, so the console model does not know the name until the
    // button takes the form over.
    w.s().textFields[ctl::kSaleNameField].text = u"Bread";
    w.model.populatePages();
    const RectF sell = w.s().testingPage.sellButton.rect;
    onLeftButtonDown(w.model, (sell.left + sell.right) / 2, (sell.top + sell.bottom) / 2, {});
    // Checked between press and release: the form is taken on the way down, before any command can
    // run.
    EXPECT_EQ(w.s().consoleModel.itemName, "Bread");
    onLeftButtonUp(w.model, sell.right + 500, sell.bottom + 500);  // released away: nothing runs

    const std::size_t boxesBefore = w.host.boxes.size();
    // Stands in for a drag begun in a text field. The button itself got no press this time, yet
    // the release over it must end the selection, move the focus there and run the command.
    w.s().selectingWithMouse = true;
    onLeftButtonUp(w.model, (sell.left + sell.right) / 2, (sell.top + sell.bottom) / 2);
    EXPECT_FALSE(w.s().selectingWithMouse);
    EXPECT_EQ(w.s().focusedControl, w.s().testingPage.sellButton.id);
    // The sale's command announces itself here through a message box, so a higher count is the
    // sign that it ran.
    EXPECT_GT(w.host.boxes.size(), boxesBefore) << "the sale's command did not run";
}

}  // namespace
}  // namespace zlv::settingswin
