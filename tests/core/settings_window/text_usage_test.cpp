// Which catalog text the settings window shows in which state: one table per
// part of the window, from a state to the text id it must show, checked on
// the window model, its pages as painted on a recording canvas, the service
// console view and the outcome texts of the Testing page. A few rows run in
// all three languages and compare the Romanian and Russian strings as well.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/service/console_outcomes.h"
#include "core/service/engineering_receipt.h"
#include "core/service/service_console_view.h"
#include "core/service/testing_direct.h"
#include "core/service/testing_sell.h"
#include "core/settings_window/advertising_lines.h"
#include "core/settings_window/cash_register_page.h"
#include "core/settings_window/choice_lists.h"
#include "core/settings_window/com_port_list.h"
#include "core/settings_window/connection_check.h"
#include "core/settings_window/receipt_preview.h"
#include "core/settings_window/register_tests.h"
#include "core/settings_window/settings_input.h"
#include "core/settings_window/settings_save.h"
#include "core/settings_window/settings_window_model.h"
#include "core/util/text.h"
#include "tests/core/settings_window/checks_in_temp_dir.h"
#include "tests/core/settings_window/fake_settings_host.h"
#include "tests/support/recording_canvas.h"
#include "ui/text_catalog.h"
#include "ui/text_format.h"

namespace zlv::settingswin {
namespace {

// The connection kind a case names: "BT" the Bluetooth one, else by its
// configuration name.
core::ConnectionKind kindNamed(std::string_view name) {
    // "BT" is caught here, before the parser. For other names the known flag is dropped, so a
    // misspelt name in a table would raise no complaint at this point; rows should keep to names
    // the parser accepts, such as "COM" and "TCP".
    if (name == "BT") return core::ConnectionKind::BLE;
    bool known = false;
    return device::datecs::parseConnectionKind(name, known);
}


using testing::FakeSettingsHost;
using ui::uiText;

const std::vector<std::string> kLanguages = {"ru", "ro", "en"};

// Turns catalog texts into UTF-8, so they can be compared with plain literals and printed in
// failure messages.
std::string narrow(const std::u16string& text) { return core::wideToUtf8(text); }

// The fake host, keeping the items of the last popup menu it was asked for.
struct MenuHost : FakeSettingsHost {
    std::vector<SettingsWindowHost::PopupMenuItem> menu;
    std::int32_t showPopupMenu(const std::vector<PopupMenuItem>& items, std::optional<ui::PointF>) override {
        // Keeps a copy of the items for the test to inspect. The result 0 is none of the command
        // ids 9101 to 9104 that the menu test expects, so showing the menu picks no command.
        menu = items;
        return 0;
    }
};

// A settings window opened on a tall client area, so that every page fits
// without scrolling and everything it lays out is painted.
struct Window {
    // Members are built in this order and destroyed in reverse. Being first, checks is in place
    // before the model exists and still there when the model goes; host and measurer have to
    // precede the model because it is constructed from them.
    testing::ChecksInTempDir checks;
    MenuHost host;
    EstimatingSettingsTextMeasurer measurer;
    SettingsWindowModel model{host, measurer};
    core::AppSettings source = core::defaultAppSettings();
    SettingsWindowOptions options;

    // Prepares the fixture without opening it, so a test can still change the connection type,
    // theme, folders or options that open() passes to the model.
    explicit Window(std::string language = "en") {
        // An empty port list keeps the results independent of the ports on the machine running the
        // tests. The lister is set through a free function and shared by all fixtures: the
        // destructor of one Window takes it away from others that are still alive.
        setComPortListerForTesting([] { return std::vector<ComPortEntry>{}; });
        host.width = 900;
        host.height = 1600;
        source.uiLanguage = std::move(language);
        source.comPort = "COM4";
        options.appStatusOk = true;
        options.appStatusText = "ok";
        // The callback captures this, so a Window must not be copied or moved to another address
        // after construction.
        host.onDestroy = [this] { model.onDestroy(); };
    }
    ~Window() { setComPortListerForTesting({}); }
    // Keeps the needed order: open() hands over settings and options, onCreate() follows, and
    // populatePages() then fills the pages. Each opening takes a new session serial. Changes a
    // test makes to source have to come before this call.
    Window& open() {
        model.open(nullptr, source, options, nextSettingsSessionSerial());
        model.onCreate();
        model.populatePages();
        return *this;
    }
    std::string lang() const { return std::string(model.language()); }
    SettingsWindowState& s() { return model.state; }
    // Shows the page before painting it, on a canvas as large as the host's client area. Each call
    // starts with an empty canvas, so a text found on it was drawn for this page in the current
    // state and is not left over from an earlier paint.
    test::RecordingCanvas paint(std::int32_t page) {
        model.showPage(page);
        test::RecordingCanvas canvas(host.width, host.height);
        paintSettingsWindow(model, canvas);
        return canvas;
    }
};

// --- the chrome: Start/Stop caption and the note under it ------------------

struct ChromeRow {
    // One row holds the inputs of startStopButtonText() and the texts expected from it. The label
    // id also decides the expected isStop flag: 14 is the Stop caption, 12 the Start caption.
    const char* state;
    bool armed, starting, unsaved, statusOk;
    const char* statusCode;
    const char* detail;
    ui::UiTextId label;
    ui::UiTextId note;  // 0: no note
    const char* noteTail = "";
};

TEST(SettingsWindowTextUsage, StartStopCaptionAndItsNote) {
    // The rows fix which state wins. Armed processing shows no note even with unsaved edits; a
    // pending start gives 227 over unsaved edits; unsaved edits give 264 over a refused start;
    // after that the status code picks the note. For input_folder_not_writable the detail matters:
    // 247 with a path, 246 without. "Open_Receipt" ends at the general text 278, so codes are
    // matched with their case.
    const std::vector<ChromeRow> rows = {
        {"processing on", true, false, false, true, "ok", "", 14, 0},
        {"processing on, unsaved edits", true, false, true, true, "ok", "", 14, 0},
        {"processing off", false, false, false, true, "ok", "", 12, 0},
        {"start pending", false, true, true, true, "ok", "", 12, 227},
        {"unsaved edits", false, false, true, false, "open_receipt", "", 12, 264},
        {"last start refused: open receipt", false, false, false, false, "open_receipt", "", 12, 242},
        {"last start refused: Z report due", false, false, false, false, "z_report_required", "", 12, 243},
        {"register not found", false, false, false, false, "cash_register_not_found", "", 12, 240},
        {"output folder, with its path", false, false, false, false, "output_folder_unavailable", "D:\\out", 12, 248,
         "D:\\out"},
        {"input folder not writable, with a path", false, false, false, false, "input_folder_not_writable", "C:\\in",
         12, 247, "C:\\in"},
        {"input folder not writable, no path", false, false, false, false, "input_folder_not_writable", "", 12, 246},
        {"preserved job waits", false, false, false, false, "waiting_job_blocks_next_input", "", 12, 507},
        {"code without a text", false, false, false, false, "Open_Receipt", "", 12, 278},
    };
    for (const std::string& lang : kLanguages) {
        for (const ChromeRow& r : rows) {
            // The arguments do not follow the order of the row's fields: unsaved comes second and
            // starting only after the language. They are all bool, so the compiler would accept a
            // swap.
            const StartStopButtonModel m =
                startStopButtonText(r.armed, r.unsaved, r.statusOk, r.statusCode, lang, r.starting, r.detail);
            EXPECT_EQ(m.label, uiText(r.label, lang)) << r.state << " " << lang;
            EXPECT_EQ(m.isStop, r.label == 14) << r.state;
            if (r.note == 0) {
                EXPECT_TRUE(m.statusLine.empty()) << r.state << " " << lang << ": " << narrow(m.statusLine);
                continue;
            }
            std::u16string expected = uiText(r.note, lang);
            // Puts the path into the expected note; 6 is the length of "{path}". For the output
            // folder row, text 248 with "D:\out" in that place is compared. A text without the
            // mark is left as it is, which lets rows with and without a path share this code.
            if (const auto at = expected.find(u"{path}"); at != std::u16string::npos) {
                expected.replace(at, 6, core::decodeUtf8(r.noteTail));
            }
            EXPECT_EQ(m.statusLine, expected) << r.state << " " << lang;
        }
    }
    // The strings themselves, for one row in each language.
    EXPECT_EQ(narrow(startStopButtonText(true, false, true, "ok", "ro", false, "").label), "Oprește");
    EXPECT_EQ(narrow(startStopButtonText(false, false, true, "ok", "ru", false, "").label), "Запустить");
    EXPECT_EQ(
        narrow(
            startStopButtonText(false, false, false, "output_folder_unavailable", "ro", false, "D:\\out").statusLine),
        "Folderul de ieșire este indisponibil:\nD:\\out");
}

TEST(SettingsWindowTextUsage, ChromeOfAnOpenWindowFollowsTheProcessingFlag) {
    Window w("ru");
    w.open();
    // Each state is checked for the caption that must be there and for the one that must be gone,
    // so drawing both captions would fail. The page is painted again after the change because a
    // canvas holds what was drawn at the time.
    test::RecordingCanvas off = w.paint(1);
    EXPECT_NE(off.findText(uiText(12, "ru")), nullptr);
    EXPECT_EQ(off.findText(uiText(14, "ru")), nullptr);
    w.model.onBusyChanged(true, false);
    test::RecordingCanvas on = w.paint(1);
    EXPECT_NE(on.findText(uiText(14, "ru")), nullptr);
    EXPECT_EQ(on.findText(uiText(12, "ru")), nullptr);
}

// --- page list and page headings -------------------------------------------

TEST(SettingsWindowTextUsage, PageListAndPageHeadings) {
    for (const std::string& lang : kLanguages) {
        const ChromeTexts chrome = chromeTexts(lang);
        // The ids are reached by adding the page number, so 176 to 180 and 123 to 127 have to stay
        // consecutive and in page order. For page 4 the texts 180 and 127 must read the same in
        // every language tested.
        for (std::int32_t k = 0; k < 5; ++k) {
            EXPECT_EQ(chrome.navigation[static_cast<std::size_t>(k)], uiText(176 + k, lang)) << k << " " << lang;
            EXPECT_EQ(uiText(176 + k, lang), uiText(123 + k, lang)) << k << " " << lang;
        }
        EXPECT_EQ(chrome.save, uiText(35, lang));
        EXPECT_EQ(chrome.cancel, uiText(36, lang));
    }
    EXPECT_EQ(narrow(chromeTexts("ro").navigation[4]), "Program");
    EXPECT_EQ(narrow(chromeTexts("ru").navigation[4]), "Программа");

    // Pages 0, 1, 2 and 4 carry their heading and description; the Testing
    // page has none of its own.
    const std::vector<std::pair<std::int32_t, std::vector<ui::UiTextId>>> pages = {
        {0, {176, 186, 187}}, {1, {177, 49}}, {2, {178, 339}}, {4, {180, 181}}};
    for (const std::string& lang : kLanguages) {
        Window w(lang);
        w.open();
        // One window paints the four pages in turn, so this also covers switching from page to
        // page within an open window.
        for (const auto& [page, ids] : pages) {
            const test::RecordingCanvas canvas = w.paint(page);
            for (const ui::UiTextId id : ids) {
                EXPECT_NE(canvas.findText(uiText(id, lang)), nullptr)
                    << "page " << page << " text " << id << " " << lang;
            }
        }
    }
}

// --- field labels, hints and card headings of each page --------------------

TEST(SettingsWindowTextUsage, LabelsAndHintsOfEachPage) {
    // A row proves that its texts are drawn somewhere on the page, not where or in what order.
    // Text 195 on page 0 depends on the state: it is the device card's wording before a check, so
    // it appears here because the window has just been opened.
    const std::vector<std::pair<std::int32_t, std::vector<ui::UiTextId>>> pages = {
        // Cash register, serial cable: type, COM port, refresh, baud rate, check.
        {0, {187, 30, 202, 149, 624, 195}},
        // Folders: the four card headings in order, labels, hints, Browse…
        {1, {53, 54, 55, 56, 17, 18, 143, 153, 141, 142, 110, 112, 144, 145, 60, 61, 31}},
        // Receipt appearance.
        {2, {154, 155, 156, 340, 341, 512, 514, 516, 519, 708, 711}},
        // Application.
        {4, {131, 135, 139, 140, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214, 215, 273, 274}},
    };
    Window w("en");
    w.open();
    for (const auto& [page, ids] : pages) {
        const test::RecordingCanvas canvas = w.paint(page);
        for (const ui::UiTextId id : ids) {
            EXPECT_NE(canvas.findText(uiText(id, "en")), nullptr) << "page " << page << " text " << id;
        }
    }
    // The Folders cards stand in the order jobs, results, errors, logs; the
    // result file example follows its label on one line.
    const test::RecordingCanvas folders = w.paint(1);
    // The label and the example are looked up as one string with two spaces between them, so
    // drawing them as two separate texts would fail.
    EXPECT_NE(folders.findText(uiText(111, "en") + u"  check001.out"), nullptr);
    // Starting at -1 lets the first heading stand at 0. The comparison is strict, so two headings
    // at the same height fail as well as two in the wrong order.
    float last = -1;
    for (const ui::UiTextId id : {53, 54, 55, 56}) {
        const test::DrawCall* heading = folders.findText(uiText(id, "en"));
        ASSERT_NE(heading, nullptr) << id;
        EXPECT_GT(heading->rect.top, last) << id;
        last = heading->rect.top;
    }
    // The network and Bluetooth sections have labels of their own (the
    // network row holds the address, a colon and the port under one label).
    Window tcp("en");
    // The connection type has to be set before open(). The checks then look for the section's own
    // labels and also for the absence of 30, the serial section's label, so a section left showing
    // from another connection type would be noticed.
    tcp.source.connectionType = zlv::core::ConnectionKind::TCP;
    tcp.source.tcpHost = "192.168.1.20";
    tcp.open();
    const test::RecordingCanvas network = tcp.paint(0);
    EXPECT_NE(network.findText(uiText(557, "en")), nullptr);
    EXPECT_EQ(network.findText(uiText(30, "en")), nullptr);
    Window bt("ro");
    bt.source.connectionType = kindNamed("BT");
    bt.open();
    const test::RecordingCanvas bluetooth = bt.paint(0);
    for (const ui::UiTextId id : {560, 561}) EXPECT_NE(bluetooth.findText(uiText(id, "ro")), nullptr) << id;
    EXPECT_EQ(bluetooth.findText(uiText(30, "ro")), nullptr);
}

// --- selection lists --------------------------------------------------------

TEST(SettingsWindowTextUsage, SelectionListsHoldTheirTextsInStoredOrder) {
    // The position of an id in items is the index the list must show it at. That index is also
    // what selected refers to, so reordering a list changes the meaning of a selection.
    struct ListRow {
        std::int32_t control;
        std::vector<ui::UiTextId> items;
    };
    const std::vector<ListRow> lists = {
        {ctl::kLanguageList, {132, 133, 134}}, {ctl::kThemeList, {136, 137, 138}},
        {ctl::kLogModeList, {113, 114}},       {ctl::kSuccessActionList, {146, 147}},
        {ctl::kFailureActionList, {148}},      {ctl::kUnitModeList, {296, 297, 298}},
        {ctl::kPromoOrderList, {709, 710}},    {ctl::kConnectionTypeList, {553, 554}},
    };
    for (const std::string& lang : kLanguages) {
        Window w(lang);
        w.open();
        // Shows all five pages before reading the lists, so the test does not depend on which page
        // fills which list.
        for (std::int32_t page = 0; page < 5; ++page) w.paint(page);
        for (const ListRow& l : lists) {
            const DropDownData& list = w.s().dropDown(l.control);
            // The sizes are compared first and end the test when they differ: an additional item
            // is caught, and the loop below cannot read past the end of a shorter list.
            ASSERT_EQ(list.items.size(), l.items.size()) << l.control << " " << lang;
            for (std::size_t k = 0; k < l.items.size(); ++k) {
                EXPECT_EQ(list.items[k], uiText(l.items[k], lang)) << l.control << " item " << k << " " << lang;
            }
        }
    }
    Window ro("ro");
    ro.open();
    ro.paint(0);
    EXPECT_EQ(narrow(ro.s().dropDown(ctl::kFailureActionList).items[0]), narrow(uiText(148, "ro")));
    EXPECT_EQ(narrow(uiText(145, "ro")), "După eroare");
    EXPECT_EQ(narrow(uiText(145, "ru")), "После ошибки");

    // The stored values choose the items: a language code other than "ro"
    // or "en" shows Russian, the order "advertising then QR" item 1, and
    // each unit mode its own item.
    const std::vector<std::pair<std::string, std::int32_t>> languages = {{"de", 0}, {"ru", 0}, {"ro", 1}, {"en", 2}};
    // Gives the item index for each code: "ru" is 0, "ro" is 1, "en" is 2, and the unknown "de"
    // shares 0 with Russian.
    for (const auto& [code, index] : languages) EXPECT_EQ(languageIndexForCode(code), index) << code;
    // Pairs of stored theme and selected item. The values 0, 1 and 2 select the item of the same
    // number; the unknown value 7 selects item 0, in line with the model treating it like 0.
    for (const auto& [stored, item] :
         std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 0}, {1, 1}, {2, 2}, {7, 0}}) {
        Window w("en");
        w.source.uiTheme = static_cast<core::UiTheme>(stored);
        w.source.uiLanguage = "de";
        w.open();
        w.paint(4);
        EXPECT_EQ(w.s().themeIndex, item) << stored;
        EXPECT_EQ(w.s().languageIndex, 0);
        // The catalog is asked with "de" itself, not with the language the list falls back to, so
        // both sides go through the catalog's own handling of an unknown code.
        EXPECT_EQ(w.s().dropDown(ctl::kLanguageList).items[0], uiText(132, "de"));
    }
    Window promo("en");
    // The two settings are stored differently, the order as an enum value and the unit mode as a
    // word, but both must end up as an index: 1 for this order and 2 for this unit mode.
    promo.source.advertisingPromoOrder = core::PromoOrder::AdvertisingThenQr;
    promo.source.unitMode = "Zelvane";
    promo.open();
    promo.paint(2);
    EXPECT_EQ(promo.s().dropDown(ctl::kPromoOrderList).selected, 1);
    EXPECT_EQ(promo.s().dropDown(ctl::kUnitModeList).selected, 2);
}

// --- connection state captions, status line and device card -----------------

TEST(SettingsWindowTextUsage, ConnectionStatusLineOfTheCashRegisterPage) {
    // The first three strings describe and set up the connection; the flags are copied into the
    // window state after opening. The host is given for the network rows and left empty in the
    // others.
    struct Row {
        const char* state;
        const char* connectionType;
        const char* host;
        bool checkRunning, armed, starting;
        ui::UiTextId expected;  // 0: no status line
    };
    const std::vector<Row> rows = {
        {"serial, idle", "COM", "", false, false, false, 0},
        {"check running", "COM", "", true, false, false, 227},
        {"check running beats processing", "COM", "", true, true, false, 227},
        {"processing on", "COM", "", false, true, false, 199},
        {"start pending", "COM", "", false, false, true, 227},
        {"processing on beats pending", "COM", "", false, true, true, 199},
        {"Bluetooth from the settings", "BT", "", false, false, false, 556},
        {"Bluetooth beats processing", "BT", "", false, true, false, 556},
        {"network, dotted address", "TCP", "10.0.0.5", false, false, false, 0},
        {"network, host name", "TCP", "register.local", false, false, false, 263},
        {"network, host name, processing on", "TCP", "register.local", false, true, false, 199},
    };
    for (const std::string& lang : {std::string("en"), std::string("ro")}) {
        for (const Row& r : rows) {
            Window w(lang);
            w.source.connectionType = kindNamed(r.connectionType);
            w.source.tcpHost = r.host;
            w.open();
            // open() has already filled the pages with these flags as they stood then. The status
            // line is stored text, so populatePages() has to run again after the flags are
            // changed; otherwise the line would still describe the freshly opened window.
            w.s().checkRunning = r.checkRunning;
            w.s().processingArmed = r.armed;
            w.s().processingStarting = r.starting;
            w.model.populatePages();
            const std::u16string expected = r.expected == 0 ? std::u16string() : uiText(r.expected, lang);
            EXPECT_EQ(w.s().connectionPage.statusText, expected) << r.state << " " << lang;
        }
    }
}

TEST(SettingsWindowTextUsage, DeviceCardShowsTheConnectionSummary) {
    struct Row {
        const char* state;
        bool tested;
        shell::ConnectionTestStatus status;
        const char* port;
        bool tcp;
        std::u16string expected;  // built from ids below
    };
    const std::string en = "en";
    const std::u16string crlf = u"\r\n";
    const std::vector<Row> rows = {
        {"not tested", false, shell::ConnectionTestStatus::Connected, "COM4", false, uiText(195, en)},
        {"connection failed", true, shell::ConnectionTestStatus::ConnectionFailed, "COM4", false, uiText(196, en)},
        {"did not respond", true, shell::ConnectionTestStatus::DeviceResponseError, "COM4", false, uiText(198, en)},
        {"port unavailable", true, shell::ConnectionTestStatus::PortUnavailable, "COM4", false,
         uiText(196, en) + crlf + u"COM4 " + uiText(197, en)},
        {"port unavailable, no port", true, shell::ConnectionTestStatus::PortUnavailable, "", false,
         uiText(196, en) + crlf + uiText(121, en)},
        {"network failed", true, shell::ConnectionTestStatus::ConnectionFailed, "", true,
         ui::replaceFirstPercent1(uiText(601, en), u"10.0.0.5:4999")},
        {"network port unavailable", true, shell::ConnectionTestStatus::PortUnavailable, "", true,
         ui::replaceFirstPercent1(uiText(601, en), u"10.0.0.5:4999")},
        {"network answered, not a register", true, shell::ConnectionTestStatus::DeviceResponseError, "", true,
         ui::replaceFirstPercent1(uiText(602, en), u"10.0.0.5:4999")},
    };
    for (const Row& r : rows) {
        Window w(en);
        w.open();
        shell::DeviceEndpoint& e = w.s().checkedEndpoint;
        e.tested = r.tested;
        e.status = r.status;
        e.comPort = r.port;
        e.isTcp = r.tcp;
        // Address and port are set for the serial rows too, so those rows also show that isTcp
        // decides the wording and that leftover network values do not leak into it.
        e.tcpHost = "10.0.0.5";
        e.tcpPort = 4999;
        // The card text is worked out from the state at the time of the call, so the endpoint can
        // be changed without filling the pages again.
        EXPECT_EQ(deviceCardText(w.s()), r.expected) << r.state;
        // Repeats the row with a check under way: whatever the last result was, the card then
        // shows 227 alone.
        w.s().checkRunning = true;
        EXPECT_EQ(deviceCardText(w.s()), uiText(227, en)) << r.state;
    }
    // A successful serial check starts with 118.
    Window ok("ro");
    ok.open();
    ok.s().checkedEndpoint.tested = true;
    ok.s().checkedEndpoint.status = shell::ConnectionTestStatus::Connected;
    ok.s().checkedEndpoint.comPort = "COM3";
    ok.s().checkedEndpoint.baudRate = 115200;
    // rfind() with position 0 can match only at the start of the text, so a result of 0 means the
    // card begins with 118 and a line break. The next check asks for port and speed side by side
    // but leaves the rest of the card open.
    EXPECT_EQ(deviceCardText(ok.s()).rfind(uiText(118, "ro") + crlf, 0), 0u);
    EXPECT_NE(deviceCardText(ok.s()).find(u"COM3 \u00B7 115200"), std::u16string::npos);
}

TEST(SettingsWindowTextUsage, ComPortKindWords) {
    const std::vector<std::pair<ComPortKind, ui::UiTextId>> rows = {
        {ComPortKind::UsbSerial, 564}, {ComPortKind::BluetoothSerial, 563}, {ComPortKind::Other, 565}};
    for (const std::string& lang : kLanguages) {
        for (const auto& [kind, id] : rows) {
            // comPortKindText() returns UTF-8, unlike the catalog, so the expected text is
            // converted before the comparison.
            EXPECT_EQ(comPortKindText(kind, lang), narrow(uiText(id, lang))) << id << " " << lang;
        }
    }
}

// --- message boxes of the settings window -----------------------------------

TEST(SettingsWindowTextUsage, SaveRefusalsAndFolderProblems) {
    struct Row {
        std::vector<std::string> problems;
        std::u16string expected;
    };
    const std::string ro = "ro";
    // Known problems are translated and joined with a line break in the order given. A path after
    // "path is a file: " is moved into the {path} mark of 261. The last row has a trailing space:
    // it no longer equals the known sentence and comes back untranslated, space included.
    const std::vector<Row> rows = {
        {{"inputFolder must not be empty", "outputFolder must not be empty"},
         uiText(253, ro) + u"\n" + uiText(254, ro)},
        {{"logFolder path is a file: C:\\log"}, ui::formatNamedPlaceholders(uiText(261, ro), {{u"path", u"C:\\log"}})},
        {{"tcpHost must be an IPv4 address"}, uiText(263, ro)},
        {{"inputFolder must not be empty "}, u"inputFolder must not be empty "},
    };
    // The failure message prints the first problem, so a row needs at least one.
    for (const Row& r : rows) EXPECT_EQ(validationProblemsText(r.problems, ro), r.expected) << r.problems[0];
    EXPECT_EQ(narrow(validationProblemsText({"errorFolder must not be empty"}, "ru")), "Укажите папку ошибок.");

    // Save with a problem: one box titled "Settings" (122) with an OK button.
    Window w("en");
    // The folder is emptied before open(), so the window starts out with settings that cannot be
    // saved. The check searches the box text for 253 instead of comparing the whole of it, which
    // leaves room for further problems listed in the same box.
    w.source.inputFolder = "";
    w.open();
    w.model.markDirty();
    EXPECT_FALSE(w.model.save());
    ASSERT_FALSE(w.host.boxes.empty());
    EXPECT_EQ(w.host.boxes.back().title, uiText(122, "en"));
    EXPECT_NE(w.host.boxes.back().text.find(uiText(253, "en")), std::u16string::npos);
}

TEST(SettingsWindowTextUsage, ReportButtonsWithoutAWayToRequestThem) {
    for (const std::string& lang : kLanguages) {
        for (const auto& [control, title, body] : std::vector<std::tuple<std::int32_t, ui::UiTextId, ui::UiTextId>>{
                 {ctl::kXReport, 367, 547}, {ctl::kZReport, 368, 548}}) {
            Window w(lang);
            w.open();
            w.model.showPage(3);
            // Drops boxes shown while opening, so the one read below must come from the report
            // command. The fixture's options hold nothing but the status values, so there is no
            // callback through which a report could be requested.
            w.host.boxes.clear();
            w.model.onControlCommand(control);
            ASSERT_FALSE(w.host.boxes.empty()) << control;
            EXPECT_EQ(w.host.boxes.back().title, uiText(title, lang)) << control << " " << lang;
            EXPECT_EQ(w.host.boxes.back().text, uiText(body, lang)) << control << " " << lang;
        }
    }
}

// --- the text-field menu -----------------------------------------------------

TEST(SettingsWindowTextUsage, TextFieldMenu) {
    struct Row {
        const char* state;
        bool selection, readOnly;
        // Holds four entries for a menu of five items: the separator has none.
        std::vector<bool> enabled;  // Cut, Copy, Paste, Select all
    };
    const std::vector<Row> rows = {
        {"no selection", false, false, {false, false, true, true}},
        {"selection", true, false, {true, true, true, true}},
        {"read-only with selection", true, true, {false, true, false, true}},
    };
    for (const std::string& lang : kLanguages) {
        for (const Row& r : rows) {
            Window w(lang);
            w.source.inputFolder = "C:\\jobs";
            w.open();
            w.model.showPage(1);
            TextInputState& field = w.s().textFields[ctl::kInputFolderField];
            field.readOnly = r.readOnly;
            if (r.selection) {
                // Anchor at the start and caret at the end select the whole text. This needs a
                // non-empty field, which is why the folder is set before opening; with an empty
                // text both ends would be 0 and nothing would be selected.
                field.anchor = 0;
                field.caret = field.text.size();
            }
            // The menu is built for the focused field, so the focus has to be set before
            // showTextInputMenu() is called.
            w.s().focusedControl = ctl::kInputFolderField;
            showTextInputMenu(w.model, std::nullopt);
            const auto& shown = w.host.menu;
            ASSERT_EQ(shown.size(), 5u) << r.state;
            const std::vector<std::pair<std::int32_t, ui::UiTextId>> items = {
                {9101, 703}, {9102, 704}, {9103, 705}, {0, 0}, {9104, 706}};
            // Counts commands without the separator and so falls behind k after it: "Select all"
            // is item 4 of the menu but reads enabled[3].
            std::size_t command = 0;
            for (std::size_t k = 0; k < items.size(); ++k) {
                EXPECT_EQ(shown[k].command, items[k].first) << r.state;
                if (items[k].first == 0) continue;  // the separator
                EXPECT_EQ(shown[k].label, uiText(items[k].second, lang)) << r.state << " " << lang;
                EXPECT_EQ(shown[k].enabled, r.enabled[command]) << r.state << " item " << k;
                ++command;
            }
        }
    }
}

// --- the service console -----------------------------------------------------

// A console that has a connection, processing stopped and a readable VAT group.
void connectConsole(app::ServiceConsoleModel& m) {
    // Meets the conditions that do not concern a receipt, so that a row can then break just the
    // one it is about. The receipt status stays unread until setReceipt() is called, and rows rely
    // on that for their "state unknown" cases.
    m.connected = true;
    m.processingStopped = true;
    app::VatGroupChoice a;
    a.letter = "A";
    a.percent = 20;
    a.rateKnown = true;
    // setVatGroups() replaces the whole list. A row can therefore take the group away again with
    // an empty list.
    m.setVatGroups({a});
}

void setReceipt(app::ServiceConsoleModel& m, bool open, const char* amount = "15.50", const char* paid = "0.00") {
    m.receiptStatusKnown = true;
    m.receiptStatus.receiptOpen = open;
    // Serves as the number of items on the receipt: the value 2 shows up as two items in the
    // receipt line, and a row that needs an open receipt without items sets it back to 0 after
    // this call.
    m.receiptStatus.answerField6 = open ? 2 : 0;
    m.receiptStatus.amount = amount;
    m.receiptStatus.paid = paid;
}

TEST(SettingsWindowTextUsage, ServiceConsoleReceiptStateLineAndStatusValue) {
    struct Row {
        const char* state;
        // Setup and expected line are functions because the setup runs on a new model for each
        // language, and the line depends on the language through its plural form and decimal
        // separator.
        std::function<void(app::ServiceConsoleModel&)> setup;
        std::function<std::u16string(const std::string&)> line;
        ui::UiTextId status;  // 0: no value
    };
    // A due Z report changes the closed line from 407 to 644 and adds 645, but leaves the status
    // value at 445. A receipt voided from the console keeps the ordinary closed line and differs
    // in the status value alone, 446. With the state not read, the line is 408 and the status
    // value is empty.
    const std::vector<Row> rows = {
        {"state not read", [](app::ServiceConsoleModel&) {}, [](const std::string& l) { return uiText(408, l); }, 0},
        {"closed, ready", [](app::ServiceConsoleModel& m) { setReceipt(m, false); },
         [](const std::string& l) { return uiText(407, l); }, 445},
        {"closed, Z report due",
         [](app::ServiceConsoleModel& m) {
             setReceipt(m, false);
             m.zReportRequired = true;
         },
         [](const std::string& l) { return uiText(644, l) + u" \u00B7 " + uiText(645, l); }, 445},
        {"open",
         [](app::ServiceConsoleModel& m) {
             setReceipt(m, true);
             m.receiptStatus.unpaidRemainder = "15.50";
         },
         [](const std::string& l) {
             // Amounts are held with a point, "15.50", and shown with a comma except in English.
             // The expected line is built from the inside out: count and paid amount are formatted
             // first, then put into 409, and the remainder follows after a middle dot.
             const std::u16string amount = l == "en" ? u"15.50" : u"15,50";
             const std::u16string zero = l == "en" ? u"0.00" : u"0,00";
             return ui::formatNamedPlaceholders(
                        uiText(409, l),
                        {{u"items", ui::formatNamedPlaceholders(std::u16string(ui::countForm(uiText(410, l), 2, l)),
                                                                {{u"n", u"2"}})},
                         {u"amount", amount},
                         {u"currency", uiText(412, l)},
                         {u"paid", ui::formatNamedPlaceholders(uiText(411, l), {{u"paid", zero}})}}) +
                    u" \u00B7 " + ui::formatNamedPlaceholders(uiText(646, l), {{u"remainder", amount}});
         },
         444},
        {"voided by the console",
         [](app::ServiceConsoleModel& m) {
             setReceipt(m, false);
             m.composition.receiptCancelled = true;
         },
         [](const std::string& l) { return uiText(407, l); }, 446},
    };
    for (const std::string& lang : kLanguages) {
        for (const Row& r : rows) {
            app::ServiceConsoleModel m;
            connectConsole(m);
            r.setup(m);
            const app::ServiceConsoleView v = app::buildServiceConsoleView(m, lang);
            EXPECT_EQ(v.receiptStatusText, r.line(lang)) << r.state << " " << lang;
            const std::u16string status = r.status == 0 ? std::u16string() : uiText(r.status, lang);
            EXPECT_EQ(v.receiptPanel.statusText, status) << r.state << " " << lang;
            EXPECT_EQ(v.receiptPanel.statusLabel, uiText(443, lang));
            // The shift text has to be there in every row; its exact wording, 429, is compared
            // just where the receipt status has not been read.
            EXPECT_EQ(v.shiftText.empty(), false);
            if (!m.receiptStatusKnown) {
                EXPECT_EQ(v.shiftText, uiText(429, lang)) << r.state;
            }
        }
    }
    app::ServiceConsoleModel open;
    connectConsole(open);
    setReceipt(open, true);
    open.receiptStatus.unpaidRemainder = "15.50";
    // The finished sentence as a literal, which shows how the separate texts fit together: 2
    // items, 15.50 in total, 0.00 paid and 15.50 left, with commas for points.
    EXPECT_EQ(narrow(app::buildServiceConsoleView(open, "ro").receiptStatusText),
              "Bon deschis · 2 poziții · 15,50 lei · achitat 0,00 · rest 15,50");
    EXPECT_EQ(narrow(app::buildServiceConsoleView(open, "ru").receiptStatusText),
              "Чек открыт · Позиций: 2 · 15,50 лей · оплачено 0,00 · остаток 15,50");
}

TEST(SettingsWindowTextUsage, ServiceConsoleReasonsForUnavailableActions) {
    using Op = app::ConsoleOperation;
    struct Row {
        const char* state;
        Op operation;
        std::function<void(app::ServiceConsoleModel&)> setup;
        ui::UiTextId reason;  // 0: available
    };
    // Breaks three conditions at once: no connection, processing running and a sale awaited.
    // Getting 389 shows that the connection is looked at first. The next lambda restores the
    // connection and leaves the other two broken, which shows that running processing, 453, comes
    // before the awaited sale.
    auto notConnected = [](app::ServiceConsoleModel& m) {
        m.connected = false;
        m.processingStopped = false;
        m.saleInProgress = true;
    };
    auto processing = [](app::ServiceConsoleModel& m) {
        m.processingStopped = false;
        m.saleInProgress = true;
    };
    auto openReceipt = [](app::ServiceConsoleModel& m) { setReceipt(m, true); };
    auto closedReceipt = [](app::ServiceConsoleModel& m) { setReceipt(m, false); };
    // Where several reasons apply, the row names the one that must win. For selling, the VAT group
    // comes before the name: the rows for 393 and 392 have no item name either, yet do not give
    // 384. An open receipt whose paid sum equals its amount, 10.00 of 10.00, cannot be paid and
    // closed again and gives 610.
    const std::vector<Row> rows = {
        {"no connection comes first", Op::PayAndClose, notConnected, 389},
        {"no connection, sell", Op::SellItem, notConnected, 389},
        {"processing runs", Op::OpenReceipt, processing, 453},
        {"processing runs, pay and close", Op::PayAndClose, processing, 453},
        {"open while a sale is awaited", Op::OpenReceipt,
         [](app::ServiceConsoleModel& m) {
             // The receipt is open as well, which alone would give 608. The expected 394 shows
             // that the awaited sale is checked before the receipt's state.
             setReceipt(m, true);
             m.saleInProgress = true;
         },
         394},
        {"open while open", Op::OpenReceipt, openReceipt, 608},
        {"open", Op::OpenReceipt, closedReceipt, 0},
        {"sell without VAT groups", Op::SellItem, [](app::ServiceConsoleModel& m) { m.setVatGroups({}); }, 393},
        {"sell without a valid group", Op::SellItem, [](app::ServiceConsoleModel& m) { m.selectedVatIndex = 3; }, 392},
        {"sell without a name", Op::SellItem, [](app::ServiceConsoleModel&) {}, 384},
        {"sell with a bad adjustment", Op::SellItem,
         [](app::ServiceConsoleModel& m) {
             // Name, price and quantity are filled in so that the check gets as far as the
             // adjustment. There a discount is chosen but its value is empty, which gives 639.
             m.itemName = "Tea";
             m.itemPrice = "1.00";
             m.itemQuantity = "1";
             m.itemAdjustmentKind = app::ItemAdjustmentKind::Discount;
             m.itemAdjustmentText = "";
         },
         639},
        {"print text, receipt unknown", Op::PrintText, [](app::ServiceConsoleModel&) {}, 451},
        {"print text, empty", Op::PrintText, openReceipt, 385},
        {"apply, no items", Op::ApplyReceiptCorrection,
         [](app::ServiceConsoleModel& m) {
             // setReceipt() puts two items on the open receipt, so the count has to be cleared
             // after the call and not before it.
             setReceipt(m, true);
             m.receiptStatus.answerField6 = 0;
         },
         386},
        {"cash payment, state unknown", Op::PayCash, [](app::ServiceConsoleModel&) {}, 451},
        {"card payment, no amount", Op::PayCard, openReceipt, 609},
        {"close, state unknown", Op::CloseReceipt, [](app::ServiceConsoleModel&) {}, 451},
        {"close, receipt closed", Op::CloseReceipt, closedReceipt, 452},
        {"void, receipt closed", Op::VoidReceipt, closedReceipt, 452},
        {"void, receipt open", Op::VoidReceipt, openReceipt, 0},
        {"cash in while open", Op::CashIn, openReceipt, 388},
        {"cash out, no amount", Op::CashOut, closedReceipt, 391},
        {"pay and close with a paid open receipt", Op::PayAndClose,
         [](app::ServiceConsoleModel& m) { setReceipt(m, true, "10.00", "10.00"); }, 610},
    };
    for (const Row& r : rows) {
        app::ServiceConsoleModel m;
        connectConsole(m);
        r.setup(m);
        const app::ConsoleInputCheck check = m.checkOperationInput(r.operation);
        if (r.reason == 0) {
            EXPECT_TRUE(check.ok) << r.state;
        } else {
            EXPECT_FALSE(check.ok) << r.state;
            // A refusal without a text id turns into -1, which matches no row, so a refusal that
            // gives no reason fails the test too.
            EXPECT_EQ(check.problemTextId.value_or(-1), r.reason) << r.state;
        }
    }
    // The view shows the no-connection reason once, under the sale.
    app::ServiceConsoleModel offline;
    connectConsole(offline);
    offline.connected = false;
    for (const std::string& lang : kLanguages) {
        const app::ServiceConsoleView v = app::buildServiceConsoleView(offline, lang);
        EXPECT_EQ(v.sellHint, uiText(389, lang)) << lang;
        EXPECT_TRUE(v.paymentHint.empty()) << lang;
        EXPECT_TRUE(v.closeHint.empty()) << lang;
    }
    EXPECT_EQ(narrow(uiText(453, "ro")), "Oprește procesarea");
}

TEST(SettingsWindowTextUsage, ServiceConsoleListsAndAdjustmentTexts) {
    for (const std::string& lang : kLanguages) {
        app::ServiceConsoleModel m;
        connectConsole(m);
        const app::ServiceConsoleView v = app::buildServiceConsoleView(m, lang);
        // The list for an item has one more entry in front, 680, than the list for the whole
        // receipt. The same kind therefore has different indexes: 631 is entry 1 in the first list
        // and entry 0 in the second. An index must not be carried from one to the other.
        EXPECT_EQ(v.itemAdjustmentKinds,
                  (std::vector<std::u16string>{uiText(680, lang), uiText(631, lang), uiText(632, lang)}));
        EXPECT_EQ(v.receiptCorrectionKinds, (std::vector<std::u16string>{uiText(631, lang), uiText(632, lang)}));
        EXPECT_EQ(v.correctionValueTypes, (std::vector<std::u16string>{uiText(633, lang), uiText(634, lang)}));
        EXPECT_EQ(v.adjustmentValueTypes, v.correctionValueTypes);
        EXPECT_EQ(v.sellRow.label, uiText(430, lang));
        EXPECT_EQ(v.openReceiptRow.label, uiText(604, lang));
        EXPECT_EQ(v.closeReceiptRow.label, uiText(605, lang));
        EXPECT_EQ(v.payCashRow.label, uiText(606, lang));
        EXPECT_EQ(v.payCardRow.label, uiText(607, lang));
        EXPECT_EQ(v.voidReceiptRow.label, uiText(433, lang));
        EXPECT_EQ(v.cashInRow.label, uiText(671, lang));
        EXPECT_EQ(v.cashOutRow.label, uiText(672, lang));
        EXPECT_EQ(v.printTextRow.label, uiText(629, lang));
        EXPECT_EQ(v.applyCorrectionRow.label, uiText(637, lang));
    }
    // 683 + 4 x receipt level + 2 x amount + 1 x surcharge; amounts take a
    // decimal comma except in English, percents stay as typed.
    for (std::int32_t level = 0; level < 2; ++level) {
        for (std::int32_t amount = 0; amount < 2; ++amount) {
            for (std::int32_t surcharge = 0; surcharge < 2; ++surcharge) {
                // For example, a surcharge in percent on the whole receipt has level 1, amount 0
                // and surcharge 1: 683 + 4 + 0 + 1 = 688. The eight texts have to keep these
                // consecutive ids.
                const ui::UiTextId id = 683 + 4 * level + 2 * amount + surcharge;
                for (const std::string& lang : kLanguages) {
                    const std::u16string value = amount && lang != "en" ? u"12,50" : u"12.50";
                    // The third argument asks for percent, the opposite of the loop's amount flag,
                    // and the surcharge comes before it. All three are bool, so a wrong order
                    // would compile and show up as a wrong text.
                    EXPECT_EQ(app::adjustmentLabelText(level == 1, surcharge == 1, amount == 0, "12.50", lang),
                              ui::formatNamedPlaceholders(uiText(id, lang), {{u"value", value}}))
                        << id << " " << lang;
                }
            }
        }
    }
}

TEST(SettingsWindowTextUsage, ServiceConsoleMessagesAfterTests) {
    using K = app::TestingOperationKind;
    struct Row {
        K kind;
        bool ok;
        const char* message;
        std::function<std::u16string(const std::string&)> expected;
    };
    auto named = [](ui::UiTextId id, const char16_t* mark, std::u16string tail = {}) {
        // Captures by value, because the returned function is stored in the table and called long
        // after named() has returned and its parameters are gone.
        return [=](const std::string& l) { return std::u16string(mark) + uiText(id, l) + tail; };
    };
    // Most results show a mark and the operation's name: a tick for success, a warning sign for
    // failure. A code found in the message is added behind a middle dot, as -111018 for the
    // refused close. Successful cash in and cash out differ: they use the sentences 455 and 456
    // with the amount, while their failures follow the general form.
    const std::vector<Row> rows = {
        {K::OpenReceipt, true, "", named(604, u"\u2713 ")},
        {K::PayCash, true, "", named(606, u"\u2713 ")},
        {K::PayCard, false, "", named(607, u"\u26A0 ")},
        {K::CloseReceipt, false, "close refused with code -111018", named(605, u"\u26A0 ", u" \u00B7 -111018")},
        {K::CancelReceipt, true, "", named(433, u"\u2713 ")},
        {K::PrintText, false, "", named(629, u"\u26A0 ")},
        {K::SubtotalCorrection, true, "", named(630, u"\u2713 ")},
        {K::CashIn, false, "", named(671, u"\u26A0 ")},
        {K::CashOut, false, "", named(672, u"\u26A0 ")},
        {K::CashIn, true, "",
         [](const std::string& l) {
             return ui::formatNamedPlaceholders(uiText(455, l), {{u"amount", l == "en" ? u"12.50" : u"12,50"}});
         }},
        {K::CashOut, true, "",
         [](const std::string& l) {
             return ui::formatNamedPlaceholders(uiText(456, l), {{u"amount", l == "en" ? u"12.50" : u"12,50"}});
         }},
    };
    for (const std::string& lang : kLanguages) {
        for (const Row& r : rows) {
            app::ServiceConsoleModel m;
            connectConsole(m);
            app::TestingDirectResult result;
            result.kind = r.kind;
            result.status = r.ok ? app::TestingDirectStatus::Ok : app::TestingDirectStatus::Failed;
            result.message = r.message;
            // Set for every row, so the rows without an amount in their expected text also show
            // that it is left out there.
            result.cashAmount = "12.50";
            app::applyTestingDirectOutcome(m, result, lang);
            ASSERT_FALSE(m.messages.empty());
            EXPECT_EQ(m.messages.back().text, r.expected(lang))
                << static_cast<int>(result.kind) << " " << r.ok << " " << lang;
        }
    }
    app::ServiceConsoleModel m;
    connectConsole(m);
    app::TestingDirectResult cashIn;
    cashIn.kind = K::CashIn;
    cashIn.status = app::TestingDirectStatus::Ok;
    cashIn.cashAmount = "12.50";
    app::applyTestingDirectOutcome(m, cashIn, "ro");
    EXPECT_EQ(narrow(m.messages.back().text), "Depunere 12,50 — efectuată");

    // The testing sale: 430 heads a success, 400 and 399 stand for the rest.
    for (const auto& [status, id] :
         std::vector<std::pair<app::TestingSellStatus, ui::UiTextId>>{{app::TestingSellStatus::Unknown, 400},
                                                                      {app::TestingSellStatus::Failed, 399},
                                                                      {app::TestingSellStatus::Refused, 399}}) {
        // A new model for each status, so the last message belongs to this sale. An unknown
        // outcome has a wording of its own, 400, while a failed and a refused sale share 399 in
        // this log; the result texts of the Testing page do tell those two apart.
        app::ServiceConsoleModel sale;
        connectConsole(sale);
        app::TestingSellResult result;
        result.status = status;
        app::applyTestingSellOutcome(sale, result, "en");
        ASSERT_FALSE(sale.messages.empty());
        EXPECT_EQ(sale.messages.back().text, uiText(id, "en")) << id;
    }
}

TEST(SettingsWindowTextUsage, ServiceConsoleExchangeLog) {
    for (const std::string& lang : kLanguages) {
        app::ServiceConsoleModel m;
        connectConsole(m);
        // Adds a request and two answers, which the view lists in the order they were added. In
        // the request the tabs between the fields are made visible as arrows.
        m.addExchangeRequestEntry(48, "1\t0000\t1");
        // An answer with an error code and no status bytes: the row shows the code with a true
        // minus sign, not a hyphen, followed by the explanation 597.
        m.addExchangeLogEntry(48, -110204, {}, lang);
        // An answer with code 0 shows 461 and then the status bytes as two-digit capital hex, so
        // 0x80 and 0x0A become "80 0A".
        m.addExchangeLogEntry(76, 0, {0x80, 0x0A}, lang);
        const app::ServiceConsoleView v = app::buildServiceConsoleView(m, lang);
        ASSERT_EQ(v.activityRows.size(), 3u);
        EXPECT_EQ(v.activityRows[0].text, u"\u2192 48  1\u21E50000\u21E51");
        EXPECT_EQ(v.activityRows[1].text,
                  u"\u2190 \u2212"
                  u"110204  " +
                      uiText(597, lang))
            << lang;
        EXPECT_EQ(v.activityRows[2].text,
                  u"\u2190 0   " + uiText(461, lang) + u" \u00B7 " + uiText(462, lang) + u" 80 0A")
            << lang;
        EXPECT_EQ(v.exchangeLogLabel, uiText(460, lang));
    }
}

// --- register tests, the testing sale and the engineering test -------------

TEST(SettingsWindowTextUsage, RegisterTestDescriptionsAndInputProblems) {
    using K = app::TestingOperationKind;
    // The third value is the text for bad input. A 0 there means that the row makes no claim about
    // it, not that the function has to return 0.
    const std::vector<std::tuple<K, ui::UiTextId, ui::UiTextId>> rows = {
        {K::OpenReceipt, 612, 0},          {K::PayCash, 613, 609},     {K::PayCard, 614, 609},
        {K::CloseReceipt, 615, 0},         {K::CancelReceipt, 616, 0}, {K::PrintText, 640, 385},
        {K::SubtotalCorrection, 641, 639}, {K::CashIn, 642, 391},      {K::CashOut, 643, 391},
    };
    for (const auto& [kind, description, problem] : rows) {
        EXPECT_EQ(registerTestDescriptionId(kind), description) << static_cast<int>(kind);
        if (problem != 0) {
            EXPECT_EQ(registerTestInputProblemId(kind), problem) << static_cast<int>(kind);
        }
    }
}

TEST(SettingsWindowTextUsage, RegisterTestResults) {
    using K = app::TestingOperationKind;
    using S = app::TestingDirectStatus;
    struct Row {
        K kind;
        S status;
        const char* message;
        ui::UiTextId caption, headline;
        ui::UiTextId detail;  // 0: the headline again
    };
    // A success has the caption 611, with 622 for opening, 623 for closing or cancelling and 617
    // for the cash rows. A failure uses its own text as both caption and headline, and its body is
    // 700 except for the close, which has 699. A refusal is explained from its message, compared
    // with case: "fiscal receipt is not open" gives 387, but with a capital F it falls back to
    // 620.
    const std::vector<Row> rows = {
        {K::OpenReceipt, S::Ok, "", 611, 622, 0},
        {K::CloseReceipt, S::Ok, "", 611, 623, 0},
        {K::CancelReceipt, S::Ok, "", 611, 623, 0},
        {K::PayCash, S::Ok, "", 611, 617, 0},
        {K::CashOut, S::Ok, "", 611, 617, 0},
        {K::OpenReceipt, S::Failed, "", 618, 618, 700},
        {K::PayCard, S::Failed, "", 695, 695, 700},
        {K::CloseReceipt, S::Failed, "", 693, 693, 699},
        {K::CancelReceipt, S::Failed, "", 694, 694, 700},
        {K::PrintText, S::Failed, "", 696, 696, 700},
        {K::SubtotalCorrection, S::Failed, "", 697, 697, 700},
        {K::CashIn, S::Failed, "", 698, 698, 700},
        {K::PayCash, S::Unknown, "", 611, 619, 0},
        {K::OpenReceipt, S::Refused, "fiscal receipt is already open", 611, 608, 0},
        {K::PayCash, S::Refused, "fiscal receipt is not open", 611, 387, 0},
        {K::PayCash, S::Refused, "Fiscal receipt is not open", 611, 620, 0},
        {K::PayCash, S::DeviceAutoClosedAfter53, "", 611, 621, 0},
    };
    for (const std::string& lang : kLanguages) {
        for (const Row& r : rows) {
            app::TestingDirectResult result;
            result.kind = r.kind;
            result.status = r.status;
            result.message = r.message;
            const ui::SettingsCheckMessage m = app::testingDirectResultTexts(result, lang);
            const std::string what =
                std::to_string(static_cast<int>(result.kind)) + "/" + std::to_string(static_cast<int>(r.status));
            EXPECT_EQ(m.caption, uiText(r.caption, lang)) << what << " " << lang;
            EXPECT_EQ(m.headline, uiText(r.headline, lang)) << what << " " << lang;
            // With detail 0 the body has to repeat the headline; it is not expected to be empty.
            EXPECT_EQ(m.body, uiText(r.detail == 0 ? r.headline : r.detail, lang)) << what << " " << lang;
        }
    }
    // A rejected close with a code and an unpaid remainder.
    app::TestingDirectResult rejected;
    rejected.kind = K::CloseReceipt;
    rejected.status = S::Failed;
    // The code at the end of this message has to reach the user: the body is 699 with a second
    // line that carries -111018.
    rejected.message = "close refused with code -111018";
    EXPECT_EQ(narrow(app::testingDirectResultTexts(rejected, "ro").body),
              narrow(uiText(699, "ro")) + "\nCod DATECS: -111018");
}

TEST(SettingsWindowTextUsage, TestingSaleAndEngineeringTestResults) {
    using S = app::TestingSellStatus;
    struct SaleRow {
        S status;
        const char* message;
        ui::UiTextId caption, headline;
    };
    // A failed sale is the one case with its own caption, 399; the others keep 395. Refusals are
    // told apart by their message: "no VAT group" and "bad vat" both lead to 392, and a message
    // that is not recognised gives the general 403.
    const std::vector<SaleRow> sales = {
        {S::Ok, "", 395, 398},
        {S::Failed, "", 399, 399},
        {S::Unknown, "", 395, 400},
        {S::Refused, "non-fiscal document is open", 395, 402},
        {S::Refused, "no VAT group", 395, 392},
        {S::Refused, "bad vat", 395, 392},
        {S::Refused, "something else", 395, 403},
    };
    for (const std::string& lang : kLanguages) {
        for (const SaleRow& r : sales) {
            app::TestingSellResult result;
            result.status = r.status;
            result.message = r.message;
            const ui::SettingsCheckMessage m = app::testingSellResultTexts(result, lang);
            EXPECT_EQ(m.caption, uiText(r.caption, lang)) << r.message << " " << lang;
            EXPECT_EQ(m.headline, uiText(r.headline, lang)) << r.message << " " << lang;
        }
    }
    app::TestingSellResult failed;
    failed.status = S::Failed;
    // The flag adds a line to the body: 700 stays in front and the remark 401 follows after a line
    // break.
    failed.receiptMayBeOpen = true;
    EXPECT_EQ(app::testingSellResultTexts(failed, "en").body, uiText(700, "en") + u"\n" + uiText(401, "en"));

    using E = app::EngineeringOpenReceiptStatus;
    using V = app::EngineeringReceiptVariant;
    struct EngineeringRow {
        E status;
        app::EngineeringReceiptVariant variant;
        const char* message;
        ui::UiTextId text;
    };
    // The variant matters when the receipt was left open: 358 for unpaid, 359 for paid in cash.
    // Failed and unknown outcomes share 360. A refusal gives 361 when its message says that a
    // receipt is already open, and otherwise 360 as well.
    const std::vector<EngineeringRow> tests = {
        {E::LeftOpen, V::Unpaid, "", 358},
        {E::LeftOpen, V::PaidCash, "", 359},
        {E::Failed, V::PaidCash, "", 360},
        {E::Unknown, V::Unpaid, "", 360},
        {E::Refused, V::Unpaid, "fiscal receipt is already open", 361},
        {E::Refused, V::Unpaid, "fiscal receipt is not open", 360},
        {E::DeviceAutoClosedAfter53, V::PaidCash, "", 362},
    };
    for (const std::string& lang : kLanguages) {
        for (const EngineeringRow& r : tests) {
            app::EngineeringOpenReceiptResult result;
            result.status = r.status;
            result.variant = r.variant;
            result.message = r.message;
            const ui::SettingsCheckMessage m = app::engineeringResultTexts(result, lang);
            EXPECT_EQ(m.caption, uiText(354, lang)) << r.text << " " << lang;
            EXPECT_EQ(m.headline, uiText(r.text, lang)) << r.text << " " << lang;
        }
    }
    // The engineering confirmation: the two variants, unpaid first, then No.
    const ui::MessageBoxSpec confirm = app::engineeringTestConfirmation("en");
    EXPECT_EQ(confirm.title, uiText(354, "en"));
    EXPECT_EQ(confirm.text, uiText(355, "en"));
    // The number of buttons is checked first and stops the test if it is wrong, because the lines
    // below index into the list.
    ASSERT_EQ(confirm.buttons.size(), 3u);
    EXPECT_EQ(confirm.buttons[0].label, uiText(356, "en"));
    EXPECT_EQ(confirm.buttons[1].label, uiText(357, "en"));
    EXPECT_EQ(confirm.buttons[2].label, uiText(545, "en"));
}

TEST(SettingsWindowTextUsage, CheckResultPanelBeforeAnyCheck) {
    for (const std::string& lang : kLanguages) {
        Window w(lang);
        w.open();
        // Nothing has been checked in a window that was just opened, so the result panel has to
        // show its placeholder 372, while the captions of the buttons are drawn already.
        const test::RecordingCanvas canvas = w.paint(3);
        EXPECT_NE(canvas.findText(uiText(372, lang)), nullptr) << lang;
        for (const ui::UiTextId id : {624, 367, 368}) EXPECT_NE(canvas.findText(uiText(id, lang)), nullptr) << id;
    }
}

// --- the advertising-lines editor -------------------------------------------

TEST(SettingsWindowTextUsage, AdvertisingEditorTexts) {
    struct Row {
        std::int32_t printColumns, lineCount;
        std::u16string width, count;
        bool maximum;
    };
    // Widths from 20 to 80 are used as given, both ends included; 19, 81 and 0 lie outside and are
    // replaced by 42. The counter is the number of lines out of 10, so 80 columns with 10 lines
    // read "80" and "10 / 10".
    const std::vector<Row> rows = {
        {19, 1, u"42", u"1 / 10", false}, {20, 9, u"20", u"9 / 10", false}, {80, 10, u"80", u"10 / 10", true},
        {81, 3, u"42", u"3 / 10", false}, {0, 1, u"42", u"1 / 10", false},
    };
    // The position in this list is the index into buttonLabels. The ids are not consecutive, so
    // they cannot be derived from the index, and a button that is added or moved needs its id at
    // the same place here.
    const std::vector<ui::UiTextId> tooltips = {525, 526, 717, 528, 522, 523, 524, 718, 719, 720};
    for (const std::string& lang : kLanguages) {
        for (const Row& r : rows) {
            core::AppConfig config;
            config.printColumns = r.printColumns;
            config.advertisingLineCount = r.lineCount;
            const AdvertisingEditorContent c = buildAdvertisingEditorContent(config, false, lang, 0, 0);
            EXPECT_EQ(c.title, uiText(529, lang));
            // Builds the hint in two steps, because the word after the number depends on the
            // number. For a width of 42, the matching form of 746 is chosen first and receives
            // "42"; that phrase then goes into 712. The width holds digits alone, so copying it
            // character by character into a narrow string for stoul() loses nothing.
            const std::u16string characters = ui::replaceFirstPercent1(
                std::u16string(
                    ui::countForm(uiText(746, lang), std::stoul(std::string(r.width.begin(), r.width.end())), lang)),
                r.width);
            EXPECT_EQ(c.hint, ui::replaceFirstPercent1(uiText(712, lang), characters)) << r.printColumns << " " << lang;
            EXPECT_EQ(c.lineCountText, ui::replaceFirstPercent1(uiText(714, lang), r.count)) << r.lineCount;
            EXPECT_EQ(c.maximumText, uiText(715, lang));
            EXPECT_EQ(c.backLabel, uiText(713, lang));
            EXPECT_EQ(c.addLabel, uiText(517, lang));
            EXPECT_EQ(c.lineHint, uiText(716, lang));
            EXPECT_EQ(c.previewTitle, uiText(721, lang));
            EXPECT_EQ(c.emptyPreviewText, uiText(724, lang));
            for (std::size_t k = 0; k < tooltips.size(); ++k) {
                EXPECT_EQ(c.buttonLabels[k], uiText(tooltips[k], lang)) << "button " << k << " " << lang;
            }
        }
    }
    core::AppConfig config;
    // Both 32 and 48 lie within the accepted widths and are shown unchanged. They are chosen for
    // their endings: Russian needs one form of the word after 32 and another after 48, and
    // Romanian puts "de" between 32 and the noun.
    config.printColumns = 32;
    // The count's words follow the number.
    EXPECT_EQ(narrow(buildAdvertisingEditorContent(config, false, "ru", 0, 0).hint)
                  .rfind("До 10 строк. Печатаются только первые 32 символа каждой", 0),
              0u);
    EXPECT_NE(narrow(buildAdvertisingEditorContent(config, false, "ro", 0, 0).hint).find("primele 32 de caractere ale"),
              std::string::npos);
    config.printColumns = 48;
    EXPECT_NE(narrow(buildAdvertisingEditorContent(config, false, "ru", 0, 0).hint).find("первые 48 символов каждой"),
              std::string::npos);
}

TEST(SettingsWindowTextUsage, PromoPreviewTexts) {
    struct Row {
        std::int32_t promoOrder, qrSize;
        ui::UiTextId order;
        std::u16string size;
    };
    // Order 1 gives 710; 0 and the values outside the range, 2 and -1, give 709. The size is held
    // between 3 and 10: 1 becomes 3, 12 becomes 10, and 3 and 5 stay as they are.
    const std::vector<Row> rows = {{0, 1, 709, u"3"}, {1, 12, 710, u"10"}, {2, 5, 709, u"5"}, {-1, 3, 709, u"3"}};
    for (const std::string& lang : kLanguages) {
        for (const Row& r : rows) {
            PromoPreviewRequest request;
            request.promoOrder = r.promoOrder;
            request.qrSize = r.qrSize;
            request.qrPrints = true;
            const PromoPreviewModel preview = buildPromoPreview(request, lang);
            EXPECT_EQ(preview.orderText, ui::replaceFirstPercent1(uiText(722, lang), uiText(r.order, lang)))
                << r.promoOrder << " " << lang;
            EXPECT_EQ(qrPlaceholderText(r.qrSize, lang), ui::replaceFirstPercent1(uiText(723, lang), r.size))
                << r.qrSize << " " << lang;
        }
        // The width follows the same limits as in the editor: 19 and 81 become 42. The suffix
        // depends on the flag alone, so 19 columns marked as coming from the device still end in
        // 531, although the number shown is the replacement.
        for (const auto& [columns, fromDevice, width, suffix] :
             std::vector<std::tuple<std::int32_t, bool, std::u16string, ui::UiTextId>>{
                 {19, true, u"42", 531}, {20, false, u"20", 532}, {80, true, u"80", 531}, {81, false, u"42", 532}}) {
            EXPECT_EQ(characterLimitText(columns, fromDevice, lang),
                      ui::replaceFirstPercent1(uiText(530, lang), width) + u" (" + uiText(suffix, lang) + u")")
                << columns << " " << lang;
        }
    }
}

TEST(SettingsWindowTextUsage, WindowTitleAndCloseWhileATestIsAwaited) {
    for (const std::string& lang : kLanguages) {
        Window w(lang);
        w.open();
        EXPECT_EQ(w.host.title, uiText(122, lang)) << lang;
        w.s().pendingSaleKey = "sale-1";
        // The refusal has to be visible in two ways: the call returns false, and a box under the
        // window's own title gives the reason.
        EXPECT_FALSE(w.model.requestClose());
        ASSERT_FALSE(w.host.boxes.empty());
        EXPECT_EQ(w.host.boxes.back().title, uiText(122, lang));
        EXPECT_EQ(w.host.boxes.back().text, uiText(404, lang));
    }
    // Save while processing runs and the connection was changed.
    Window w("ro");
    w.open();
    w.model.onBusyChanged(true, false);
    // The choice is changed directly in the state after processing was armed. Save then has to
    // refuse with 200 instead of switching the connection under running processing.
    w.s().transportChoice = SettingsTransportChoice::Network;
    w.host.boxes.clear();
    EXPECT_FALSE(w.model.save());
    ASSERT_FALSE(w.host.boxes.empty());
    EXPECT_EQ(w.host.boxes.back().title, uiText(122, "ro"));
    EXPECT_EQ(w.host.boxes.back().text, uiText(200, "ro"));
}

}  // namespace
}  // namespace zlv::settingswin
