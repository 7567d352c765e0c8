// Which catalog text the tray application shows in which state: one table
// per place (main window, recovery card, tray, dialogs), each row a state of
// the shell model and the text id it must show, run through the model and
// the main window's paint on a recording canvas. A few rows also check the
// Romanian and Russian strings themselves.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/shell/about_box.h"
#include "core/shell/bridge_events.h"
#include "core/shell/device_polls.h"
#include "core/shell/folder_links.h"
#include "core/shell/main_window_paint.h"
#include "core/shell/main_window_texts.h"
#include "core/shell/operator_actions.h"
#include "core/shell/shell_model.h"
#include "core/shell/start_admission.h"
#include "core/shell/stop_notice.h"
#include "core/shell/tray_icon.h"
#include "core/shell/tray_menu.h"
#include "core/util/clock.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "device/datecs/operator_incidents.h"
#include "tests/core/shell/fake_effects.h"
#include "tests/core/shell/queued_outcome_events.h"
#include "tests/support/recording_canvas.h"
#include "tests/support/test_support.h"
#include "ui/text_catalog.h"
#include "ui/text_format.h"

namespace zlv::shell {
namespace {

using app::BridgeEvent;
using app::BridgeEventKind;
using core::CashOperation;
using core::RealJobFinalStatus;
using test::drawerOutcome;
using test::reportOutcome;
using ui::uiText;
using zlv::test::RecordingCanvas;

// Size of the canvas behind each painted window. The width matters to the expected texts: the
// second device line leaves a caption out when it does not fit.
constexpr float kW = 560, kH = 640;
// One fixed instant serves both sides: Shell sets the fake clock to it, and paintModel passes the
// same moment as nowSeconds. If the two differed, a job finished by an event just before the paint
// would no longer show the age text expected for it.
const std::chrono::system_clock::time_point kNowInstant = core::utcInstant(2026, 9, 30, 12, 0);
// The fake clock's time in whole seconds since 1970.
const std::int64_t kNow = std::chrono::duration_cast<std::chrono::seconds>(kNowInstant.time_since_epoch()).count();

// Expected Romanian and Russian words are written as narrow literals and failure messages are
// streamed as narrow text, so the UTF-16 strings of the window pass through here first.
std::string utf8(const std::u16string& s) { return core::wideToUtf8(s); }

// A shell model on fake effects whose clock stands at kNow.
struct Shell {
    // The order of the members matters. The model is constructed with fx, so fx has to be declared
    // before it, and members are destroyed in reverse, so the model goes first and the folder it
    // logs into goes last.
    zlv::test::TempDir dir;
    test::FakeEffects fx;
    test::FakeTrayShell tray;
    ShellModel model{fx, "en"};
    // The model is already built, in English, when this body runs, so the wanted language goes in
    // through setLanguage. The fake effects keep the address of the tray member, so a Shell has to
    // stay where it was built: a copy would point at the tray of the first one.
    explicit Shell(std::string language = "en") {
        fx.folder = dir.path();
        fx.tray = &tray;
        fx.fixedClock.set(kNowInstant);
        model.setLanguage(std::move(language));
        // The device polls a connected test starts write their exchange log here.
        model.settings.logFolder = core::pathToUtf8(dir.path() / "logs");
    }
};

// The recorded draw calls together with the layout the paint reported. Tests take a rectangle from
// out and ask the canvas what was written there, so they need no coordinates of their own and keep
// working when the layout moves.
struct Painted {
    RecordingCanvas canvas{kW, kH};
    MainWindowPaintOutput out;
    // The last text drawn whose centre lies in the rectangle.
    std::u16string textIn(const RectF& r) const {
        // Walking backwards makes text painted later, on top, win over text beneath it. A call
        // counts by the centre of its own rectangle and not by overlap, so a wide text that merely
        // reaches into r is not found.
        for (auto it = canvas.calls.rbegin(); it != canvas.calls.rend(); ++it) {
            if (it->kind == zlv::test::DrawCall::Kind::Text && r.contains(it->rect.centre().x, it->rect.centre().y)) {
                return it->text;
            }
        }
        // Nothing found gives an empty string, the same as a drawn empty text. Comparing with an
        // empty expected text therefore proves little, and the tests guard against it where a
        // catalog text could be empty.
        return {};
    }
    // Searches by the words alone, wherever they were drawn. It suits notices and card texts whose
    // rectangle is not asked for, but it cannot tell one drawing from several.
    bool drew(const std::u16string& text) const { return canvas.findText(text) != nullptr; }
};

// Paints a model once on a fresh canvas. The model is only read, so one test can paint the same
// model again after changing its language or state.
Painted paintModel(const ShellModel& model, const std::function<void(MainWindowPaintInput&)>& extra = {}) {
    MainWindowPaintInput in = paintInputFromModel(model);
    in.nowSeconds = kNow;
    // Runs after the input has been taken from the model and the time has been set, so a test can
    // override either, or switch on what it wants shown, such as the recovery card.
    if (extra) extra(in);
    Painted p;
    paintMainWindow(p.canvas, in, nullptr, p.out);
    return p;
}

// ---------------------------------------------------------------------------
// Main window: status caption, Start/Stop button, status dot text.

TEST(MainWindowTextUsage, StatusCaptionAndStartButtonFollowTheProcessingFlag) {
    struct Row {
        const char* state;
        bool armed, admission, connectionTest;
        ui::UiTextId caption, button;
    };
    // Caption and button are decided separately. A start admission or a connection test gives
    // caption 227 whether processing runs or not, while the button looks at armed alone: a test
    // during processing shows 227 above button 14, the same button as in the plain running row.
    const Row rows[] = {
        {"stopped", false, false, false, 3, 12},
        {"running", true, false, false, 2, 14},
        {"start admission while stopped", false, true, false, 227, 12},
        {"connection test while stopped", false, false, true, 227, 12},
        {"connection test while running", true, false, true, 227, 14},
    };
    for (const char* language : {"en", "ro", "ru"}) {
        for (const Row& r : rows) {
            // A new Shell for each row and language, so that no flag set by an earlier row can
            // reach the next one.
            Shell s(language);
            s.model.status.armed = r.armed;
            s.model.admissionInProgress = r.admission;
            s.model.connectionTestInProgress = r.connectionTest;
            const Painted p = paintModel(s.model);
            EXPECT_EQ(p.textIn(p.out.layout.statusTitle), uiText(r.caption, language)) << r.state << " " << language;
            EXPECT_EQ(p.textIn(p.out.layout.startButton), uiText(r.button, language)) << r.state << " " << language;
        }
    }
    // The words themselves in Romanian and Russian.
    Shell ro("ro"), ru("ru");
    // The table above takes both sides of its comparison from the catalog, so a wrong catalog word
    // would pass there. Here the words are spelt out. Only the Romanian shell is armed, so the
    // running words are checked in Romanian and the stopped ones in Russian.
    ro.model.status.armed = true;
    const Painted pro = paintModel(ro.model), pru = paintModel(ru.model);
    EXPECT_EQ(utf8(pro.textIn(pro.out.layout.statusTitle)), "În funcțiune");
    EXPECT_EQ(utf8(pro.textIn(pro.out.layout.startButton)), "Oprește");
    EXPECT_EQ(utf8(pru.textIn(pru.out.layout.statusTitle)), "Остановлено");
    EXPECT_EQ(utf8(pru.textIn(pru.out.layout.startButton)), "Запустить");
}

// ---------------------------------------------------------------------------
// Main window: the last-job line and the message recorded with the job,
// from the folder bridge's JobFinished event.

BridgeEvent finishedJob(RealJobFinalStatus status, std::optional<std::int32_t> deviceCode = {},
                        CashOperation cashOperation = CashOperation::None, std::string message = {}) {
    BridgeEvent e;
    e.kind = BridgeEventKind::JobFinished;
    // The name carries the ending of a file taken for processing. The activity line is expected to
    // show plain R001.txt, so the ending has to be dropped somewhere between this event and the
    // paint.
    e.fileName = "R001.txt.zlv.processing";
    e.finalStatus = status;
    e.cashOperation = cashOperation;
    e.message = std::move(message);
    // The code and its known flag are set together or not at all. Without a code the event keeps
    // its defaults, so a job that never got a device error is not mistaken for one with a real
    // code.
    if (deviceCode) {
        e.failedDeviceResultCode = *deviceCode;
        e.failedDeviceResultCodeKnown = true;
    }
    return e;
}

TEST(MainWindowTextUsage, LastJobStatusWordAndRecordedMessage) {
    // A missing table entry gives an empty title instead of failing inside the lambda. The
    // assertion after the loop rejects an empty title, so the 72-hour row cannot pass by comparing
    // two empty strings.
    const std::u16string incidentTitle = [] {
        const auto incident = device::datecs::findOperatorIncidentByDeviceError(-110210);
        return incident ? incident->title("en") : std::u16string();
    }();
    struct Row {
        const char* state;
        BridgeEvent event;
        ui::UiTextId word;
        std::u16string message;  // the recorded message in English
    };
    // The state word and the recorded message are chosen apart from each other. Without a message
    // of its own, a cancelled, refused or unknown job records its state word. A plain device code
    // is put before the message, as in "Register error -111000: bad". The codes -111024, -110210
    // and -110204 have texts of their own: the 72-hour row sends "blocked" and still records the
    // incident title. Only -111024 changes the word as well, to 166.
    const Row rows[] = {
        {"success", finishedJob(RealJobFinalStatus::Success), 6, uiText(116, "en")},
        {"cash deposit", finishedJob(RealJobFinalStatus::Success, {}, CashOperation::CashIn), 6, uiText(10, "en")},
        {"cash withdrawal", finishedJob(RealJobFinalStatus::Success, {}, CashOperation::CashOut), 6, uiText(11, "en")},
        {"cancelled", finishedJob(RealJobFinalStatus::Cancelled), 7, uiText(7, "en")},
        {"refused with its own message", finishedJob(RealJobFinalStatus::Refused, {}, CashOperation::None, "paper out"),
         8, u"paper out"},
        {"identity failed, no message", finishedJob(RealJobFinalStatus::IdentityFailed), 8, uiText(8, "en")},
        {"execution failed with a device error",
         finishedJob(RealJobFinalStatus::ExecutionFailed, -111000, CashOperation::None, "bad"), 8,
         u"Register error -111000: bad"},
        {"Z report required", finishedJob(RealJobFinalStatus::ExecutionFailed, -111024), 166, uiText(167, "en")},
        {"72-hour block", finishedJob(RealJobFinalStatus::ExecutionFailed, -110210, CashOperation::None, "blocked"), 8,
         incidentTitle},
        {"NAP empty data", finishedJob(RealJobFinalStatus::ExecutionFailed, -110204), 8, uiText(597, "en")},
        {"unknown outcome", finishedJob(RealJobFinalStatus::Unknown), 9, uiText(9, "en")},
    };
    for (const Row& r : rows) {
        Shell s;
        s.model.status.armed = true;
        s.model.handleBridgeEvent(r.event);
        const Painted p = paintModel(s.model);
        // Finished just now: the age is text 283.
        EXPECT_EQ(p.textIn(p.out.layout.activityRow),
                  uiText(42, "en") + u": R001.txt  ·  " + uiText(r.word, "en") + u"  ·  " + uiText(283, "en"))
            << r.state;
        // The message is kept in the job record as UTF-8 and is not part of the line compared
        // above, so it is checked separately.
        EXPECT_EQ(s.model.status.lastJob.resultText, utf8(r.message)) << r.state;
    }
    ASSERT_FALSE(incidentTitle.empty());

    // An invalid file: text 174 stands for the whole line and is the message.
    Shell s("ro");
    s.model.handleBridgeEvent(finishedJob(RealJobFinalStatus::ValidationFailed));
    const Painted p = paintModel(s.model);
    // This outcome replaces the usual line: label 42 and the age are gone, and single spaces stand
    // around the dot where the usual line has two. The same finished string, file name included,
    // must be both painted and recorded.
    EXPECT_EQ(utf8(p.textIn(p.out.layout.activityRow)),
              "R001.txt · Fișier nevalid, mutat în folderul de erori. Aparatul de casă nu a fost folosit; procesarea "
              "continuă.");
    EXPECT_EQ(s.model.status.lastJob.resultText, utf8(p.textIn(p.out.layout.activityRow)));
}

TEST(MainWindowTextUsage, LastJobStatesOutsideTheJobOutcomesHaveWordsOfTheirOwn) {
    // Display states 0 to 2 show texts 1, 4 and 5; anything past 7 shows 9.
    struct Row {
        // Held as a number and cast below, so that the table can also contain 8 and -1, which lie
        // outside the range 0 to 7 and must still give a word.
        std::int32_t state;
        ui::UiTextId word;
        // A null pointer skips the spelt-out check. It is used for state 7, whose words are not
        // written out here, and for -1, whose text 9 is already spelt out in the row for state 6.
        const char* ro;
        const char* ru;
    };
    const Row rows[] = {
        {0, 1, "În pauză", "Приостановлено"}, {1, 4, "În așteptare", "Ожидание"},
        {2, 5, "Procesare", "Обработка"},     {3, 6, "Reușit", "Успешно"},
        {4, 7, "Anulat", "Отменено"},         {5, 8, "Eroare", "Ошибка"},
        {6, 9, "Necunoscut", "Неизвестно"},   {7, 166, nullptr, nullptr},
        {8, 9, "Necunoscut", "Неизвестно"},   {-1, 9, nullptr, nullptr},
    };
    for (const Row& r : rows) {
        Shell s;
        // Only the file name and the state are filled in. Without a finish time or a clock text
        // the line must end at the state word, with no separator left hanging after it.
        s.model.status.lastJob.valid = true;
        s.model.status.lastJob.fileName = "R001.txt";
        s.model.status.lastJob.displayState = static_cast<LastJobDisplayState>(r.state);
        for (const char* language : {"en", "ro", "ru"}) {
            // The record stores a state and not a word, so switching the language of the same
            // model is enough for the next paint to show the job in that language.
            s.model.setLanguage(language);
            const Painted p = paintModel(s.model);
            const std::u16string line = p.textIn(p.out.layout.activityRow);
            const std::u16string word = uiText(r.word, language);
            // An empty word would stand on both sides of the comparison below and pass it, so it
            // is ruled out first.
            ASSERT_FALSE(word.empty()) << r.state;
            EXPECT_EQ(line, uiText(42, language) + u": R001.txt  ·  " + word) << r.state << " " << language;
        }
        if (r.ro != nullptr) {
            EXPECT_EQ(utf8(uiText(r.word, "ro")), r.ro);
            EXPECT_EQ(utf8(uiText(r.word, "ru")), r.ru);
        }
    }
}

TEST(MainWindowTextUsage, LastJobAgeAndClockTime) {
    struct Row {
        const char* state;
        std::int64_t age;  // seconds; below 0: no finish time recorded
        std::string timeText;
        std::u16string tail;
    };
    // The rows sit on the borders. At 59 seconds the line still shows text 283, at 60 it counts "1
    // minute ago", and from 86400, one full day, it shows the clock time instead. If a day has
    // passed but no clock time was kept, it falls back to 283. Without a finish time the clock
    // time is shown as it is.
    const Row rows[] = {
        {"finished 59 s ago", 59, "09:15", uiText(283, "en")},
        {"finished 60 s ago", 60, "09:15", u"1 minute ago"},
        {"finished a day ago", 86400, "09:15", u"09:15"},
        {"a day ago without a clock time", 86400, "", uiText(283, "en")},
        {"no finish time (waiting for the operator)", -1, "09:15", u"09:15"},
    };
    for (const Row& r : rows) {
        Shell s;
        LastJobRecord& job = s.model.status.lastJob;
        job.valid = true;
        job.fileName = "R001.txt";
        job.displayState = LastJobDisplayState::Successful;
        job.timeText = r.timeText;
        // Zero stands for no finish time. Otherwise the age is counted back from the instant the
        // paint uses: an age of 60 is stored as kNow - 60, and the paint finds the 60 seconds
        // again by subtracting.
        job.time = r.age < 0 ? 0 : kNow - r.age;
        const Painted p = paintModel(s.model);
        EXPECT_EQ(p.textIn(p.out.layout.activityRow),
                  uiText(42, "en") + u": R001.txt  ·  " + uiText(6, "en") + u"  ·  " + r.tail)
            << r.state;
    }
}

TEST(MainWindowTextUsage, OpenReceiptRefusalRecordsAnErrorWithText242) {
    Shell s("ru");
    s.model.status.lastJob = LastJobRecord{};
    s.model.status.lastJob.valid = true;
    s.model.status.lastJob.fileName = "R002.txt";
    s.model.status.lastJob.displayState = LastJobDisplayState::Error;
    // The explanation lives only in the record. For an Error state the line shows the state word,
    // so this long text must not appear in it.
    s.model.status.lastJob.resultText = utf8(uiText(242, "ru"));
    const Painted p = paintModel(s.model);
    EXPECT_EQ(p.textIn(p.out.layout.activityRow), uiText(42, "ru") + u": R002.txt  ·  Ошибка");
}

// ---------------------------------------------------------------------------
// Main window: activity line while no last job is known.

TEST(MainWindowTextUsage, ActivityLineByProcessingState) {
    struct Row {
        const char* state;
        bool jobInProgress, armed;
        std::string currentJob, inputFolder;
        std::u16string expected;
    };
    // A running job comes before the armed flag: the first two rows are armed as well and still
    // show the processing line. Folders appear by their last part only, with a trailing backslash
    // ignored and either kind of slash accepted, so "C:\\pos\\in\\" gives the final "in" of the
    // waiting text and "D:/jobs" gives "jobs". A missing job name or folder is shown as a dash.
    const Row rows[] = {
        {"a job runs", true, true, "R003.txt.zlv.processing", "C:\\pos\\in", u"Processing: R003.txt"},
        {"a job without a name runs", true, true, "", "C:\\pos\\in", u"Processing: —"},
        {"armed, idle", false, true, "", "C:\\pos\\in\\", u"Waiting for files in the input folder in"},
        {"stopped", false, false, "", "D:/jobs", u"Input folder: jobs"},
        {"stopped, no input folder", false, false, "", "", u"Input folder: —"},
    };
    for (const Row& r : rows) {
        Shell s;
        s.model.status.jobInProgress = r.jobInProgress;
        s.model.status.armed = r.armed;
        s.model.status.currentJobName = r.currentJob;
        s.model.status.inputFolder = r.inputFolder;
        const Painted p = paintModel(s.model);
        EXPECT_EQ(p.textIn(p.out.layout.activityRow), r.expected) << r.state;
    }
    Shell ro("ro");
    ro.model.status.armed = true;
    // The folder's own name is "in", so the last word of the expected Romanian line is that name
    // and not a part of the sentence.
    ro.model.status.inputFolder = "C:\\pos\\in";
    const Painted p = paintModel(ro.model);
    EXPECT_EQ(utf8(p.textIn(p.out.layout.activityRow)), "Se așteaptă fișiere în folderul de intrare in");
}

// ---------------------------------------------------------------------------
// Main window: the connection caption on the second device line.

TEST(MainWindowTextUsage, ConnectionCaptionByStatusName) {
    struct Row {
        std::string name;
        bool tcp;
        std::u16string expected;  // English
    };
    // The two kinds of connection treat names differently. On a COM port each known name has its
    // own text, an unknown name gives text 9 and an empty name gives none. Over TCP a failed
    // connection and an unavailable port share one text that names the endpoint, and an unknown
    // name gives no caption at all.
    const Row rows[] = {
        {"Connected", false, uiText(118, "en")},
        {"ConnectionFailed", false, uiText(119, "en")},
        {"DeviceResponseError", false, uiText(120, "en")},
        {"PortUnavailable", false, uiText(121, "en")},
        {"Sleeping", false, uiText(9, "en")},
        {"", false, u""},
        {"Connected", true, uiText(118, "en")},
        {"ConnectionFailed", true, u"Could not reach 10.0.0.5:3999"},
        {"PortUnavailable", true, u"Could not reach 10.0.0.5:3999"},
        {"DeviceResponseError", true, u"Something answered at 10.0.0.5:3999, but it is not a cash register"},
        {"Sleeping", true, u""},
    };
    for (const Row& r : rows) {
        Shell s;
        DeviceSummary& d = s.model.status.device;
        d.connectionText = r.name;
        d.isTcp = r.tcp;
        // The TCP address and the COM port are both filled in for each row, so a TCP row also
        // carries COM3 and must not show it, and a COM row must not show the address.
        d.tcpHost = "10.0.0.5";
        d.tcpPort = 3999;
        d.comPort = "COM3";
        d.endpointText = r.tcp ? "10.0.0.5:3999" : "";
        const Painted p = paintModel(s.model);
        const std::u16string port = r.tcp ? u"10.0.0.5:3999" : u"COM3";
        EXPECT_EQ(connectionStatusText(d, "en"), r.expected) << r.name << " tcp=" << r.tcp;
        // The line shows the caption after the port when it fits.
        const std::u16string line = p.textIn(p.out.layout.deviceLine2);
        EXPECT_TRUE(r.expected.empty() ? line == port
                                       : line == port + u" · " + r.expected || (line == port && r.expected.size() > 30))
            << r.name << " tcp=" << r.tcp << ": " << utf8(line);
    }
    Shell ru("ru");
    ru.model.status.device.connectionText = "ConnectionFailed";
    // The caption follows the language passed in and not the language of the shell: the same
    // device summary gives Russian here and Romanian on the next line.
    EXPECT_EQ(utf8(connectionStatusText(ru.model.status.device, "ru")), "Нет связи");
    EXPECT_EQ(utf8(connectionStatusText(ru.model.status.device, "ro")), "Fără conexiune");
}

// ---------------------------------------------------------------------------
// Main window: tooltips, counters, folder buttons and the Test connection button.

TEST(MainWindowTextUsage, TooltipsByButton) {
    Shell s;
    s.model.staleClaimCount = 1;  // the unfinished-jobs indicator is there
    const Painted p = paintModel(s.model);
    const MainWindowLayout& l = p.out.layout;
    struct Row {
        const char* button;
        RectF rect;
        // Left empty for a button that must give no tooltip, which is checked as strictly as a
        // wrong text would be.
        std::optional<ui::UiTextId> tip;
    };
    const Row rows[] = {
        {"minimise", l.minimizeButton, 15}, {"logs", l.logButton, 33},
        {"settings", l.settingsButton, 38}, {"unfinished jobs", l.jobsPill, 71},
        {"start", l.startButton, {}},       {"test connection", l.testConnectionButton, {}},
    };
    for (const char* language : {"en", "ro", "ru"}) {
        for (const Row& r : rows) {
            // One painted layout serves all three languages: the point under the pointer selects
            // the button, and the text is picked from the language at the moment of the call.
            const auto tip = mainWindowTooltip(l, r.rect.centre().x, r.rect.centre().y, 1.0f, language);
            // Both sides must have a tooltip or both must lack one. A mismatch ends the test here,
            // so once tip is set, the row's own text id can be read below as well.
            ASSERT_EQ(tip.has_value(), r.tip.has_value()) << r.button;
            if (tip) {
                EXPECT_EQ(tip->text, uiText(*r.tip, language)) << r.button << " " << language;
            }
        }
    }
    // The loop has already asserted that the log button has a tooltip in each language, so the
    // result is used here without another check.
    EXPECT_EQ(utf8(mainWindowTooltip(l, l.logButton.centre().x, l.logButton.centre().y, 1.0f, "ro")->text),
              "Deschide folderul cu jurnale");
    EXPECT_EQ(utf8(mainWindowTooltip(l, l.logButton.centre().x, l.logButton.centre().y, 1.0f, "ru")->text),
              "Открыть папку журналов");
}

TEST(MainWindowTextUsage, CountersFolderButtonsAndTestConnection) {
    Shell s("ro");
    // The four counters get four different values, so a tile that shows its neighbour's number
    // fails.
    s.model.status.jobsFinished = 4;
    s.model.status.jobsSucceeded = 3;
    s.model.status.jobsFailed = 1;
    s.model.preMutationFailures = 0;
    const Painted p = paintModel(s.model);
    const MainWindowLayout& l = p.out.layout;
    const ui::UiTextId labels[4] = {279, 280, 282, 286};
    const char* numbers[4] = {"4", "3", "1", "0"};
    for (int i = 0; i < 4; ++i) {
        const RectF& t = l.counterTiles[i];
        // Label and number share one tile, with the number in the upper 26 units and the label
        // below them. Since textIn goes by the centre of a text, cutting the tile at that height
        // separates the two.
        EXPECT_EQ(p.textIn({t.left, t.top + 26, t.right, t.bottom}), uiText(labels[i], "ro")) << i;
        EXPECT_EQ(utf8(p.textIn({t.left, t.top, t.right, t.top + 26})), numbers[i]) << i;
    }
    EXPECT_EQ(p.textIn(l.inputFolderLink), uiText(284, "ro"));
    EXPECT_EQ(p.textIn(l.outputFolderLink), uiText(285, "ro"));
    EXPECT_EQ(p.textIn(l.testConnectionButton), uiText(39, "ro"));
}

// ---------------------------------------------------------------------------
// Main window: the action button beside the notices, the notices, the blocker card.

TEST(MainWindowTextUsage, NoticeActionButton) {
    struct Row {
        const char* state;
        bool armed, busy;
        AdvisoryCardKind cardKind;
        std::int32_t postZ;
        std::vector<std::string> advisories;
        std::optional<ui::UiTextId> button;
    };
    // An open receipt comes first: button 272 stays even when a Z report is also due or has just
    // been taken. Button 271 comes from the card kind or from z_report_required anywhere in the
    // advisory list, here in second place behind ej_full. Phase 1, a Z report just taken, removes
    // 271 though both sources still ask for it. Running processing or a connection check hides the
    // button whatever is due.
    const Row rows[] = {
        {"refused: open receipt", false, false, AdvisoryCardKind::OpenReceipt, 0, {}, 272},
        {"refused: open receipt, Z report also due",
         false,
         false,
         AdvisoryCardKind::OpenReceipt,
         0,
         {"z_report_required"},
         272},
        {"refused: open receipt, after a Z report", false, false, AdvisoryCardKind::OpenReceipt, 1, {}, 272},
        {"refused: Z report required", false, false, AdvisoryCardKind::ZReportRequired, 0, {}, 271},
        {"advisory: Z report required", false, false, AdvisoryCardKind::None, 0, {"ej_full", "z_report_required"}, 271},
        {"Z report just taken", false, false, AdvisoryCardKind::ZReportRequired, 1, {"z_report_required"}, {}},
        {"running", true, false, AdvisoryCardKind::OpenReceipt, 0, {"z_report_required"}, {}},
        {"connection check", false, true, AdvisoryCardKind::ZReportRequired, 0, {}, {}},
        {"nothing due", false, false, AdvisoryCardKind::None, 0, {"ej_full"}, {}},
    };
    for (const Row& r : rows) {
        Shell s;
        s.model.status.armed = r.armed;
        s.model.connectionTestInProgress = r.busy;
        s.model.advisoryCardKind = r.cardKind;
        s.model.postZOfferPhase = static_cast<PostZOfferPhase>(r.postZ);
        s.model.advisoryReasons = r.advisories;
        const Painted p = paintModel(s.model);
        // A mismatch ends the test, so the rectangle is read only in rows where a button was both
        // expected and painted.
        ASSERT_EQ(p.out.secondaryActionShown, r.button.has_value()) << r.state;
        if (r.button) {
            EXPECT_EQ(p.textIn(p.out.secondaryActionRect), uiText(*r.button, "en")) << r.state;
        }
    }
    Shell ru("ru");
    ru.model.advisoryCardKind = AdvisoryCardKind::OpenReceipt;
    const Painted p = paintModel(ru.model);
    EXPECT_EQ(utf8(p.textIn(p.out.secondaryActionRect)), "Проверить открытый чек");
}

TEST(MainWindowTextUsage, RegisterNoticesAndBlockerCard) {
    struct Advisory {
        const char* code;
        ui::UiTextId text;
    };
    // Each code is tried alone on a new model. The last one is a code the window does not know: it
    // must still produce a notice, the general text 278, so that a new reason is not silently
    // lost.
    const Advisory advisories[] = {
        {"paper_or_cover", 266},           {"device_no_answer", 267},  {"ej_full", 268},      {"ej_nearly_full", 269},
        {"fm_fewer_than_60_reports", 270}, {"z_report_required", 243}, {"open_receipt", 242}, {"brand_new_code", 278},
    };
    for (const Advisory& a : advisories) {
        Shell s;
        s.model.advisoryReasons = {a.code};
        const Painted p = paintModel(s.model);
        EXPECT_TRUE(p.drew(uiText(a.text, "en"))) << a.code;
    }

    struct Block {
        const char* code;
        std::string detail;
        std::int32_t postZ;
        std::u16string text;
    };
    // The same reason can read differently. Phase 1 turns text 243 into 244, and a detail turns
    // the general input folder text 246 into one that names the path. The output folder text has
    // no such general form here, so an empty detail leaves an empty line after the colon. Codes
    // match with exact case: the upper-case spelling is unknown and gives 278.
    const Block blocks[] = {
        {"z_report_required", "", 0, uiText(243, "en")},
        {"z_report_required", "", 1, uiText(244, "en")},
        {"paper_or_cover", "", 0, uiText(245, "en")},
        {"device_waiting", "", 0, uiText(241, "en")},
        {"device_identity_unavailable", "", 0, uiText(240, "en")},
        {"input_folder_not_writable", "", 0, uiText(246, "en")},
        {"input_folder_not_writable", "C:\\in", 0, u"The input folder is unavailable:\nC:\\in"},
        {"output_folder_unavailable", "", 0, u"The output folder is unavailable:\n"},
        {"Z_REPORT_REQUIRED", "", 0, uiText(278, "en")},
    };
    for (const Block& b : blocks) {
        Shell s;
        s.model.blockReasonCode = b.code;
        s.model.blockReasonDetail = b.detail;
        s.model.postZOfferPhase = static_cast<PostZOfferPhase>(b.postZ);
        const Painted p = paintModel(s.model);
        EXPECT_TRUE(p.drew(b.text)) << b.code << " " << b.postZ;
    }
    // The same code: the blocker card says 245, the notice list 266; a
    // blocker's Z report is not repeated in the list.
    Shell s("ro");
    s.model.blockReasonCode = "z_report_required";
    s.model.advisoryReasons = {"z_report_required", "paper_or_cover"};
    const Painted p = paintModel(s.model);
    EXPECT_TRUE(p.drew(uiText(243, "ro")));
    EXPECT_TRUE(p.drew(uiText(266, "ro")));
    std::size_t zLines = 0;
    // A comparison adds 0 or 1, so this counts how often the sentence was drawn. The check by drew
    // above would pass just as well if the line stood in the card and again in the list.
    for (const auto& c : p.canvas.calls)
        zLines += c.kind == zlv::test::DrawCall::Kind::Text && c.text == uiText(243, "ro");
    EXPECT_EQ(zLines, 1u);
}

// ---------------------------------------------------------------------------
// Main window: the unfinished-jobs indicator.

TEST(MainWindowTextUsage, UnfinishedJobsIndicator) {
    struct Row {
        const char* state;
        std::int32_t unresolved, stale;
        bool attention;
        std::u16string expected;
    };
    // Each row has 3 stale claims, so the order of precedence shows. Two unresolved jobs give the
    // number 2, not 3 and not the sum. Without unresolved jobs the attention flag wins and its
    // text carries no number. The stale count is shown only when neither applies.
    const Row rows[] = {
        {"unresolved recovery jobs win", 2, 3, true, u"Unfinished jobs: 2  \u203A"},
        {"a preserved job waits", 0, 3, true, uiText(575, "en") + u"  \u203A"},
        {"stale claims only", 0, 3, false, uiText(70, "en") + u": 3  \u203A"},
    };
    for (const Row& r : rows) {
        Shell s;
        s.model.unresolvedRecoveryCount = r.unresolved;
        s.model.staleClaimCount = r.stale;
        s.model.recoveryAttention = r.attention;
        const Painted p = paintModel(s.model);
        const RectF& pill = p.out.layout.jobsPill;
        EXPECT_EQ(p.textIn(pill), r.expected) << r.state;
    }
    Shell none;
    const Painted p = paintModel(none.model);
    // With nothing unfinished the indicator must be absent from the layout as well, not merely
    // drawn without text, or its empty place could still answer to the pointer.
    EXPECT_FALSE(p.out.layout.jobsPill.counts());
    Shell ru("ru");
    ru.model.unresolvedRecoveryCount = 1;
    const Painted pru = paintModel(ru.model);
    EXPECT_EQ(utf8(pru.textIn(pru.out.layout.jobsPill)), "Незавершённые задания: 1  \u203A");
}

// ---------------------------------------------------------------------------
// Main window: the recovery card of a preserved job and the unfinished-jobs panel.

core::WaitingJobState waitingJob(core::WaitingReason reason, std::string reasonCode, std::string deviceCode = {},
                                 std::string slip = {}) {
    // Builds the job the cards are painted for. The input name, the command 49 and the register
    // DT100 are the same for each job, so the tests can look for the command on the card and
    // choose a probed register that matches DT100 or differs from it. An empty slip number is a
    // case of its own: the card then writes a question mark for the number.
    core::WaitingJobState wj;
    wj.reason = reason;
    wj.reasonCode = std::move(reasonCode);
    wj.originalInputName = "R004.txt";
    wj.jobId = "job-4";
    wj.deviceResultCode = std::move(deviceCode);
    wj.slipNumber = std::move(slip);
    wj.datecsCommandCode = "49";
    wj.expectedEcc = "DT100";
    return wj;
}

TEST(RecoveryCardTextUsage, HeadingBodyAndButtonsByReasonAndVerdict) {
    using R = core::WaitingReason;
    using V = PreservedReceiptVerdict;
    struct Row {
        const char* state;
        core::WaitingJobState job;
        PreservedReceiptVerdict verdict;
        bool checking;
        ui::UiTextId heading;
        std::u16string body;
        ui::UiTextId checkButton;
        bool moveEnabled;
    };
    // The card draws its body as one text with a blank line between its parts, so the expected
    // strings are joined in the same way before they are looked for.
    const std::u16string before86 = uiText(745, "en") + u"\n\n" + uiText(591, "en");
    // After a check that proved nothing: what to do before the next one.
    const std::u16string resolveThenAgain = u"\n\n" + uiText(772, "en");
    // Serves two verdicts: a check that settled nothing and a check that could not read the
    // register's identity give the operator the same body.
    const std::u16string notConfirmed = uiText(583, "en") + u"\n\n" + uiText(771, "en");
    // The form for a job whose slip number is known: text 744 with 12 filled in takes the place of
    // text 745, and the second half stays the same.
    const std::u16string before85 =
        ui::formatNamedPlaceholders(uiText(744, "en"), {{u"slip", u"12"}}) + u"\n\n" + uiText(591, "en");
    // The reason picks the heading and the verdict picks body and buttons. The NAP rows are the
    // exception, since there the verdict also changes the heading: 598 while nothing is known of
    // the receipt, 600 when it is open and 599 when it is closed. The device code -110204 is
    // enough for these headings, even under another reason. The check button reads 576 before a
    // check and 577 after one. Moving is enabled only by NoOpenReceipt; each other verdict keeps
    // it off.
    const Row rows[] = {
        {"ambiguous, no check", waitingJob(R::AmbiguousPostMutation, "ambiguous_post_mutation"), V::NotChecked, false,
         594, before86, 576, false},
        {"still working, slip known",
         waitingJob(R::IndeterminateDeviceStillWorking, "indeterminate_device_still_working", "", "12"), V::NotChecked,
         false, 595, before85, 576, false},
        {"refused without code, checking", waitingJob(R::DeviceRefusedNoErrorCode, "device_refused_no_error_code"),
         V::NotChecked, true, 596, uiText(592, "en"), 576, false},
        {"after open receipt, open",
         waitingJob(R::FailureAfterPossibleOpenReceipt, "failure_after_possible_open_receipt", "", "12"),
         V::ReceiptOpen, false, 593, u"Checked: receipt no. 12 is open on the register." + resolveThenAgain, 577,
         false},
        {"after open receipt, open, no slip",
         waitingJob(R::FailureAfterPossibleOpenReceipt, "failure_after_possible_open_receipt"), V::ReceiptOpen, false,
         593, u"Checked: receipt no. ? is open on the register." + resolveThenAgain, 577, false},
        {"closed", waitingJob(R::AmbiguousPostMutation, "ambiguous_post_mutation"), V::NoOpenReceipt, false, 594,
         uiText(590, "en"), 577, true},
        {"not confirmed", waitingJob(R::AmbiguousPostMutation, "ambiguous_post_mutation"), V::Undetermined, false, 594,
         notConfirmed, 577, false},
        {"another register", waitingJob(R::AmbiguousPostMutation, "ambiguous_post_mutation"), V::DeviceMismatch, false,
         594, uiText(584, "en"), 577, false},
        {"identity not read", waitingJob(R::AmbiguousPostMutation, "ambiguous_post_mutation"), V::IdentityUnavailable,
         false, 594, notConfirmed, 577, false},
        {"NAP, no check", waitingJob(R::NapEmptyData, "nap_empty_data"), V::NotChecked, false, 598, before86, 576,
         false},
        {"NAP code, open", waitingJob(R::FailureAfterPossibleOpenReceipt, "x", "-110204", "7"), V::ReceiptOpen, false,
         600, u"Checked: receipt no. 7 is open on the register." + resolveThenAgain, 577, false},
        {"NAP code, closed", waitingJob(R::FailureAfterPossibleOpenReceipt, "x", "-110204"), V::NoOpenReceipt, false,
         599, uiText(590, "en"), 577, true},
        {"NAP, another register", waitingJob(R::NapEmptyData, "nap_empty_data"), V::DeviceMismatch, false, 598,
         uiText(584, "en"), 577, false},
    };
    for (const Row& r : rows) {
        Shell s;
        s.model.waitingJob = r.job;
        // A check made for this job after its last command.
        s.model.storeReceiptVerdict(r.verdict, receiptCheckJobKey(r.job), {}, s.model.receiptCheckMomentNow());
        s.model.preservedCheckRunning = r.checking;
        // The register last seen is the job's own, DT100. With a different number the card names
        // the register it waits for and leaves these bodies out, as the OTHER case in the next
        // test shows.
        s.model.status.device.probedDeviceEcc = "DT100";
        // This only asks for the card. Whether it is painted still depends on the waiting job, so
        // the rectangle is asserted before the texts inside it are looked for.
        const Painted p = paintModel(s.model, [](MainWindowPaintInput& in) { in.recoveryCardShown = true; });
        ASSERT_TRUE(p.out.recoveryCardRect.counts()) << r.state;
        EXPECT_TRUE(p.drew(uiText(575, "en"))) << r.state;
        EXPECT_TRUE(p.drew(uiText(r.heading, "en"))) << r.state;
        EXPECT_TRUE(p.drew(r.body)) << r.state << ": " << utf8(r.body);
        EXPECT_EQ(p.textIn(p.out.recoveryCheckRect), uiText(r.checkButton, "en")) << r.state;
        EXPECT_EQ(p.textIn(p.out.recoveryCloseRect), uiText(585, "en")) << r.state;
        EXPECT_EQ(p.textIn(p.out.recoveryMoveRect), uiText(578, "en")) << r.state;
        // The paint output does not say whether a button is enabled, so the colour under its
        // centre is read instead.
        const auto moveFill = p.canvas.fillAt(p.out.recoveryMoveRect.centre().x, p.out.recoveryMoveRect.centre().y);
        ASSERT_TRUE(moveFill.has_value()) << r.state;
        // The colour test gives a yes or no that must equal the expected state. A disabled button
        // therefore has to be filled with some other colour, and a button that looks enabled by
        // mistake fails as well.
        EXPECT_EQ(moveFill->sameRgb(36, 71, 165), r.moveEnabled) << r.state;  // the enabled primary colour
        EXPECT_TRUE(p.drew(uiText(569, "en") + u": 49")) << r.state;
    }
}

TEST(RecoveryCardTextUsage, NoCardForMevJobsAndAnotherRegistersJob) {
    using R = core::WaitingReason;
    {
        Shell s;
        s.model.waitingJob = waitingJob(R::MevBlocked72h, "mev_blocked_72h");
        const Painted p = paintModel(s.model, [](MainWindowPaintInput& in) { in.recoveryCardShown = true; });
        // The card was asked for, so the reason of the job alone keeps it away. Both the rectangle
        // and the title are checked, since one of them could be left behind without the other.
        EXPECT_FALSE(p.out.recoveryCardRect.counts());
        EXPECT_FALSE(p.drew(uiText(575, "en")));
    }
    // A sale refused for the Z report and a claim left by an earlier
    // version: on the card, with their own texts (the sale's says what the
    // next start does).
    core::WaitingJobState refused = waitingJob(R::ZReportRequired, "z_report_required");
    refused.mutationSafety = core::MutationSafety::NoMutationOccurred;
    // Both jobs carry the reason ZReportRequired. They differ in the reason code and in the
    // mutation safety set above: the refused sale gets two texts, 726 and 741, on neighbouring
    // lines, and the old claim gets 727 alone.
    const std::pair<core::WaitingJobState, std::u16string> cards[] = {
        {refused, uiText(726, "en") + u"\n" + uiText(741, "en")},
        {waitingJob(R::ZReportRequired, "legacy_stale_claim"), uiText(727, "en")}};
    for (const auto& [wj, explanation] : cards) {
        Shell s;
        s.model.waitingJob = wj;
        const Painted p = paintModel(s.model, [](MainWindowPaintInput& in) { in.recoveryCardShown = true; });
        EXPECT_TRUE(p.out.recoveryCardRect.counts()) << wj.reasonCode;
        EXPECT_TRUE(p.drew(explanation)) << wj.reasonCode;
        // The second text of each card depends on the reason code too: 743 for the refused sale
        // and 728 for the old claim. Showing one card's pair on the other would send the operator
        // the wrong way.
        EXPECT_TRUE(p.drew(uiText(wj.reasonCode == "z_report_required" ? 743 : 728, "en"))) << wj.reasonCode;
        EXPECT_EQ(p.textIn(p.out.recoveryMoveRect), uiText(578, "en")) << wj.reasonCode;
    }
    // A job of another register: which register it waits for instead of
    // the check's texts; the check button off.
    Shell s("ro");
    s.model.waitingJob = waitingJob(R::AmbiguousPostMutation, "ambiguous_post_mutation", "", "5");
    s.model.status.device.probedDeviceEcc = "OTHER";
    const Painted p = paintModel(s.model, [](MainWindowPaintInput& in) { in.recoveryCardShown = true; });
    // The number filled in is the register the job expects, DT100, and not the connected one,
    // OTHER.
    const std::u16string body = ui::formatNamedPlaceholders(uiText(587, "ro"), {{u"n", u"DT100"}});
    EXPECT_TRUE(p.drew(body)) << utf8(body);
    // This job has not been checked and has a slip number, which by itself would lead to a body
    // ending in text 591. Because another register is connected, that advice must be gone.
    EXPECT_EQ(p.canvas.findText(uiText(591, "ro"), true), nullptr);
    EXPECT_EQ(utf8(p.textIn(p.out.recoveryCheckRect)), "Verifică bonul");
}

TEST(UnfinishedJobsPanelTextUsage, TitleDetailsAndButtons) {
    Shell s("ru");
    // The panel is filled straight into the paint input, with no job store behind it. The single
    // entry has values for the command, the slip and the payment, and an empty Z report number, so
    // lines with and without a value are seen in one paint.
    const Painted p = paintModel(s.model, [](MainWindowPaintInput& in) {
        in.unfinishedJobs.shown = true;
        UnfinishedJobEntryView e;
        e.originalInputName = "R005.txt";
        e.matchesWaitingJob = true;
        e.datecsCommandCode = "53";
        e.slipNumber = "9";
        e.zReportNumber = "";
        e.paymentCode = "P";
        in.unfinishedJobs.entries = {e};
    });
    EXPECT_TRUE(p.drew(uiText(567, "ru")));
    // The command's name in the window's language.
    EXPECT_TRUE(p.drew(uiText(569, "ru") + u": 53  " + uiText(751, "ru")));
    EXPECT_TRUE(p.drew(uiText(570, "ru") + u": 9"));
    EXPECT_FALSE(p.drew(uiText(571, "ru") + u": "));  // an empty value is left out
    EXPECT_TRUE(p.drew(uiText(572, "ru") + u": P"));
    EXPECT_TRUE(p.drew(uiText(568, "ru")));
    EXPECT_EQ(p.textIn(p.out.unfinishedJobsOpenFolderRect), uiText(284, "ru"));
    EXPECT_EQ(utf8(p.textIn(p.out.unfinishedJobsCloseRect)), utf8(uiText(573, "ru")));
}

// ---------------------------------------------------------------------------
// Tray: tip, menu and its fiscal-device submenu.

TEST(TrayTextUsage, TipAndMenuFollowTheProcessingFlag) {
    for (const char* language : {"en", "ro", "ru"}) {
        for (const bool armed : {false, true}) {
            Shell s(language);
            s.model.installTrayIcon();
            s.model.status.armed = armed;
            // The update comes after the flag has been changed and the icon installed, so the tip
            // read from the fake tray belongs to the state under test and not to the one before
            // it.
            s.model.updateTrayStatus();
            EXPECT_EQ(s.tray.shownTip, u"Zelvane \u2014 " + uiText(armed ? 224 : 225, language)) << language;

            TrayMenuFacts facts;
            facts.armed = s.model.status.armed;
            facts.device = s.model.status.device;
            std::vector<std::u16string> texts;
            for (const TrayMenuItem& item : buildTrayMenu(facts, language)) {
                // Entries without text are skipped, so the comparison fixes the order of the
                // labels and leaves the textless entries between them free.
                if (!item.text.empty()) texts.push_back(item.text);
            }
            // The complete list in order, so a missing, added or moved entry fails. Only the
            // second entry depends on the flag: 75 while processing runs and 73 while it is
            // stopped.
            const std::vector<std::u16string> expected = {
                u"DATECS · " + uiText(168, language),  // the disabled first line: no register number yet
                uiText(armed ? 75 : 73, language),
                uiText(19, language),
                uiText(221, language),
                uiText(89, language),
                uiText(95, language),
                uiText(96, language),
                uiText(77, language),
                uiText(222, language),
                uiText(79, language),
            };
            EXPECT_EQ(texts, expected) << language << " armed=" << armed;
        }
    }
    EXPECT_EQ(utf8(trayTipText(true, "ru")), "Zelvane — Работает");
    EXPECT_EQ(utf8(uiText(75, "ro")), "Oprește procesarea");
}

// ---------------------------------------------------------------------------
// Tray notifications raised by the shell.

TEST(TrayNotificationTextUsage, BalloonsByEvent) {
    struct Row {
        const char* state;
        // A function and not a ready event, because the rows need different steps: one arms
        // processing first, and the last one raises its balloon through a close request without
        // any event.
        std::function<void(ShellModel&)> act;
        std::u16string text;
    };
    const Row rows[] = {
        {"no answer before the first fiscal command",
         [](ShellModel& m) {
             BridgeEvent e;
             e.kind = BridgeEventKind::PreMutationConnectionFailed;
             // The balloon names the file as the operator knows it, a.txt, so the processing
             // ending must be dropped here just as in the activity line.
             e.fileName = "a.txt.zlv.processing";
             m.handleBridgeEvent(e);
         },
         u"The cash register is not answering. File a.txt is kept. Processing waits to reconnect."},
        {"an answered receipt read that proved no state",
         [](ShellModel& m) {
             BridgeEvent e;
             e.kind = BridgeEventKind::ReceiptStateUnread;
             e.fileName = "a.txt.zlv.processing";
             m.handleBridgeEvent(e);
         },
         ui::formatNamedPlaceholders(uiText(784, "en"), {{u"file", u"a.txt"}})},
        {"a failed job stopped processing",
         [](ShellModel& m) {
             m.status.armed = true;
             // The message "lost" must not be in the balloon: this row and the next, a Z report
             // demand, both give the general text 277.
             m.handleBridgeEvent(finishedJob(RealJobFinalStatus::Unknown, {}, CashOperation::None, "lost"));
         },
         uiText(277, "en")},
        {"a job needs a Z report",
         [](ShellModel& m) { m.handleBridgeEvent(finishedJob(RealJobFinalStatus::ExecutionFailed, -111024)); },
         uiText(277, "en")},
        {"a folder cannot be used",
         [](ShellModel& m) {
             BridgeEvent e;
             e.kind = BridgeEventKind::Paused;
             // The message selects which folder the sentence speaks of, and the path follows on a
             // line of its own. Without that line the operator would not know where to look.
             e.message = "error_folder_unavailable";
             e.path = "C:\\err";
             m.handleBridgeEvent(e);
         },
         u"The error folder is unavailable:\nC:\\err"},
        {"a folder in the job store that is not a job",
         [](ShellModel& m) {
             BridgeEvent e;
             e.kind = BridgeEventKind::StoreEntryLeft;
             // This wording is not what the balloon shows. The expected text says it in its own
             // words and takes only the path from the event.
             e.message = "job store leaves D:\\work\\userdocs as it is: is not a job folder of this program";
             e.path = "D:\\work\\userdocs";
             m.handleBridgeEvent(e);
         },
         u"Left as it is: not a job of this program's job store:\nD:\\work\\userdocs"},
        {"an input file that is never taken",
         [](ShellModel& m) {
             BridgeEvent e;
             e.kind = BridgeEventKind::InputFileLeft;
             e.fileName = "CON.inp";
             e.path = "D:\\in\\CON.inp";
             m.handleBridgeEvent(e);
         },
         u"This input file is not taken and stays in the input folder:\nD:\\in\\CON.inp"},
        {"closing hides the window to the tray", [](ShellModel& m) { m.onCloseRequest(); }, uiText(275, "en")},
    };
    for (const Row& r : rows) {
        Shell s;
        s.model.settings.showErrorNotifications = true;
        s.model.installTrayIcon();
        // Drops whatever was noted while the icon was installed, so that the assertion after act
        // proves the step itself raised a balloon.
        s.fx.notices.clear();
        r.act(s.model);
        ASSERT_FALSE(s.fx.notices.empty()) << r.state;
        // The fake writes a balloon as its title, a bar and its text. Only the newest one is
        // compared, so a step may raise others before it.
        EXPECT_EQ(s.fx.notices.back(), u"Zelvane|" + r.text) << r.state;
    }
    // This is the catalog string before it is filled in, with the name {file} still in it. The
    // translation has to keep that name unchanged, because placeholders are replaced by name and a
    // renamed one would reach the operator as it stands.
    EXPECT_EQ(
        utf8(uiText(276, "ro")),
        "Aparatul de casă nu răspunde. Fișierul {file} este păstrat. Procesarea așteaptă restabilirea conexiunii.");
}

// ---------------------------------------------------------------------------
// Boxes that report the outcome of the tray's device commands.

TEST(DeviceCommandTextUsage, ReportAndDrawerOutcomeBoxes) {
    using R = app::ServiceReportStatus;
    using D = app::CashDrawerStatus;
    constexpr auto X = app::QueuedDeviceCommandKind::XReport;
    constexpr auto Z = app::QueuedDeviceCommandKind::ZReport;
    struct Row {
        BridgeEvent event;
        ui::UiTextId title;
        std::u16string text;  // English
    };
    // The command sets the title: 95 for X, 96 for Z and 740 for the drawer. A message from the
    // register follows the refusal text after one space, and an empty one leaves no space behind.
    // The true flag selects another refusal text, 105 instead of 98 for X and 90 instead of 92 for
    // the drawer. An undetermined outcome has a text for each command, so none of them is reported
    // as refused or done.
    const Row rows[] = {
        {reportOutcome(X, R::Taken), 95, uiText(97, "en")},
        {reportOutcome(X, R::Refused, ""), 95, uiText(98, "en")},
        {reportOutcome(X, R::Refused, "", true), 95, uiText(105, "en")},
        {reportOutcome(X, R::NoAnswer), 95, uiText(99, "en")},
        {reportOutcome(X, R::Undetermined), 95, uiText(735, "en")},
        {reportOutcome(Z, R::Undetermined), 96, uiText(733, "en")},
        {reportOutcome(Z, R::NotTaken), 96, uiText(734, "en")},
        {drawerOutcome(D::Undetermined), 740, uiText(736, "en")},
        {reportOutcome(Z, R::Taken), 96, uiText(101, "en")},
        {reportOutcome(Z, R::Refused, "Paper out"), 96, uiText(102, "en") + u" Paper out"},
        {reportOutcome(Z, R::Refused, ""), 96, uiText(102, "en")},
        {reportOutcome(Z, R::NoAnswer), 96, uiText(103, "en")},
        {drawerOutcome(D::Opened), 740, uiText(91, "en")},
        {drawerOutcome(D::Refused, "", true), 740, uiText(90, "en")},
        {drawerOutcome(D::Refused, ""), 740, uiText(92, "en")},
        {drawerOutcome(D::Refused, "jammed"), 740, uiText(92, "en") + u" jammed"},
        {drawerOutcome(D::NoAnswer), 740, uiText(93, "en")},
    };
    for (const Row& r : rows) {
        Shell s;
        s.model.handleBridgeEvent(r.event);
        // Exactly one box for each outcome. The check also guards the index below, which would be
        // out of range if the event had raised none.
        ASSERT_EQ(s.fx.boxes.size(), 1u) << r.event.fileName << " " << r.event.message;
        EXPECT_EQ(s.fx.boxes[0].title, uiText(r.title, "en")) << r.event.fileName;
        EXPECT_EQ(s.fx.boxes[0].text, r.text) << r.event.fileName << " " << r.event.message;
    }
    Shell ro("ro");
    ro.model.handleBridgeEvent(reportOutcome(Z, R::Refused, ""));
    ASSERT_EQ(ro.fx.boxes.size(), 1u);
    EXPECT_EQ(utf8(ro.fx.boxes[0].text), "Aparatul de casă a refuzat raportul Z.");
}

TEST(DeviceCommandTextUsage, OpenReceiptRecoveryOutcomeBoxes) {
    using St = app::OpenReceiptRecoveryStatus;
    struct Row {
        const char* state;
        St status;
        bool identityBlocked;
        app::OpenReceiptStateKind receipt;
        std::vector<std::int32_t> commands;
        std::string message;
        std::u16string text;
    };
    // A blocked recovery looks at the identity first: the first row has an open receipt and still
    // gives 499. After that the receipt state decides, with 500 for closed and 483 for unknown.
    // Two successful rows have the same status and the same closed receipt, so only the commands
    // that ran tell them apart: 60 means cancelled, text 495, while 53 and 56 mean closed, text
    // 496.
    const Row rows[] = {
        {"blocked: another register", St::Blocked, true, app::OpenReceiptStateKind::Open, {}, "", uiText(499, "en")},
        {"blocked: already closed", St::Blocked, false, app::OpenReceiptStateKind::Closed, {}, "", uiText(500, "en")},
        {"blocked: state unknown", St::Blocked, false, app::OpenReceiptStateKind::Unknown, {}, "", uiText(483, "en")},
        {"cancelled", St::Ok, false, app::OpenReceiptStateKind::Closed, {60}, "", uiText(495, "en")},
        {"closed", St::Ok, false, app::OpenReceiptStateKind::Closed, {53, 56}, "", uiText(496, "en")},
        {"refused", St::Refused, false, app::OpenReceiptStateKind::Open, {}, "", uiText(501, "en")},
        {"unknown", St::Unknown, false, app::OpenReceiptStateKind::Open, {}, "", uiText(497, "en")},
        {"unconfirmed, with a message",
         St::Unconfirmed,
         false,
         app::OpenReceiptStateKind::Open,
         {},
         "timeout",
         uiText(498, "en") + u"\n\ntimeout"},
    };
    for (const Row& r : rows) {
        Shell s;
        app::QueuedDeviceCommandOutcome o;
        o.kind = app::QueuedDeviceCommandKind::OpenReceiptRecovery;
        o.openReceiptRecovery.status = r.status;
        o.openReceiptRecovery.identityBlocked = r.identityBlocked;
        o.openReceiptRecovery.receiptState = r.receipt;
        o.openReceiptRecovery.mutationCommands = r.commands;
        o.openReceiptRecovery.message = r.message;
        // The outcome travels as a bridge event, so this also proves that the conversion keeps the
        // fields the text depends on: the status, the identity flag, the receipt state, the
        // commands and the message.
        s.model.handleBridgeEvent(app::queuedCommandOutcomeEvent(o));
        ASSERT_EQ(s.fx.boxes.size(), 1u) << r.state;
        EXPECT_EQ(s.fx.boxes[0].title, uiText(221, "en")) << r.state;
        EXPECT_EQ(s.fx.boxes[0].text, r.text) << r.state;
    }
}

// ---------------------------------------------------------------------------
// Exit boxes, the stop notice of the 72-hour block, the About box and the
// connection test dialog.

std::vector<std::u16string> buttonLabels(const ui::MessageBoxSpec& spec) {
    // Keeps the order of the buttons, so comparing the result fixes their number and sequence as
    // well as their words.
    std::vector<std::u16string> out;
    for (const auto& b : spec.buttons) out.push_back(b.label);
    return out;
}

TEST(DialogTextUsage, ExitBoxesAndSettingsWhileRunning) {
    for (const char* language : {"en", "ro", "ru"}) {
        const ui::MessageBoxSpec printing = makeJobInProgressExitBox(language);
        EXPECT_EQ(printing.title, uiText(79, language));
        EXPECT_EQ(printing.text, uiText(81, language));
        // The outer parentheses are needed: the preprocessor does not group by braces, so the
        // commas of the list would otherwise be taken as separators between macro arguments.
        EXPECT_EQ(buttonLabels(printing),
                  (std::vector<std::u16string>{uiText(82, language), uiText(83, language), uiText(36, language)}));
        const ui::MessageBoxSpec kept = makeUnfinishedJobExitBox(language);
        EXPECT_EQ(kept.title, uiText(575, language));
        EXPECT_EQ(kept.text, uiText(88, language));
        EXPECT_EQ(buttonLabels(kept),
                  (std::vector<std::u16string>{uiText(576, language), uiText(87, language), uiText(36, language)}));
    }
    EXPECT_EQ(utf8(makeJobInProgressExitBox("ro").buttons[0].label), "Așteaptă sarcina curentă");
    EXPECT_EQ(utf8(makeJobInProgressExitBox("ru").buttons[0].label), "Дождаться текущего задания");

    // Processing on, nothing running or waiting: 80 under title 79, Yes = 79.
    Shell s("ro");
    OperatorEnvironment env;
    OperatorActions actions(s.model, env);
    s.model.status.armed = true;
    // Cancel must keep the program running, so the answer is false. The question itself is then
    // checked from the box the fake recorded.
    EXPECT_FALSE(actions.confirmExitAllowed());  // the fake answers Cancel
    ASSERT_EQ(s.fx.boxes.size(), 1u);
    EXPECT_EQ(s.fx.boxes[0].title, uiText(79, "ro"));
    EXPECT_EQ(s.fx.boxes[0].text, uiText(80, "ro"));
    EXPECT_EQ(buttonLabels(s.fx.boxes[0]), (std::vector<std::u16string>{uiText(79, "ro"), uiText(36, "ro")}));

    // The settings window is not opened while processing runs: 201 under 122.
    s.fx.boxes.clear();
    // Processing is still on from the exit check above, and that is what makes this call end in a
    // box. The list was cleared before it, so the single box counted here belongs to this call.
    actions.openSettings(SettingsInitialPage{});
    ASSERT_EQ(s.fx.boxes.size(), 1u);
    EXPECT_EQ(s.fx.boxes[0].title, uiText(122, "ro"));
    EXPECT_EQ(s.fx.boxes[0].text, uiText(201, "ro"));
}

TEST(DialogTextUsage, StartRefusedForSettingsProblems) {
    // The problems of the settings, one line each, under the product's name,
    // then the warning balloon 278.
    Shell s("ro");
    s.model.settings.showErrorNotifications = true;
    s.model.installTrayIcon();
    s.fx.notices.clear();
    // Two settings are broken at once, to show that the problems are collected into one box in a
    // fixed order and not reported one at a time.
    s.model.settings.inputFolder = "";
    s.model.settings.outputFolder = "";
    s.model.startProcessing(false);
    ASSERT_EQ(s.fx.boxes.size(), 1u);
    EXPECT_EQ(s.fx.boxes[0].title, u"Zelvane");
    // Only the beginning is compared. Other settings left at their defaults may add lines of their
    // own after these two.
    EXPECT_EQ(s.fx.boxes[0].text.rfind(uiText(253, "ro") + u"\n" + uiText(254, "ro"), 0), 0u)
        << utf8(s.fx.boxes[0].text);
    ASSERT_FALSE(s.fx.notices.empty());
    EXPECT_EQ(s.fx.notices.back(), u"Zelvane|" + uiText(278, "ro"));
    // The refusal must leave processing off; a box over a running bridge would tell the operator
    // the opposite of what happens.
    EXPECT_FALSE(s.model.status.armed);

    struct Row {
        std::string problem;
        std::u16string text;
    };
    // A problem is recognised by its exact wording. The last row differs from a known sentence by
    // one trailing space, so it is passed through unchanged and not lost. Where a path follows the
    // known beginning it moves to a second line, and an empty path leaves that line empty.
    const Row rows[] = {
        {"errorFolder must not be empty", uiText(255, "en")},
        {"logFolder path is a file: C:\\x.log", u"The log folder path is a file, not a directory:\nC:\\x.log"},
        {"logFolder path is a file: ", u"The log folder path is a file, not a directory:\n"},
        {"tcpHost must be an IPv4 address", uiText(263, "en")},
        {"inputFolder must not be empty ", u"inputFolder must not be empty "},
    };
    for (const Row& r : rows) EXPECT_EQ(folderSettingProblemText(r.problem, "en"), r.text) << r.problem;
}

TEST(DialogTextUsage, FolderButtonsThatCannotOpenTheirFolder) {
    zlv::test::TempDir scratch;
    // An ordinary file is placed where a path will need a folder. Nothing can exist below a file,
    // so "file/out" can neither be found nor created, whatever rights the test runs with.
    zlv::test::writeFileBytes(scratch / "file", "x");
    struct Row {
        const char* state;
        FolderLink link;
        std::string path;
        bool shellOpens;
        ui::UiTextId text;
    };
    // In the first two rows the shell would succeed, so the refusal has to come from the path
    // itself. In the last two the folder exists and the shell fails. Each cause has a separate
    // text for the input and the output folder.
    const Row rows[] = {
        {"input folder not set", FolderLink::Input, "", true, 232},
        {"output folder under a file", FolderLink::Output, core::pathToUtf8(scratch / "file" / "out"), true, 233},
        {"the shell fails on the input folder", FolderLink::Input, core::pathToUtf8(scratch.path()), false, 230},
        {"the shell fails on the output folder", FolderLink::Output, core::pathToUtf8(scratch.path()), false, 231},
    };
    for (const Row& r : rows) {
        // The conditional below selects one of the two settings as the target of the assignment,
        // and the other keeps its default.
        Shell s("ru");
        (r.link == FolderLink::Input ? s.model.settings.inputFolder : s.model.settings.outputFolder) = r.path;
        // The function passed in takes the place of the system shell: it opens nothing and only
        // reports the result the row asks for.
        EXPECT_FALSE(openFolderLink(s.model, r.link, [&r](const std::filesystem::path&) { return r.shellOpens; }))
            << r.state;
        ASSERT_EQ(s.fx.boxes.size(), 1u) << r.state;
        EXPECT_EQ(s.fx.boxes[0].title, uiText(169, "ru")) << r.state;
        EXPECT_EQ(s.fx.boxes[0].text, uiText(r.text, "ru")) << r.state;
    }
}

TEST(DeviceCommandTextUsage, ZReportFromTheTrayAsksFirst) {
    Shell s("ro");
    OperatorEnvironment env;
    OperatorActions actions(s.model, env);
    actions.requestTrayReport(true, true);  // the fake answers No: nothing is queued
    ASSERT_EQ(s.fx.boxes.size(), 1u);
    EXPECT_EQ(s.fx.boxes[0].title, uiText(96, "ro"));
    EXPECT_EQ(s.fx.boxes[0].text, uiText(107, "ro"));
    EXPECT_EQ(buttonLabels(s.fx.boxes[0]), (std::vector<std::u16string>{uiText(544, "ro"), uiText(545, "ro")}));
    actions.requestTrayReport(false, true);  // an X report asks nothing
    // The list was not cleared after the Z report, so a count that is still one shows that the X
    // report added no question.
    EXPECT_EQ(s.fx.boxes.size(), 1u);
}

TEST(DialogTextUsage, NotificationAreaUnavailableBox) {
    // Shown once, titled with the product line (text 0).
    Shell s("ru");
    s.model.trayUnavailable = true;
    s.model.warnTrayUnavailableOnce();
    // The flag is set again on purpose. Otherwise the second call might stay silent just because
    // the first had cleared the flag, and the test would not show that the model remembers having
    // warned.
    s.model.trayUnavailable = true;
    s.model.warnTrayUnavailableOnce();
    ASSERT_EQ(s.fx.boxes.size(), 1u);
    EXPECT_EQ(s.fx.boxes[0].title, uiText(0, "ru"));
    EXPECT_EQ(s.fx.boxes[0].title.rfind(u"Zelvane ", 0), 0u);
    EXPECT_EQ(s.fx.boxes[0].text, uiText(226, "ru"));
}

TEST(DialogTextUsage, MevStopNoticeButtons) {
    BridgeEvent e;
    e.kind = BridgeEventKind::NeedsOperator;
    // The event has no message, so the code and its flag must be enough to reach the 72-hour
    // notice and its own set of buttons.
    e.failedDeviceResultCode = -110210;
    e.failedDeviceResultCodeKnown = true;
    for (const char* language : {"en", "ro", "ru"}) {
        const StopNoticeModel m = buildStopNoticeModel(stopNoticeKind(e), stopNoticeFactsFromEvent(e), language, "");
        EXPECT_EQ(buttonLabels(makeMevStopNoticeBox(m)),
                  (std::vector<std::u16string>{uiText(577, language), uiText(585, language), uiText(578, language),
                                               uiText(33, language)}))
            << language;
    }
}

TEST(DialogTextUsage, AboutBox) {
    for (const char* language : {"en", "ro", "ru"}) {
        const ui::MessageBoxSpec spec = aboutBoxSpec(language, "1.2.3");
        EXPECT_EQ(spec.title, uiText(222, language));
        // The version is passed in and stands between catalog texts, so the whole text can be
        // compared without depending on the build.
        EXPECT_EQ(spec.text, u"Zelvane\n" + uiText(289, language) + u"\n" + uiText(175, language) + u" 1.2.3\n\n" +
                                 uiText(290, language));
        EXPECT_EQ(buttonLabels(spec), std::vector<std::u16string>{uiText(543, language)});
    }
    // Only the beginning is spelt out, enough to fix the order of the lines and the Romanian word
    // before the version number.
    EXPECT_EQ(utf8(aboutBoxSpec("ro", "1.2.3").text).rfind("Zelvane\nMorvalent\nVersiune 1.2.3\n\nPunte fiscală", 0),
              0u);
}

TEST(DialogTextUsage, ConnectionTestDialog) {
    struct Row {
        const char* state;
        bool connected;
        ConnectionTestStatus status;
        std::string port;
        ui::UiTextId title;
        // Despite its name this can span two lines: an unavailable port adds a second one. It is
        // compared as the beginning of the text, so details may follow it.
        std::u16string firstLine;
    };
    // Success has a title of its own, 228, and each failure uses 39. When the port is unavailable
    // its name goes before text 197, giving "COM3" and the reason. Without a name that line would
    // start with a gap, so text 121 takes its place.
    const Row rows[] = {
        {"answered", true, ConnectionTestStatus::Connected, "COM3", 228, uiText(118, "en")},
        {"no connection", false, ConnectionTestStatus::ConnectionFailed, "COM3", 39, uiText(196, "en")},
        {"no answer", false, ConnectionTestStatus::DeviceResponseError, "COM3", 39, uiText(198, "en")},
        {"port unavailable", false, ConnectionTestStatus::PortUnavailable, "COM3", 39,
         uiText(196, "en") + u"\r\nCOM3 " + uiText(197, "en")},
        {"port unavailable, no port", false, ConnectionTestStatus::PortUnavailable, "", 39,
         uiText(196, "en") + u"\r\n" + uiText(121, "en")},
    };
    for (const Row& r : rows) {
        Shell s;
        ConnectionTestResult result;
        result.connected = r.connected;
        result.endpoint.tested = true;
        result.endpoint.status = r.status;
        result.endpoint.comPort = r.port;
        result.endpoint.deviceNumber = r.connected ? "DT100" : "";
        // One call has to do two things: raise the box and store the outcome in the device
        // summary. The caption is read from that summary below, so a box without the stored status
        // would leave the main window showing the old connection state.
        s.model.handleConnectionTestResult(result);
        ASSERT_FALSE(s.fx.boxes.empty()) << r.state;
        EXPECT_EQ(s.fx.boxes[0].title, uiText(r.title, "en")) << r.state;
        EXPECT_EQ(s.fx.boxes[0].text.rfind(r.firstLine, 0), 0u) << r.state << ": " << utf8(s.fx.boxes[0].text);
        // The main window's connection caption follows the test.
        EXPECT_EQ(connectionStatusText(s.model.status.device, "en"),
                  uiText(r.connected                                             ? 118
                         : r.status == ConnectionTestStatus::ConnectionFailed    ? 119
                         : r.status == ConnectionTestStatus::DeviceResponseError ? 120
                                                                                 : 121,
                         "en"))
            << r.state;
    }
}

}  // namespace
}  // namespace zlv::shell
