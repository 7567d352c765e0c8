/*
 * Turns one finished inspection result into text: a localized card with technical details, and an
 * English report of key and value lines. Nothing here talks to the register; the functions only
 * read the result passed in. The card builder composes its detail from the smaller formatters, and
 * the technical details reuse the same port and Z number texts. Values that were read and values
 * that were not are kept apart by the Known flags, so an unread fact shows fallback text 429 in
 * the receipt, fiscal and Z number lines instead of a "no".
 */
#include "core/checks/device_card.h"

#include "core/checks/vat_group_texts.h"
#include "core/util/text.h"
#include "ui/text_catalog.h"
#include "ui/text_format.h"

namespace zlv::core {

namespace {

using ui::uiText;

// The records hold UTF-8; the card shows UTF-16.
std::u16string widen(std::string_view text) { return core::utf8ToWide(text); }

std::u16string number(std::int64_t value) { return widen(std::to_string(value)); }

std::u16string pick(std::string_view language, std::u16string_view ru, std::u16string_view ro, std::u16string_view en) {
    return ui::pickLanguageText(language, ru, ro, en);
}

const std::u16string kDot = u" \u00B7 ";

// False covers both a closed receipt and a state that was not read, so it must not be taken as
// proof that the receipt is closed.
bool receiptOpenKnown(const CashRegisterInspectionResult& r) {
    return r.receiptStatusKnown && r.receiptStatus.receiptOpen;
}

std::u16string portText(const CashRegisterInspectionResult& r) {
    std::u16string text = widen(r.actualPort);
    // A speed of 0 or less counts as not known and leaves the port name alone.
    if (r.baud > 0) text += kDot + number(r.baud);
    return text;
}

std::u16string numberText(std::string_view language, const std::string& value) {
    return ui::formatNamedPlaceholders(uiText(666, language), {{u"number", widen(value)}});
}

bool isWhite(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r'; }

// Only the six ASCII whitespace characters are cut. For blank text b runs up to e, and the result
// is empty.
std::u16string trimWide(std::u16string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && isWhite(text[b])) ++b;
    while (e > b && isWhite(text[e - 1])) --e;
    return std::u16string(text.substr(b, e - b));
}

const char* zText(ZRequirementState state) {
    switch (state) {
        case ZRequirementState::Clear: return "Clear";
        case ZRequirementState::Required: return "Required";
        default: return "Unknown";
    }
}

}  // namespace

void appendWideNameValueLines(std::u16string& text, std::u16string_view name, std::u16string_view value) {
    if (!text.empty()) text += u"\r\n";
    text += name;
    text += u": ";
    text += value;
}

void appendWithSemicolon(std::u16string& text, std::u16string_view part) {
    if (part.empty()) return;
    if (!text.empty()) text += u"; ";
    text += part;
}

std::u16string formatVatTaxEntry(const VatRateEntry& entry, std::string_view language) {
    std::u16string cell(1, static_cast<char16_t>(entry.letter));
    cell += u" \u2014 ";
    if (entry.state == VatRateState::Exempt) {
        cell += uiText(427, language);
    } else {
        // The rate is held in hundredths of a percent: 2000 is shown as 20%.
        cell += number(entry.hundredths / 100) + u"%";
    }
    return cell;
}

// Lays the rates out in two TAB-separated columns, letters up to D on the left and later ones on
// the right. With A, B and E in use the rows are "A, TAB, E" and then "B" alone; a row with no
// left cell still starts with the TAB, which keeps the right column in place.
std::u16string formatVatRatesTable(const VatRatesRead& read, std::string_view language) {
    // The empty text for a failed read is what makes the device card fall back to the valVat
    // entries.
    if (!read.ok) return {};
    std::vector<std::u16string> left, right;
    for (const VatRateEntry& tax : read.taxes) {
        // Rates that are neither enabled nor exempt take no cell, so the rows close up and a
        // letter has no fixed row.
        if (tax.state != VatRateState::Enabled && tax.state != VatRateState::Exempt) continue;
        (tax.letter <= 'D' ? left : right).push_back(formatVatTaxEntry(tax, language));
    }
    std::u16string table;
    const std::size_t rows = std::max(left.size(), right.size());
    for (std::size_t i = 0; i < rows; ++i) {
        if (i > 0) table += u"\r\n";
        if (i < left.size()) table += left[i];
        if (i < right.size()) table += u"\t" + right[i];
    }
    return table;
}

std::u16string formatZReportNumberText(const CashRegisterInspectionResult& r, std::string_view language) {
    if (!r.receiptStatusKnown) return uiText(429, language);
    return numberText(language, std::to_string(r.receiptStatus.answerField4));
}

// Collects the conditions worth reporting, in a fixed order: no connection, open receipt, Z
// report, not fiscalized. Several can appear together; text 658 stands only when none applies.
std::u16string formatDeviceStatusLine(const CashRegisterInspectionResult& r, std::string_view language) {
    std::u16string text;
    if (!r.connected) appendWithSemicolon(text, uiText(389, language));
    if (receiptOpenKnown(r)) appendWithSemicolon(text, uiText(659, language));
    if (r.zCurrentState == ZRequirementState::Required) {
        appendWithSemicolon(text, uiText(669, language));
    } else if (r.zCurrentState == ZRequirementState::Unknown && r.connected) {
        // An unknown Z state is mentioned only for a connected register; without a connection the
        // first part already accounts for it.
        appendWithSemicolon(text, uiText(670, language));
    }
    if (r.fiscalizedKnown && !r.fiscalized) appendWithSemicolon(text, uiText(668, language));
    return text.empty() ? uiText(658, language) : text;
}

// Model, number and port lines are left out when empty, while receipt, Z number and fiscal state
// are present in every summary. The last line has no CR LF, so the caller has to add one before
// appending more.
std::u16string formatDeviceSummaryLines(const CashRegisterInspectionResult& r, std::string_view language) {
    std::u16string text;
    const auto line = [&text](const std::u16string& l) {
        text += l;
        text += u"\r\n";
    };
    if (!r.model.empty()) line(pick(language, u"Модель: ", u"Model: ", u"Model: ") + widen(r.model));
    if (!r.ecc.empty()) line(uiText(192, language) + u": " + widen(r.ecc));
    if (!r.actualPort.empty()) line(pick(language, u"Порт: ", u"Port: ", u"Port: ") + portText(r));
    std::u16string receipt = uiText(429, language);
    if (r.receiptStatusKnown) receipt = uiText(r.receiptStatus.receiptOpen ? 444 : 445, language);
    line(uiText(649, language) + u": " + receipt);
    line(uiText(650, language) + u": " + formatZReportNumberText(r, language));
    std::u16string fiscal = uiText(429, language);
    if (r.fiscalizedKnown)
        fiscal = r.fiscalized ? pick(language, u"да", u"da", u"yes") : pick(language, u"нет", u"nu", u"no");
    text += uiText(651, language) + u": " + fiscal;
    return text;
}

ui::SettingsCheckMessage buildDeviceCardTexts(const CashRegisterInspectionResult& r, std::string_view language) {
    ui::SettingsCheckMessage card;
    card.caption = uiText(624, language);
    card.detailsInline = false;
    const bool zClear = r.zCurrentState == ZRequirementState::Clear;
    // Success and warning are computed separately and are not opposites. A connected register with
    // a clear Z state, no open receipt and a known non-fiscalized state sets both; a disconnected
    // one with nothing else known sets neither.
    card.success = r.connected && zClear && !receiptOpenKnown(r);
    card.warning = (r.connected && !zClear) || (r.fiscalizedKnown && !r.fiscalized) || receiptOpenKnown(r);

    const std::u16string dash = uiText(429, language);
    std::u16string& d = card.detail;
    std::u16string registerValue = dash;
    // Either part may be missing: the separator goes in only between a model and a number, and the
    // fallback text stays when both are empty.
    if (!r.model.empty() || !r.ecc.empty()) {
        registerValue = widen(r.model);
        if (!r.ecc.empty()) {
            if (!r.model.empty()) registerValue += kDot;
            registerValue += numberText(language, r.ecc);
        }
    }
    appendWideNameValueLines(d, uiText(648, language), registerValue);
    std::u16string connection;
    // A known port is shown even if the register is not connected; the "not connected" text 389 is
    // used only when there is no port to name.
    if (!r.actualPort.empty()) {
        connection = portText(r);
    } else {
        connection = r.connected ? dash : uiText(389, language);
    }
    appendWideNameValueLines(d, uiText(647, language), connection);
    std::u16string fiscal = dash;
    if (r.fiscalizedKnown) fiscal = uiText(r.fiscalized ? 663 : 664, language);
    appendWideNameValueLines(d, uiText(651, language), fiscal);
    appendWideNameValueLines(d, uiText(650, language), formatZReportNumberText(r, language));

    // The table from the rates read comes first. It is empty when that read failed or when no rate
    // is enabled or exempt, and the valVat summary then takes its place.
    const std::u16string table = formatVatRatesTable(r.followUp, language);
    if (!table.empty()) {
        if (!d.empty()) d += u"\r\n";
        d += uiText(654, language) + u":\r\n" + table;
    } else {
        std::u16string value = formatVatGroupsSummary(r.followUp.valVat.entries, language);
        // Registers other than the DP-05L get note 656 after the summary. An empty summary gets no
        // note, so that the fallback below can still replace it.
        if (!value.empty() && !isDp05lModel(r.model)) value += kDot + uiText(656, language);
        if (value.empty()) value = dash;
        // The value shares one line with its name, so line breaks inside the summary become
        // spaces. They are replaced one for one: a CR LF pair leaves two spaces.
        for (char16_t& c : value) {
            if (c == u'\r' || c == u'\n') c = u' ';
        }
        appendWideNameValueLines(d, uiText(654, language), value);
    }
    appendWideNameValueLines(d, uiText(657, language), formatDeviceStatusLine(r, language));

    std::u16string& t = card.technicalDetails;
    t = formatDeviceSummaryLines(r, language);
    // The leading CR LF ends the last summary line, which comes without one.
    t += u"\r\n" + uiText(665, language) + u"\r\n";
    // The key and value text goes in as it stands, with no break added; its own ending decides
    // where the next line begins.
    t += widen(r.keyValueText);
    const std::string command50 = formatCommand50Line(r.followUp);
    if (!command50.empty()) t += widen(command50) + u"\r\n";
    const std::string valVat = formatValVatDiscovery(r.followUp.valVat.entries);
    if (!valVat.empty()) t += u"valVat: " + widen(valVat) + u"\r\n";
    return card;
}

// Writes the keys in a fixed order and in English whatever the UI language is. A missing text
// leaves its key with an empty value; only baud, receiptOpen and zNumber drop the whole line.
std::string formatDiagnosticsReport(const CashRegisterInspectionResult& r, std::string_view version,
                                    std::string_view buildStamp, std::string_view generatedAt) {
    std::string out;
    const auto line = [&out](std::string_view key, std::string_view value) {
        out += key;
        out += value;
        out += "\r\n";
    };
    const auto bit = [](bool v) { return v ? "1" : "0"; };
    line("Zelvane", "");
    line("version: ", version);
    line("build: ", buildStamp);
    line("generated: ", generatedAt);
    line("configuredPort: ", r.configuredPort);
    line("actualPort: ", r.actualPort);
    if (r.baud > 0) line("baud: ", std::to_string(r.baud));
    line("connectionType: ", device::datecs::datecsConnectionTypeName(r.connectionType));
    line("protocol: ", r.protocol);
    line("model: ", r.model);
    line("ecc: ", r.ecc);
    line("firmwareRevision: ", r.firmwareRevision);
    line("command90: ", r.command90Raw);
    line("command74: ", r.command74Raw + "  status=" + r.command74StatusHex);
    line("command76: ", r.command76Fields + "  status=" + r.command76StatusHex);
    line("deviceTime: ", r.deviceTime);
    // "unknown" keeps an unread fiscal state apart from a register that answered 0.
    line("fiscalized: ", r.fiscalizedKnown ? bit(r.fiscalized) : "unknown");
    line("readiness: ", r.readiness);
    line("zRequired: ", bit(r.zRequired));
    line("zCurrentState: ", zText(r.zCurrentState));
    line("zCommand74Required: ", bit(r.zCommand74Required));
    line("zDfrNeeded: ", r.dfrNeeded == DeviceParameterFlag::Off  ? "0"
                         : r.dfrNeeded == DeviceParameterFlag::On ? "1"
                                                                  : "unknown");
    line("zDfrRaw: ", r.dfrRaw);
    line("zBlock24h: ", zText(r.block24hState));
    line("zBlock24hRaw: ", r.block24hRaw);
    line("zBlock24hStale: ", bit(r.block24hStale));
    line("command50: ", formatCommand50Line(r.followUp));
    line("valVat: ", formatValVatDiscovery(r.followUp.valVat.entries));
    // Names where the VAT data came from: a successful rates read wins for every model, and the
    // model name matters only after that read failed.
    const char* vatSource = r.followUp.ok         ? "command50 TaxA-TaxG authoritative"
                            : r.model == "DP-05L" ? "valVat DP-05L index map fallback"
                                                  : "command50 unavailable; conservative fallback";
    line("vatSource: ", vatSource);
    // Without a receipt read both lines are absent, so a 0 here is a value that was really read.
    if (r.receiptStatusKnown) {
        line("receiptOpen: ", bit(r.receiptStatus.receiptOpen));
        line("zNumber: ", std::to_string(static_cast<std::uint32_t>(r.receiptStatus.answerField4)));
    }
    line("lastDeviceError: ", r.lastDeviceError);
    return out;
}

bool containsSecretMarker(std::u16string_view text) {
    // Markers are matched with letter case as written, also inside longer words, so a new marker
    // must be spelled exactly as it occurs in the text.
    for (const std::u16string_view marker : {u"privateKey", u"signature=", u"password", u"cardPan", u"iban"}) {
        if (text.find(marker) != std::u16string_view::npos) return true;
    }
    return false;
}

// The fallback is trimmed too, and the result is still empty when both texts are blank.
std::u16string trimmedOrFallback(std::u16string_view value, std::u16string_view fallback) {
    std::u16string trimmed = trimWide(value);
    return trimmed.empty() ? trimWide(fallback) : trimmed;
}

}  // namespace zlv::core
