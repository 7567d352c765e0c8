/*
 * Explains to the operator why the bridge stopped. A bridge event is sorted into a kind and
 * reduced to facts, both go into a language-dependent model, and a box builder turns the model
 * into a message box with fixed result ids. The model and the boxes are tied together by button
 * position, so the order of a button list is part of the contract. Each box builder fits only the
 * model of its own kind.
 */
#include "core/shell/stop_notice.h"

#include "core/shell/shell_text.h"

#include "device/datecs/command_codes.h"
#include "device/datecs/error_codes.h"
#include "device/datecs/operator_incidents.h"
#include "ui/text_catalog.h"

namespace zlv::shell {
namespace {

// What becomes of the kept job: its file stays, and its receipt is printed
// from it once the register takes it again, so the sale is not entered twice.
std::u16string jobPreservedText(std::string_view language) {
    // Fits only the stops after which the job may be printed later. The ambiguous kind has its own
    // text, because it forbids the automatic repeat that this one promises.
    return ui::pickLanguageText(
        language,
        u"Исходный файл чека сохранён.\nЧек по нему будет напечатан, как только касса снова его примет: повторно "
        u"вводить продажу в POS не нужно.\nФайл результата OUT не создан.",
        u"Fișierul original al bonului este păstrat.\nBonul se va tipări din el când aparatul de casă îl va accepta "
        u"din nou: nu reintroduceți vânzarea în POS.\nFișierul rezultat OUT nu a fost creat.",
        u"The original receipt file is preserved.\nThe receipt is printed from it once the register takes it again: "
        u"do not enter the sale again in POS.\nNo result OUT file has been created.");
}

std::u16string openLogsText(std::string_view language) { return ui::uiText(33, language); }

std::u16string leaveStoppedText(std::string_view language) {
    return ui::pickLanguageText(language, u"Не запускать обработку", u"Lasă oprit", u"Leave stopped");
}

// Builds the key=value block for support. Model, ecc and inp are written even when empty, while
// codes, log path and message appear only when there is something to show.
std::u16string technicalLines(StopNoticeKind kind, const StopNoticeFacts& f, std::string_view logFolder) {
    std::u16string t;
    auto line = [&t](std::u16string_view key, std::u16string_view value) {
        t += key;
        t += value;
        t += u"\r\n";
    };
    line(u"model=", wideText(f.model));
    line(u"ecc=", wideText(f.ecc));
    line(u"inp=", wideText(f.inputName));
    // The has-flag decides, not the number, so that an unset code does not show up as a misleading
    // 0.
    if (f.hasCommandCode) line(u"datecsCommand=", decimalText(f.commandCode));
    if (f.hasDeviceResultCode) line(u"deviceResultCode=", decimalText(f.deviceResultCode));
    // A Z stop without a known command is shown with the open-receipt command. The condition
    // excludes the one above, so datecsCommand never appears twice.
    if (kind == StopNoticeKind::ZReportRequired && !f.hasCommandCode)
        line(u"datecsCommand=", decimalText(device::datecs::kCmdOpenFiscalReceipt));
    line(u"mutationMayHaveStarted=", f.mutationMayHaveStarted ? u"yes" : u"no");
    line(u"outputWritten=", f.outputWritten ? u"yes" : u"no");
    if (!logFolder.empty()) line(u"logPath=", wideText(logFolder));
    if (!f.message.empty()) line(u"message=", wideText(f.message));
    return t;
}

// Returns a pointer into the model, valid only while its button list stays unchanged, and null
// past the end so that the caller can use a fallback label.
const std::u16string* buttonLabel(const StopNoticeModel& m, std::size_t index) {
    return index < m.buttons.size() ? &m.buttons[index].label : nullptr;
}

}  // namespace

// A known result code that matches neither case does not end the search: the message is still
// examined. A Z-report code together with the message invalid_inp gives ZReportRequired, because
// the code is tested first.
StopNoticeKind stopNoticeKind(const app::BridgeEvent& event) {
    if (event.failedDeviceResultCodeKnown) {
        if (event.failedDeviceResultCode == device::datecs::kErrZReportRequired24h)
            return StopNoticeKind::ZReportRequired;
        if (event.failedDeviceResultCode == device::datecs::kErrNapBlocked72h) return StopNoticeKind::MevBlocked72h;
    }
    if (event.message == "mev_blocked_72h") return StopNoticeKind::MevBlocked72h;
    if (event.message == "ambiguous_post_mutation") return StopNoticeKind::AmbiguousPostMutation;
    if (event.message == "invalid_inp") return StopNoticeKind::InvalidInp;
    return StopNoticeKind::Generic;
}

// Each code travels with its own has-flag, since the number alone cannot tell an unset value from
// a real 0. The event's device number becomes the ecc shown in the details.
StopNoticeFacts stopNoticeFactsFromEvent(const app::BridgeEvent& event) {
    StopNoticeFacts f;
    f.message = event.message;
    f.ecc = event.deviceNumber;
    f.model = event.deviceModel;
    f.inputName = event.fileName;
    f.commandCode = event.failedCommandCode;
    f.hasCommandCode = event.hasFailedCommandCode;
    f.deviceResultCode = event.failedDeviceResultCode;
    f.hasDeviceResultCode = event.failedDeviceResultCodeKnown;
    return f;
}

// Fills a model for one kind. Incident texts come from a lookup that may find nothing; title and
// body then stay empty, but the detail and the buttons are still set, so the operator keeps a way
// out.
StopNoticeModel buildStopNoticeModel(StopNoticeKind kind, const StopNoticeFacts& facts, std::string_view language,
                                     std::string_view logFolder) {
    using device::datecs::findOperatorIncidentByKey;
    StopNoticeModel m;
    m.kind = kind;
    switch (kind) {
        case StopNoticeKind::ZReportRequired: {
            // Set before the lookup because it is also the lookup key, so the code stands even
            // when no incident is found.
            m.code = "z_report_required_24h";
            if (const auto incident = findOperatorIncidentByKey(m.code)) {
                m.title = incident->title(language);
                m.body = incident->message(language);
            }
            // What becomes of the kept sale (nothing of it was printed).
            m.detail = jobPreservedText(language) + u"\n" + ui::uiText(741, language);
            const std::u16string printZ =
                ui::pickLanguageText(language, u"Снять Z-отчёт…", u"Emite raportul Z…", u"Print Z report…");
            const std::u16string again =
                ui::pickLanguageText(language, u"Проверить снова", u"Verifică din nou", u"Check again");
            m.actionLines = {printZ, again, openLogsText(language), leaveStoppedText(language)};
            // The ids name actions, the positions name slots: 1 prints, 2 checks again, 3 opens
            // the logs, 4 leaves it stopped. makeZStopNoticeBox picks labels by position, so
            // reordering this list would put a label on the wrong result id.
            m.buttons = {{1, printZ}, {2, again}, {3, openLogsText(language)}, {4, leaveStoppedText(language)}};
            break;
        }
        case StopNoticeKind::MevBlocked72h: {
            if (const auto incident = findOperatorIncidentByKey("mev_blocked_72h")) {
                m.code = incident->key;
                m.title = incident->title(language);
                m.body = incident->message(language);
                m.actionLines = {incident->actions(language)};
            }
            m.detail = jobPreservedText(language);
            // Here the list order is check again, later, move to error, logs, and
            // makeMevStopNoticeBox reads it in just that order. The action ids 2, 4, 8, 3 are
            // therefore not ascending.
            m.buttons = {{2, ui::uiText(577, language)},
                         {4, ui::uiText(585, language)},
                         {8, ui::uiText(578, language)},
                         {3, ui::uiText(33, language)}};
            break;
        }
        case StopNoticeKind::AmbiguousPostMutation: {
            if (const auto incident = findOperatorIncidentByKey("ambiguous_post_mutation")) {
                m.code = incident->key;
                m.title = incident->title(language);
                m.body = incident->message(language);
            }
            m.detail = ui::pickLanguageText(language, u"Исходный файл чека сохранён. Автоматический повтор запрещён.",
                                            u"Fișierul original al bonului este păstrat. Reîncercarea automată este "
                                            u"interzisă.",
                                            u"The original receipt file is preserved. Automatic retry is forbidden.");
            m.buttons = {{3, openLogsText(language)}, {4, leaveStoppedText(language)}};
            break;
        }
        // InvalidInp also ends here: it gets the generic texts and code, while m.kind still says
        // InvalidInp. The raw message is the only detail that tells such stops apart.
        default:
            m.code = "generic_stopped";
            m.title = ui::pickLanguageText(language, u"Обработка остановлена", u"Procesarea a fost oprită",
                                           u"Processing stopped");
            m.body =
                ui::pickLanguageText(language, u"Автоматическая обработка остановлена. См. технические подробности.",
                                     u"Procesarea automată a fost oprită. Consultați detaliile tehnice.",
                                     u"Automatic processing stopped. See technical details.");
            m.detail = wideText(facts.message);
            m.buttons = {{3, openLogsText(language)}, {4, leaveStoppedText(language)}};
            break;
    }
    // The 72-hour block gets one short phrase in the operator's language instead of the key=value
    // block, so neither the log folder nor the message appears in it. Without a known command it
    // names the open-receipt command.
    if (kind == StopNoticeKind::MevBlocked72h) {
        m.technicalDetails =
            u"DATECS -110210 / ERR_NAP_BLOCKED_72H, " +
            ui::pickLanguageText(language, u"команда ", u"comanda ", u"command ") +
            decimalText(facts.hasCommandCode ? facts.commandCode : device::datecs::kCmdOpenFiscalReceipt);
    } else {
        m.technicalDetails = technicalLines(kind, facts, logFolder);
    }
    return m;
}

void addMessageBoxButton(ui::MessageBoxSpec& spec, std::u16string label, std::int32_t resultId, bool isDefault) {
    spec.buttons.push_back({std::move(label), resultId, isDefault, false});
}

// Expects a model of the ZReportRequired kind. A generic model has two buttons, and its logs label
// would land on result 101, which means printing.
ui::MessageBoxSpec makeZStopNoticeBox(const StopNoticeModel& m) {
    ui::MessageBoxSpec spec;
    spec.title = m.title;
    spec.text = m.body + u"\n\n" + m.detail;
    if (!m.technicalDetails.empty()) spec.text += u"\n\n" + m.technicalDetails;
    auto label = [&m](std::size_t i, std::u16string_view fallback) {
        const std::u16string* l = buttonLabel(m, i);
        return l ? *l : std::u16string(fallback);
    };
    // Labels are taken from positions 0, 1, 3, 2: leaving it stopped is shown before the logs,
    // although the model lists them the other way round. The fallbacks serve only a model with too
    // few buttons.
    addMessageBoxButton(spec, label(0, u"Z"), 101, false);
    addMessageBoxButton(spec, label(1, u"Check"), 102, true);
    addMessageBoxButton(spec, label(3, u"Stop"), 103, false);
    addMessageBoxButton(spec, label(2, u"Log"), 104, false);
    return spec;
}

ui::MessageBoxSpec makeMevStopNoticeBox(const StopNoticeModel& m) {
    ui::MessageBoxSpec spec;
    spec.title = m.title;
    spec.text = m.body;
    // A named copy, because the loop below takes its address and the text must outlive the loop.
    const std::u16string firstAction = m.actionLines.empty() ? std::u16string() : m.actionLines.front();
    for (const std::u16string* part : {&m.detail, &firstAction, &m.technicalDetails}) {
        // Empty parts are skipped together with their separator, so no blank paragraphs appear.
        if (!part->empty()) spec.text += u"\n\n" + *part;
    }
    auto label = [&m](std::size_t i, std::u16string_view fallback) {
        const std::u16string* l = buttonLabel(m, i);
        return l ? *l : std::u16string(fallback);
    };
    // The result ids repeat the values of the kMevNotice constants in the header; change both
    // together.
    addMessageBoxButton(spec, label(0, u"Check again"), 201, true);
    addMessageBoxButton(spec, label(1, u"Later"), 202, false);
    addMessageBoxButton(spec, label(2, u"Move to Error"), 203, false);
    addMessageBoxButton(spec, label(3, u"Logs"), 204, false);
    return spec;
}

}  // namespace zlv::shell
