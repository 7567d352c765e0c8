/*
 * Holds a fixed catalog of register refusals and failures with operator texts in Russian, Romanian
 * and English, and finds entries by device error code or by key. Both lookups scan the same table,
 * which is built once and not changed afterwards, and hand back a copy of the entry or nothing.
 * The caller then asks that copy for its title, message or actions in one language.
 * describeDeviceErrorCode goes through the code lookup to make a single line of text. Nothing here
 * talks to the register or carries out a retry: mutationSafety, retryPolicy and the flags are only
 * data stored with each entry.
 */
#include "device/datecs/operator_incidents.h"

#include <array>

#include "device/datecs/error_codes.h"

namespace zlv::device::datecs {

namespace {

// Chooses one of three texts by an exact, case-sensitive match on the language code. It returns
// one of its own arguments by reference, so nothing is copied, and the result lives only as long
// as the string that was passed in. Pass stored strings, never temporaries: a u"..." literal would
// become a temporary string that is gone once the calling statement ends.
const std::u16string& pick(std::string_view language, const std::u16string& ru, const std::u16string& ro,
                           const std::u16string& en) {
    if (language == "ro") return ro;
    if (language == "en") return en;
    // Russian is the answer for everything else, not just "ru": an empty code, "RO" and "ro-RO"
    // all end here. A new language needs its own test above this line, or its users would get
    // Russian text without any error.
    return ru;
}

using IncidentTable = std::array<OperatorIncident, 6>;

// The catalog entries, in lookup order. Fields left out keep their defaults
// (0, false, empty).
const IncidentTable& incidents() {
    // A function-local static is built on the first call, and the language guarantees that this
    // happens once even when threads call together. So a lookup made from another file's static
    // initializer would still find a full table. When adding an entry, raise the size in
    // IncidentTable too: an extra entry does not compile, but a size that is too large leaves
    // default entries at the end, with code 0 and an empty key, and a lookup by the empty key
    // would then return one. The designated fields must stay in the order in which
    // OperatorIncident declares them.
    static const IncidentTable table = {{
        {
            .category = 1,
            .deviceErrorCode = kErrZReportRequired24h,
            .key = "z_report_required_24h",
            .titleRu = u"Требуется Z-отчёт",
            .titleRo = u"Este necesar raportul Z",
            .titleEn = u"Z report required",
            .messageRu = u"Касса не принимает новые чеки: прошло более 24 часов без Z-отчёта.",
            .messageRo = u"Aparatul de casă nu acceptă bonuri noi: au trecut peste 24 de ore fără raport Z.",
            .messageEn = u"The register will not accept new receipts: more than 24 hours without a Z report.",
            .actionsRu = u"Снять Z-отчёт; Проверить снова; Открыть папку журналов; Оставить остановленным",
            .actionsRo = u"Emite raportul Z; Verifică din nou; Deschide folderul cu jurnale; Lasă oprit",
            .actionsEn = u"Print Z report; Check again; Open logs; Leave stopped",
            .technicalNote =
                u"DATECS internal/status mapping ZReportRequired24h; observed device result -111024 at open-receipt "
                u"(command 48). Receipt did not open; subsequent sale/payment not sent.",
            .mutationSafety = 0,
            .retryPolicy = 1,
            .flagA = true,
            .flagB = true,
            .flagC = true,
        },
        {
            .category = 8,
            .deviceErrorCode = kErrNapBlocked72h,
            .key = "mev_blocked_72h",
            .titleRu = u"Касса заблокирована",
            .titleRo = u"Aparatul de casă este blocat",
            .titleEn = u"The register is blocked",
            .messageRu =
                u"Связь с сервером MEV отсутствовала более 72 часов. Касса отклонила операцию до открытия чека.",
            .messageRo =
                u"Legătura cu serverul MEV a lipsit mai mult de 72 de ore. Aparatul de casă a refuzat operațiunea "
                u"înainte de deschiderea bonului.",
            .messageEn =
                u"Communication with the MEV server was missing for more than 72 hours. The register refused the "
                u"operation before opening a receipt.",
            .actionsRu = u"Восстановите связь кассы с MEV и нажмите «Проверить снова». Если блокировка снята, Zelvane "
                         u"автоматически повторит это же задание.",
            .actionsRo =
                u"Restabiliți legătura aparatului de casă cu MEV și apăsați „Verifică din nou”. Dacă blocarea a fost "
                u"ridicată, Zelvane reîncearcă automat aceeași sarcină.",
            .actionsEn =
                u"Restore the register's MEV connection and press \u201CCheck again\u201D. If the block is cleared, "
                u"Zelvane automatically retries this same job.",
            .technicalNote =
                u"DATECS -110210 / ERR_NAP_BLOCKED_72H, command 48. Catalog mutationSafety is NoMutationOccurred. No "
                u"timer or background retry; operator Check-again may replay the same preserved job after read-only "
                u"90/76 confirms identity and a closed receipt.",
            .mutationSafety = 0,
            .retryPolicy = 1,
            .flagA = true,
            .flagB = true,
            .flagC = true,
        },
        {
            .category = 9,
            .deviceErrorCode = kErrNapEmptyData,
            .key = "nap_empty_data",
            .technicalNote =
                u"DATECS -110204 / ERR_NAP_EMPTY_DATA, command 48. Catalog mutationSafety is MutationMayHaveStarted "
                u"because a live cmd-76 CLOSED check is required to prove the receipt state. retryPolicy is "
                u"FailStopManualResolve. No automatic retry. Same-job replay remains only for catalogued -110210 on "
                u"command 48.",
            .mutationSafety = 1,
            .retryPolicy = 3,
            .flagA = true,
            .flagB = true,
            .flagC = true,
        },
        {
            .category = 12,
            .deviceErrorCode = kErrCommandNotPermitted,
            .key = "command_not_permitted_112005",
            .titleRu = u"Касса отклонила команду",
            .titleRo = u"Aparatul de casă a refuzat comanda",
            .titleEn = u"The register refused the command",
            .messageRu = u"Касса не разрешает завершить этот открытый чек с компьютера. Чек на кассе остаётся "
                         u"открытым. Zelvane не повторяет эту команду автоматически. DATECS -112005.",
            .messageRo =
                u"Aparatul de casă nu permite închiderea acestui bon deschis de pe computer. Bonul rămâne deschis. "
                u"Zelvane nu reîncearcă automat această comandă. DATECS -112005.",
            .messageEn =
                u"The register will not let this open receipt be finished from the computer. The receipt remains open. "
                u"Zelvane does not retry this command automatically. DATECS -112005.",
            .actionsRu =
                u"Закройте или аннулируйте чек на клавиатуре кассы, затем повторите проверку. Не повторять ту же "
                u"команду с компьютера.",
            .actionsRo = u"Închideți sau anulați bonul de pe tastatura aparatului de casă, apoi verificați din nou. Nu "
                         u"reîncercați aceeași comandă de pe computer.",
            .actionsEn =
                u"Close or cancel the receipt on the register keypad, then check again. Do not retry the same command "
                u"from the computer.",
            .technicalNote =
                u"DATECS ErrorCode -112005. Protocol 1.12 section 6 byte 1 bit 1 is COMMAND_NOT_PERMITTED; the numeric "
                u"-112005 is not listed in extractable protocol 1.12 / ErrorCodes PDF text. Founding analog is -112002 "
                u"(command not permitted / check KKM mode). Observed on DP-25MX commands 53 and 60 during Open Receipt "
                u"Recovery when the open receipt was not opened by command 48 in this PC session. Status A0 82 88 "
                u"includes GENERAL_ERROR, COMMAND_NOT_PERMITTED and FISCAL_RECEIPT_OPEN. mutationSafety is "
                u"MutationMayHaveStarted because 53/60 were sent; retryPolicy is None. Do not prepend command 48 onto an "
                u"already open receipt.",
            .mutationSafety = 1,
            .retryPolicy = 0,
            .flagA = false,
            .flagB = true,
            .flagC = true,
        },
        {
            .category = 12,
            .deviceErrorCode = kErrUnnamedOpenRefusal,
            .key = "open_fiscal_receipt_102000",
            .titleRu = u"Касса отклонила открытие чека",
            .titleRo = u"Aparatul de casă a refuzat deschiderea bonului",
            .titleEn = u"The register refused to open the receipt",
            .messageRu =
                u"Касса ответила кодом -102000 на команду открытия чека. Чек не открыт. Zelvane не повторяет "
                u"эту попытку автоматически. Мнемоника DATECS для -102000 в протоколе не назначена; соседний -102002 "
                u"(неверный пароль оператора) не доказывает значение.",
            .messageRo =
                u"Aparatul de casă a răspuns cu codul -102000 la deschiderea bonului. Bonul nu s-a deschis. Zelvane nu "
                u"reîncearcă automat. Protocolul DATECS nu atribuie o mnemonică pentru -102000; -102002 (parolă "
                u"operator greșită) nu dovedește sensul.",
            .messageEn =
                u"The register answered -102000 on the open-receipt command. The receipt did not open. Zelvane does not "
                u"retry this attempt automatically. The DATECS protocol catalog here does not assign a mnemonic for "
                u"-102000; adjacent -102002 (wrong operator password) is not proof of meaning.",
            .actionsRu =
                u"Проверьте бумагу и оператора на клавиатуре кассы. Новая продажа — это новая команда 48, не повтор "
                u"отказавшей попытки.",
            .actionsRo =
                u"Verificați hârtia și operatorul de pe tastatura aparatului de casă. O vânzare nouă este o comandă 48 "
                u"nouă, nu reluarea încercării refuzate.",
            .actionsEn =
                u"Check paper and the operator on the register keypad. A new sale is a new command 48, not a replay of "
                u"the refused attempt.",
            // The observation names neither the register's serial number nor the
            // operator password that the command 48 payload carried.
            .technicalNote =
                u"Observed 20.09.2026 DP-25MX, command 48 payload <redacted-cmd48-request> in a Success frame (27 ms) "
                u"after earlier identical payloads had opened receipts. Pre/post command 76 CLOSED Number=41 "
                u"Amount=0.00 Payed=0.00. Status bytes stayed 80 80 80 80 84 82 80 80. Fiscalized=0 is informational "
                u"and is not treated as the cause. ErrorCodes_20171117.pdf and protocol 1.12 extracts in this repository "
                u"do not name -102000. mutationSafety is NoMutationOccurred. retryPolicy is FailStopManualResolve. Do "
                u"not auto-retry. Do not invent ERR_OPER_* for this code.",
            .mutationSafety = 0,
            .retryPolicy = 3,
            .flagA = false,
            .flagB = true,
            .flagC = true,
        },
        {
            .category = 13,
            .deviceErrorCode = 0,
            .key = "ambiguous_post_mutation",
            .titleRu = u"Неоднозначный результат печати",
            .titleRo = u"Rezultat ambiguu al tipăririi",
            .titleEn = u"Ambiguous print result",
            .messageRu =
                u"Связь с кассой потеряна после возможного начала фискальной операции. Автоматический повтор запрещён.",
            .messageRo =
                u"Conexiunea cu aparatul de casă s-a pierdut după un posibil început al operațiunii fiscale. Reîncercarea "
                u"automată este interzisă.",
            .messageEn =
                u"Communication was lost after a fiscal mutation may have started. Automatic retry is forbidden.",
            .actionsRu = u"Проверить открытый чек; Открыть папку журналов; Оставить остановленным",
            .actionsRo = u"Verifică bonul deschis; Deschide folderul cu jurnale; Lasă oprit",
            .actionsEn = u"Check open receipt; Open logs; Leave stopped",
            .technicalNote = u"fail-stop: mutationMayHaveStarted without confirmed completion",
            .mutationSafety = 2,
            .retryPolicy = 3,
            .flagA = true,
            .flagB = true,
            .flagC = true,
        },
    }};
    // Hands out the one shared table by const reference, so the scans below copy nothing until an
    // entry matches.
    return table;
}

// Built during start-up, before any caller can ask, so that no lookup ever
// pays for (or races on) the construction.
[[maybe_unused]] const IncidentTable& kBuiltAtStart = incidents();

}  // namespace

// The reference points into this object. Keep the incident in a variable while the text is in use:
// binding the result of findOperatorIncidentByKey(key)->title("en") to a reference would leave it
// dangling, because the temporary copy dies at the end of that statement.
const std::u16string& OperatorIncident::title(std::string_view language) const {
    return pick(language, titleRu, titleRo, titleEn);
}
// There is no fallback between languages for an empty text. The entry "nap_empty_data" sets no
// title, message or actions, so all three methods return an empty string for it in every language,
// and a caller that shows these texts has to expect that.
const std::u16string& OperatorIncident::message(std::string_view language) const {
    return pick(language, messageRu, messageRo, messageEn);
}
// The result is one text for display, not a list with a fixed format. Some entries separate short
// actions with semicolons, as in "Print Z report; Check again; Open logs; Leave stopped", while
// others hold whole sentences, so splitting at semicolons does not work for every entry.
const std::u16string& OperatorIncident::actions(std::string_view language) const {
    return pick(language, actionsRu, actionsRo, actionsEn);
}

// Returns a copy, so the caller may keep or change it without touching the catalog. An empty
// result means only that the catalog has no entry for the code, not that the operation succeeded:
// -111016 and -102002 are named in error_codes.h, yet neither has an entry here.
std::optional<OperatorIncident> findOperatorIncidentByDeviceError(std::int32_t code) {
    // The entry "ambiguous_post_mutation" has deviceErrorCode 0 because no register code belongs
    // to it. Without this test, a caller passing 0 would be told of an ambiguous print result.
    // That entry can be reached by key only.
    if (code == 0) return std::nullopt;
    for (const auto& i : incidents()) {
        // The first match wins, so a second entry with the same code would never be found here.
        // The nonzero codes in the table are all different now, and a new entry has to keep them
        // so. The category is no substitute as an identifier: -112005 and -102000 both have
        // category 12.
        if (i.deviceErrorCode == code) return i;
    }
    return std::nullopt;
}

// Finds an entry by its exact key, including the one without a device code. Callers spell these
// keys as text, so renaming a key in the table raises no compile error; a caller with the old
// spelling simply gets nothing back.
std::optional<OperatorIncident> findOperatorIncidentByKey(std::string_view key) {
    for (const auto& i : incidents()) {
        if (i.key == key) return i;
    }
    return std::nullopt;
}

// Builds a line in English only, with the catalog key instead of the operator texts, so it needs
// no language argument. For example, -111024 gives "device error -111024 (z_report_required_24h)".
std::string describeDeviceErrorCode(std::int32_t code) {
    std::string out = "device error " + std::to_string(code);
    const auto incident = findOperatorIncidentByDeviceError(code);
    if (incident && !incident->key.empty()) {
        out += " (" + incident->key + ")";
    } else {
        // Reached by codes outside the catalog and also by 0, which the lookup rejects: -111016
        // gives "device error -111016 (no catalog entry)". The number is in the line either way,
        // so an unknown code is not lost.
        out += " (no catalog entry)";
    }
    return out;
}

}  // namespace zlv::device::datecs
