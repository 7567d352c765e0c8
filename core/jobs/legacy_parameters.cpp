/*
 * Sorts the fields of one parsed command into named values for its type and records what is wrong
 * as issues instead of failing. The payload loses its header, is split by a separator that depends
 * on its content and the command type, and a switch then fills the group for that type and sets
 * its flag. Payment, cash, discount and text values are views into the command's text, so that
 * text must outlive them. A separate function prepares a pass-through payload for display by
 * running its data through redaction.
 */
#include "core/jobs/legacy_parameters.h"

#include <limits>
#include <utility>

#include "core/util/redact.h"
#include "core/util/text.h"

namespace zlv::core {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(std::string_view text) { return trimJobWhitespace(text).empty(); }

// Calls take(piece) for each piece of splitOnCharacter in turn.
template <typename Take>
void forEachPiece(std::string_view text, char separator, Take&& take) {
    // Unlike the semicolon split, this one keeps a trailing empty piece: "a" followed by a tab
    // gives "a" and "", and empty text gives one empty piece. Doubled separators also give empty
    // pieces, so "5  2" split at spaces has three.
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            take(trimJobWhitespace(text.substr(start)));
            return;
        }
        take(trimJobWhitespace(text.substr(start, at - start)));
        start = at + 1;
    }
}

// Calls take(field) for each field of splitLegacyFields in turn.
template <typename Take>
void forEachLegacyField(std::string_view payload, LegacyCommandType type, Take&& take) {
    if (!payload.empty() &&
        (payload.find(';') != std::string_view::npos || payload.find(',') != std::string_view::npos)) {
        // A comma brings a payload here but does not split it: "1,5" is a single field. Fiscal
        // text keeps the spaces around its fields, other types have them trimmed.
        forEachSemicolonField(payload, type == LegacyCommandType::FiscalText, take);
        return;
    }
    if (type == LegacyCommandType::FiscalText) {
        if (!payload.empty()) take(payload);
        return;
    }
    const std::string_view trimmed = trimJobWhitespace(payload);
    if (trimmed.empty()) return;
    // A tab wins over spaces, so a sale name may contain spaces when tabs divide the fields: "Milk
    // 1L", "2.50" and "1" stay three pieces.
    if (trimmed.find('\t') != std::string_view::npos) {
        forEachPiece(trimmed, '\t', take);
        return;
    }
    // For these types a space can divide fields. For the others it is part of the text, and the
    // trimmed payload is passed on as one field.
    const bool spaceSplits = type == LegacyCommandType::SaleItem || type == LegacyCommandType::Payment ||
                             type == LegacyCommandType::CashInOut || type == LegacyCommandType::PassThrough350;
    if (spaceSplits && trimmed.find(' ') != std::string_view::npos) {
        forEachPiece(trimmed, ' ', take);
        return;
    }
    take(trimmed);
}

// The first fields of a line (all that the sale, payment, cash and discount
// groups read) and how many fields the line has, without a list.
struct LeadingFields {
    // The sale branch reads up to index 5, and operator[] does not check its index. Code that
    // reads a further field must raise this number first.
    static constexpr std::size_t kKept = 6;
    std::string_view field[kKept];
    std::size_t count = 0;

    LeadingFields(std::string_view payload, LegacyCommandType type) {
        forEachLegacyField(payload, type, [this](std::string_view f) {
            // Fields beyond the kept ones are still counted, so count is the true number of fields
            // and may exceed kKept. Places without a field stay empty views.
            if (count < kKept) field[count] = f;
            ++count;
        });
    }
    std::string_view operator[](std::size_t i) const { return field[i]; }
};

// The first two fields of a group (payment type and amount, cash operation
// and amount, discount code and value).
void fillTwoFieldGroup(const LeadingFields& f, bool& has, std::string_view& first, std::string_view& second) {
    // The flag tells which kind of command this was, not that values were found: it is set even
    // when the line has no fields, and the two outputs then keep what they held.
    has = true;
    if (f.count >= 1) first = f[0];
    if (f.count >= 2) second = f[1];
}

}  // namespace

// Line number and token come from this object, so they must be set before the first issue is
// added. The token is copied as a string for the issue.
void LegacyCommandParameters::addIssue(PipelineIssueSeverity severityValue, std::string messageText) {
    LegacyParameterIssue issue;
    issue.lineNumber = lineNumber;
    issue.token = std::string(token);
    issue.severity = severityValue;
    issue.message = std::move(messageText);
    issues.push_back(std::move(issue));
}

std::vector<std::string_view> splitOnCharacter(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    forEachPiece(text, separator, [&pieces](std::string_view piece) { pieces.push_back(piece); });
    return pieces;
}

std::vector<std::string_view> splitLegacyFields(std::string_view payload, LegacyCommandType type) {
    std::vector<std::string_view> fields;
    forEachLegacyField(payload, type, [&fields](std::string_view field) { fields.push_back(field); });
    return fields;
}

bool isTaxGroupLetter(std::string_view text) {
    const std::string_view t = trimJobWhitespace(text);
    if (t.size() != 1) return false;
    const char c = t[0];
    return (c >= 'A' && c <= 'G') || (c >= 'a' && c <= 'g');
}

// value is written only on success. Leading zeros are accepted, so "007" gives 7, while "100",
// "-1" and blank text are refused.
bool parseDepartmentNumber(std::string_view text, int& value) {
    const std::string_view t = trimJobWhitespace(text);
    if (t.empty()) return false;
    long long v = 0;
    for (char c : t) {
        if (!isDigit(c)) return false;
        v = v * 10 + (c - '0');
        // Checking after each digit keeps v within int range before the next multiplication by
        // ten, so a long row of digits cannot overflow the long long.
        if (v > std::numeric_limits<int>::max()) return false;  // too large for an int
    }
    if (v > 99) return false;
    value = static_cast<int>(v);
    return true;
}

// Tells a price from a tax letter or other text in a sale line, by form alone. "12.50" and "-3"
// pass; ".5" has no digit before the point, "12." none after it and "1.234" too many, so they
// fail.
bool isPriceText(std::string_view text) {
    std::string_view t = trimJobWhitespace(text);
    if (t.empty()) return false;
    if (t.front() == '+') return false;
    if (t.front() == '-') t.remove_prefix(1);
    if (t.empty()) return false;
    std::size_t before = 0;
    std::size_t after = 0;
    bool dot = false;
    for (char c : t) {
        if (c == '.') {
            if (dot) return false;
            dot = true;
        } else if (isDigit(c)) {
            (dot ? after : before) += 1;
        } else {
            return false;
        }
    }
    if (before == 0) return false;
    if (dot && (after == 0 || after > 2)) return false;
    return true;
}

namespace {

// A decimal number as a job file writes one: an optional minus, digits, and
// at most one point followed by digits. Its count of decimals, or nothing
// for a text of another form ("1e2", "1,5", "abc").
std::optional<std::size_t> decimalsOfNumber(std::string_view text) {
    std::string_view t = trimJobWhitespace(text);
    if (!t.empty() && t.front() == '-') t.remove_prefix(1);
    std::size_t before = 0;
    std::size_t after = 0;
    bool dot = false;
    for (char c : t) {
        if (c == '.') {
            if (dot) return std::nullopt;
            dot = true;
        } else if (isDigit(c)) {
            (dot ? after : before) += 1;
        } else {
            return std::nullopt;
        }
    }
    // At least one digit must stand before a point and, if there is a point, one after it: "5"
    // gives 0 and "1.2345" gives 4, while "-", ".5" and "5." give nothing. The number of decimals
    // is left to the caller to judge, unlike in isPriceText.
    if (before == 0 || (dot && after == 0)) return std::nullopt;
    return after;
}

// The decimals a sale line's price and quantity may carry: cents, and the
// register's quantity resolution.
constexpr std::size_t kPriceDecimals = 2;
constexpr std::size_t kQuantityDecimals = 6;

// A price or quantity the planner could not read is named for what is wrong
// with it, so that the refusal is not read as a zero.
void checkSaleNumbers(LegacyCommandParameters& p) {
    const auto check = [&p](std::string_view text, const char* what, std::size_t maxDecimals) {
        // A blank value is passed over without an issue; a line with too few fields gets its own
        // warning in parseLegacyParameters.
        if (isBlank(text)) return;
        const std::string shown(trimJobWhitespace(text));
        const std::optional<std::size_t> decimals = decimalsOfNumber(text);
        if (!decimals) {
            p.addIssue(PipelineIssueSeverity::Error, std::string("Sale item ") + what + " is not a number: " + shown);
        } else if (*decimals > maxDecimals) {
            p.addIssue(PipelineIssueSeverity::Error, std::string("Sale item ") + what + " has more than " +
                                                         std::to_string(maxDecimals) + " decimals: " + shown);
        }
    };
    // In the layout with the price in field 2 the price has already passed isPriceText, so this
    // check matters for the layout with a tax letter, where the price is taken unexamined. A
    // quantity of "1.2345678" has seven decimals and is reported in either layout.
    check(p.sale.price, "price", kPriceDecimals);
    check(p.sale.quantity, "quantity", kQuantityDecimals);
}

}  // namespace

LegacyCommandParameters parseLegacyParameters(const LegacyCommand& command) {
    LegacyCommandParameters p;
    // These are set before the switch because addIssue copies the line number and token into each
    // issue.
    p.type = command.type;
    p.lineNumber = command.lineNumber;
    p.token = command.token;

    // The parser has dropped the header for letter lines but not for "350" lines or for payloads
    // set by hand, so it is done here for every command.
    const std::string_view payload = legacyHeaderStripped(command.rawPayload());

    switch (command.type) {
        case LegacyCommandType::SaleItem: {
            const LeadingFields f(payload, command.type);
            const std::size_t n = f.count;
            p.hasSale = true;
            if (n >= 1) p.sale.name = f[0];
            // First layout: name, tax letter, price, quantity. "Milk;A;2.50;1" gives tax group A,
            // price 2.50 and quantity 1; a fifth or later field is not read here.
            if (n >= 4 && isTaxGroupLetter(f[1])) {
                p.sale.taxGroup = f[1];
                p.sale.price = f[2];
                p.sale.quantity = f[3];
            } else if (n >= 3 && isPriceText(f[1])) {
                // Second layout: name, price, quantity, then optional department, fifth field and
                // tax. "Milk;2.50;1;3;;B" gives department 3, no fifth field and tax group B.
                p.sale.price = f[1];
                p.sale.quantity = f[2];
                if (n >= 4) {
                    // The flag records that something was written in the field, even if it turns
                    // out not to be a valid department. In that case the department keeps its
                    // former value and an error is added.
                    p.sale.departmentGiven = !isBlank(f[3]);
                    if (p.sale.departmentGiven) {
                        int department = 0;
                        if (parseDepartmentNumber(f[3], department)) {
                            p.sale.department = department;
                        } else {
                            p.addIssue(PipelineIssueSeverity::Error,
                                       "Sale item department must be an integer 0..99: " + std::string(f[3]));
                        }
                    }
                }
                if (n >= 5 && !isBlank(f[4])) p.sale.fifthField = f[4];
                if (n >= 6 && !isBlank(f[5])) {
                    const std::string_view tax = trimJobWhitespace(f[5]);
                    bool digitsOnly = !tax.empty();
                    for (char c : tax) digitsOnly = digitsOnly && isDigit(c);
                    // A numeric tax code may have any number of digits and is kept as text. Text
                    // such as "H" or "2%" is reported and the tax group stays unset.
                    if (isTaxGroupLetter(tax) || digitsOnly) {
                        p.sale.taxGroup = f[5];
                    } else {
                        p.addIssue(PipelineIssueSeverity::Error,
                                   "Sale item tax must be a letter A-G or a numeric tax code: " + std::string(f[5]));
                    }
                }
            } else if (n >= 2) {
                p.addIssue(PipelineIssueSeverity::Error,
                           "Sale item field 2 is neither a tax group letter A-G nor a price: " + std::string(f[1]));
            }
            // This must follow the branches above, which decide the fields that count as price and
            // quantity.
            checkSaleNumbers(p);
            if (n < 3)
                p.addIssue(PipelineIssueSeverity::Warning,
                           "Sale item command expected at least 3 fields: name, price, quantity");
            break;
        }
        case LegacyCommandType::Payment: {
            const LeadingFields f(payload, command.type);
            if (f.count >= 1) {
                // A second field that is present but blank counts as missing, the same as no
                // second field.
                const bool amountMissing = f.count == 1 || isBlank(f[1]);
                const std::string_view type = trimJobWhitespace(f[0]);
                // Types "7" and "8" may come without an amount. The comparison is on text, so "07"
                // is not excused. A line with no fields at all adds no issue here.
                if (amountMissing && type != "7" && type != "8") {
                    p.addIssue(PipelineIssueSeverity::Error, "Payment command with payment type requires amount");
                }
            }
            fillTwoFieldGroup(f, p.hasPayment, p.paymentType, p.paymentAmount);
            break;
        }
        case LegacyCommandType::CashInOut: {
            const LeadingFields f(payload, command.type);
            fillTwoFieldGroup(f, p.hasCash, p.cashOperation, p.cashAmount);
            // The number of fields is tested, not their content: "1;" has one field and is warned
            // about, while "1;;" has an empty second field and is not.
            if (f.count < 2)
                p.addIssue(PipelineIssueSeverity::Warning, "Cash movement command expected operation code and amount");
            break;
        }
        case LegacyCommandType::DiscountOrSurcharge: {
            const LeadingFields f(payload, command.type);
            fillTwoFieldGroup(f, p.hasDiscount, p.discountCode, p.discountValue);
            if (f.count < 2) p.addIssue(PipelineIssueSeverity::Warning, "Discount command expected code and value");
            break;
        }
        case LegacyCommandType::FiscalText:
        case LegacyCommandType::NonFiscalText:
        case LegacyCommandType::Display:
        case LegacyCommandType::OpenDrawer:
        case LegacyCommandType::OpenNonFiscal:
        case LegacyCommandType::KnownPlaceholderH:
        case LegacyCommandType::KnownPlaceholderF:
            p.hasText = true;
            p.textFields = splitLegacyFields(payload, command.type);
            // If no field is left after the header is dropped, the text falls back to the trimmed
            // payload, which may still contain that header.
            p.text = !p.textFields.empty() ? p.textFields[0] : trimJobWhitespace(command.rawPayload());
            break;
        case LegacyCommandType::PassThrough350:
            p.hasPassThrough = true;
            // The full payload is kept with any header, while the fields below come from the
            // stripped one. For "1,2;5" the payload stays whole and the one field is "5"; "48;1,2"
            // has no comma before its ";" and keeps both fields.
            p.passThroughPayload = trimJobWhitespace(command.rawPayload());
            p.passThroughFields = splitLegacyFields(payload, command.type);
            break;
        case LegacyCommandType::CancelReceipt:
        case LegacyCommandType::XReport:
        case LegacyCommandType::ZReport:
        case LegacyCommandType::Beep:
        case LegacyCommandType::Duplicate: break;
        // Type, line number and token are still filled in, so the caller can name the line
        // although no group is set.
        default: p.addIssue(PipelineIssueSeverity::Warning, "Unknown command is not parameter-parsed"); break;
    }
    return p;
}

// Payloads whose first field is not the number 48 are returned unchanged. For 48 the part after
// the first ";" goes through redactCommandPayload, and tabs are put back in the spelling the input
// used.
std::string shownPassThroughPayload(std::string_view payload) {
    constexpr std::string_view kTabToken = "[TAB]";
    const std::size_t semicolon = payload.find(';');
    if (semicolon == std::string_view::npos) return std::string(payload);
    const std::string code = trimAsciiWhitespace(payload.substr(0, semicolon));
    std::int32_t value = 0;
    for (const char c : code) {
        // The limit is tested before the multiplication, so value can reach at most 1000 * 10 + 9
        // = 10009 however many digits follow. Leading zeros do not matter: "048" also counts as
        // 48.
        if (c < '0' || c > '9' || value > 1000) return std::string(payload);
        value = value * 10 + (c - '0');
    }
    if (code.empty() || value != 48) return std::string(payload);
    const std::string_view raw = payload.substr(semicolon + 1);
    std::string data;
    for (std::size_t i = 0; i < raw.size();) {
        // Written "[TAB]" marks become real tabs so that the redaction sees the tab characters
        // themselves. Near the end of raw, compare works on the shorter rest, which cannot match,
        // and the character is copied.
        if (raw.compare(i, kTabToken.size(), kTabToken) == 0) {
            data += '\t';
            i += kTabToken.size();
        } else {
            data += raw[i++];
        }
    }
    // One mark anywhere in the input decides the spelling for the whole output: real tabs that
    // stood beside it are then shown as "[TAB]" too.
    const bool tokens = raw.find(kTabToken) != std::string_view::npos;
    // The code and its ";" are copied as written, including any spaces around the number, since
    // just the data after them is redacted.
    std::string shown(payload.substr(0, semicolon + 1));
    for (const char c : redactCommandPayload(48, data)) {
        if (c == '\t' && tokens) {
            shown += kTabToken;
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace zlv::core
