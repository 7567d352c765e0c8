/*
 * Plays the register: a command code and its data go in, and an answer comes out together with
 * effect lines handed to a sink. The execute method checks the size, the printer and the list of
 * unknown commands, then passes the tab-separated fields to a handler. The handlers share the
 * settings and counters, the single open document and the list of stored receipts. A receipt goes
 * from opening through sales and payment to closing, which stores it and resets the document.
 * State can also be dumped as key=value text and loaded back. The current time comes in as an
 * argument.
 */
#include "tools/sim/sim_model.h"

#include <cstdio>
#include <sstream>

#include "tools/sim/sim_journal.h"
#include "tools/sim/sim_time.h"

namespace zlv::sim {

namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kTaxLinkLimit = 72 * 3600;
// The longest item name command 49 accepts; a longer one is refused.
constexpr std::size_t kMaxItemName = 72;
// The register's other field limits (X series programmer's manual 2.02);
// amounts in hundredths, quantities in thousandths. A field past its limit
// is refused with the value-range code.
constexpr int kMaxOperator = 30;                             // 48: operator 1..30
constexpr int kMaxOperatorPassword = 8;                      // 48: 1..8 digits
constexpr int kMaxTill = 99999;                              // 48: till 1..99999
constexpr int kMaxTaxGroup = 8;                              // 49: '1'..'8' (A..H)
constexpr std::int64_t kMaxPrice = 999999999;                // 49: 9999999.99
constexpr std::int64_t kMaxQuantity = 999999999;             // 49: 999999.999
constexpr std::int64_t kMaxLineTotal = 999999999;            // 49: price x quantity 9999999.99
constexpr std::size_t kMaxUnit = 6;                          // 49: unit 1..6 characters
constexpr std::int64_t kMaxPercent = 9999;                   // 49, 51: 0.01..99.99 %
constexpr std::int64_t kMaxSaleCorrection = 999999999;       // 49: 0.01..9999999.99
constexpr std::int64_t kMaxSubtotalCorrection = 2147483647;  // 51: 0.01..21474836.47
constexpr std::int64_t kMaxAmount = 999999999;               // 53 payment, 70 cash: 9999999.99
constexpr int kFreeTextMargin = 2;                           // 54, 42: print columns - 2 characters
constexpr std::size_t kMaxRequestData = 213;                 // any request: 0..213 data bytes

// The answer starts with code 0 and a TAB. Fields are ended by TABs, not separated by them, so a
// caller that passes rest puts a TAB after its last field too.
ModelAnswer ok(const std::string& rest = "") { return {"0\t" + rest, {}}; }

// The manual: no data, and the status bit "invalid command code".
ModelAnswer unknownCommand() {
    ModelAnswer a;
    a.setBits[0] = 0x22;
    return a;
}

// Sets no status bits: a command refused because of the register's state shows only in the code,
// while syntax() below marks the status bytes as well.
ModelAnswer fail(int code) { return {std::to_string(code) + "\t", {}}; }

// A malformed or out-of-range field: the code and the syntax-error bits.
ModelAnswer syntax(int code = err::kSyntax) {
    ModelAnswer a = fail(code);
    a.setBits[0] = 0x21;
    return a;
}

// The limit of nine digits keeps std::stoi in range for the callers, since 999999999 fits in a
// 32-bit int. An empty string is not a number.
bool allDigits(const std::string& s) {
    if (s.empty() || s.size() > 9) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Signs, spaces and empty text give nothing, so a result lies in 0..999999999. Callers therefore
// test for zero and the upper limit, and some need no test for negative values.
std::optional<int> smallInt(const std::string& s) {
    if (!allDigits(s)) return std::nullopt;
    return std::stoi(s);
}

// Quantity with at most three decimals, in thousandths.
std::optional<std::int64_t> parseQuantity(const std::string& s) {
    // "1.5" gives 1 * 1000, then 5 * 100 for the first decimal, so 1500. Both ".5" and "2." are
    // refused: a point needs digits on each side.
    const std::size_t dot = s.find('.');
    const std::string whole = dot == std::string::npos ? s : s.substr(0, dot);
    const std::string frac = dot == std::string::npos ? "" : s.substr(dot + 1);
    if (whole.empty() || whole.size() > 7 || frac.size() > 3) return std::nullopt;
    if (!allDigits(whole) || (!frac.empty() && !allDigits(frac))) return std::nullopt;
    if (dot != std::string::npos && frac.empty()) return std::nullopt;
    std::int64_t v = std::stoll(whole) * 1000;
    std::int64_t scale = 100;
    for (char c : frac) {
        v += (c - '0') * scale;
        scale /= 10;
    }
    return v;
}

// A field that was not sent reads as empty, so handlers treat a missing optional field and an
// empty one alike.
std::string field(const std::vector<std::string>& f, std::size_t i) { return i < f.size() ? f[i] : std::string(); }

std::string rateText(std::int32_t hundredths) { return moneyText(hundredths); }

std::string joinList(const std::vector<std::string>& v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) out += (i ? "," : "") + v[i];
    return out;
}

// Empty text gives an empty list, and a trailing comma adds no item, but an empty item in the
// middle is kept: "a,,b" gives three items.
std::vector<std::string> splitList(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, ',')) out.push_back(item);
    return out;
}

// The commands refused while the cover is open or the paper is out. Commands left out of the list,
// such as 74 and 76, still answer then, so the host can ask what is wrong.
bool isPrintingCommand(int cmd) {
    switch (cmd) {
        case 38:
        case 39:
        case 42:
        case 48:
        case 49:
        case 51:
        case 53:
        case 54:
        case 56:
        case 60:
        case 69:
        case 70:
        case 84:
        case 109:
        case 125: return true;
        default: return false;
    }
}

}  // namespace

// Each TAB ends a field, and text after the last TAB counts only when there is some. So "a<TAB>"
// is one field, "a<TAB><TAB>b" is three with an empty one in the middle, and empty data gives
// none.
std::vector<std::string> requestFields(const std::string& data) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = data.find('\t', start);
        if (tab == std::string::npos) {
            if (start < data.size()) out.push_back(data.substr(start));
            break;
        }
        out.push_back(data.substr(start, tab - start));
        start = tab + 1;
    }
    return out;
}

// Takes no sign; callers that allow a negative amount strip the '-' first and negate the result.
// "12.5" gives 1200 + 50 = 1250 and "12.05" gives 1205, so a single decimal counts as tenths.
std::optional<std::int64_t> parseMoney(const std::string& s) {
    const std::size_t dot = s.find('.');
    const std::string whole = dot == std::string::npos ? s : s.substr(0, dot);
    const std::string frac = dot == std::string::npos ? "" : s.substr(dot + 1);
    if (whole.empty() || whole.size() > 10 || frac.size() > 2) return std::nullopt;
    // Checked digit by digit because allDigits stops at nine and the whole part may have ten here.
    for (char c : whole) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    if (dot != std::string::npos && frac.empty()) return std::nullopt;
    if (!frac.empty() && !allDigits(frac)) return std::nullopt;
    std::int64_t v = std::stoll(whole) * 100;
    if (frac.size() == 1) v += (frac[0] - '0') * 10;
    if (frac.size() == 2) v += std::stoi(frac);
    return v;
}

// The sign is split off before the division. For -5 the whole part is 0, which carries no sign, so
// "-0.05" would otherwise lose its minus.
std::string moneyText(std::int64_t cents) {
    const bool neg = cents < 0;
    const std::int64_t a = neg ? -cents : cents;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s%lld.%02lld", neg ? "-" : "", static_cast<long long>(a / 100),
                  static_cast<long long>(a % 100));
    return buf;
}

// Builds the bytes afresh from the state on each call, so nothing here has to be reset. Bits are
// only added: first those of the register's condition, then those the answer carries. A null
// answer gives the condition alone.
StatusBytes RegisterModel::status(const ModelAnswer* answer) const {
    StatusBytes b = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    // Bit 0x20 of byte 0 accompanies the specific bit for an open cover, paper end, a syntax error
    // and an unknown command. It is not raised for the unset clock or for paper that is merely
    // low.
    if (s_.coverOpen) b[0] |= 0x60;
    if (s_.clockNotSet) b[0] |= 0x04;
    if (s_.paperEnd) {
        b[2] |= 0x01;
        b[0] |= 0x20;
    }
    if (s_.nearPaperEnd) b[2] |= 0x02;
    if (doc_.kind == Doc::Fiscal) b[2] |= 0x08;
    if (doc_.kind == Doc::NonFiscal) b[2] |= 0x20;
    // Serial and fiscal-memory numbers and the tax number are set; VAT set,
    // fiscal memory formatted; fiscalised when the register is.
    b[4] |= 0x06;
    b[5] |= 0x12;
    if (s_.fiscalised) b[5] |= 0x08;
    if (answer) {
        for (int i = 0; i < 8; ++i) b[i] |= answer->setBits[i];
    }
    return b;
}

// With the cover open and the paper out at once, the cover is what gets reported.
std::optional<ModelAnswer> RegisterModel::printerBlocked() const {
    if (s_.coverOpen) return fail(err::kCoverOpen);
    if (s_.paperEnd) return fail(err::kPaperEnd);
    return std::nullopt;
}

// Returns nothing when the text fits, otherwise the refusal to send back, already reported to the
// sink. With 42 columns the longest text is 40 bytes. With two columns or fewer the limit becomes
// 0, which avoids an unsigned wrap, and only empty text passes.
std::optional<ModelAnswer> RegisterModel::textTooLong(int cmd, const std::string& text,
                                                      const EffectSink& effect) const {
    const int columns = s_.printColumns > 0 ? s_.printColumns : 42;
    const std::size_t longest = columns > kFreeTextMargin ? static_cast<std::size_t>(columns - kFreeTextMargin) : 0;
    if (text.size() <= longest) return std::nullopt;
    effect("refused", "cmd=" + std::to_string(cmd) + " text of " + std::to_string(text.size()) +
                          " characters (at most " + std::to_string(longest) + ")");
    return syntax(err::kValueRange);
}

// While the link is up, each command that reaches this point moves the last contact to now. While
// it is down the time stands still, so the 72 hours run from the last contact. If none is known,
// the first command seen offline starts the count.
void RegisterModel::taxLinkTick(std::int64_t now) {
    if (s_.taxLinkOnline || !s_.taxLinkLastSync) s_.taxLinkLastSync = now;
}

// The order of the checks shows on the wire: oversized data is refused before the fields are
// split, and a blocked printer is reported before the list of unknown commands is consulted. A
// printing command on that list therefore answers with the cover or paper code while the printer
// is blocked.
ModelAnswer RegisterModel::execute(int cmd, const std::string& data, std::int64_t now, bool summerTime,
                                   const EffectSink& effect) {
    if (data.size() > kMaxRequestData) {
        effect("refused", "cmd=" + std::to_string(cmd) + " request of " + std::to_string(data.size()) +
                              " data bytes (at most " + std::to_string(kMaxRequestData) + ")");
        return syntax(err::kValueRange);
    }
    const auto f = requestFields(data);
    taxLinkTick(now);
    if (isPrintingCommand(cmd)) {
        if (auto blocked = printerBlocked()) return *blocked;
    }
    for (const int unknown : s_.unknownCommands) {
        if (unknown == cmd) return unknownCommand();
    }
    switch (cmd) {
        case 33: effect("display", "clear"); return ok();
        case 35:
        case 47: {
            const std::string text = field(f, 0);
            if (text.size() > 20) return syntax(err::kValueRange);
            effect("display", std::string(cmd == 47 ? "upper=" : "lower=") + readableData(text));
            return ok();
        }
        case 38:
            if (doc_.kind != Doc::None) return fail(err::kNotPermitted);
            doc_ = Doc{};
            doc_.kind = Doc::NonFiscal;
            // Fiscal and non-fiscal documents draw their slip numbers from this one counter, so
            // the numbers run through both kinds.
            doc_.slip = ++s_.documentCounter;
            effect("nonfiscal-open", "slip=" + std::to_string(doc_.slip));
            return ok(std::to_string(doc_.slip) + "\t");
        case 42: {
            if (doc_.kind != Doc::NonFiscal) return fail(err::kNotPermitted);
            if (f.empty()) return syntax();
            if (auto refused = textTooLong(42, f[0], effect)) return *refused;
            effect("nonfiscal-text", "slip=" + std::to_string(doc_.slip) + " text=" + readableData(f[0]));
            return ok();
        }
        case 39: {
            if (doc_.kind != Doc::NonFiscal) return fail(err::kNotPermitted);
            // Copied first because resetting the document also clears its slip number.
            const int slip = doc_.slip;
            doc_ = Doc{};
            effect("nonfiscal-close", "slip=" + std::to_string(slip));
            return ok(std::to_string(slip) + "\t");
        }
        case 48: return cmdOpenFiscal(f, now, effect);
        case 49: return cmdSale(f, effect);
        // Rates are held in hundredths of a percent, so 2000 is sent as "20.00". Groups that
        // cmdSale treats as disabled are listed too, with their stored value.
        case 50: {
            std::string rest;
            for (std::int32_t r : s_.vat) rest += rateText(r) + "\t";
            return ok(rest);
        }
        case 51: return cmdSubtotal(f, effect);
        case 53: return cmdPayment(f, now, effect);
        case 54: return cmdFiscalText(f, effect);
        case 56: return cmdClose(now, effect);
        case 60: return cmdCancel(effect);
        case 61: return cmdSetClock(f, now, effect);
        case 62: return ok(registerClockText(now) + (summerTime ? " DST" : "") + "\t");
        case 69: return cmdReport(f, effect);
        case 70: return cmdCash(f, effect);
        // Answers with the 24-hour code once the shift is a full day old, so the host can learn of
        // it before it tries to open a receipt.
        case 74:
            if (s_.shiftOpenedAt && now >= *s_.shiftOpenedAt + kDay) {
                return fail(err::kZReportRequired24h);
            }
            return ok();
        case 76: return cmdReceiptStatus();
        case 80: {
            const auto hz = smallInt(field(f, 0));
            const auto ms = smallInt(field(f, 1));
            if (!hz || !ms) return syntax();
            effect("beep", "hz=" + std::to_string(*hz) + " ms=" + std::to_string(*ms));
            return ok();
        }
        // Allowed after payment has begun as well, since only the document kind is tested. The
        // code becomes one of the receipt's lines and is stored with it at closing.
        case 84: {
            if (doc_.kind != Doc::Fiscal) return fail(err::kNotPermitted);
            const auto size = smallInt(field(f, 2));
            const std::string qr = field(f, 1);
            if (field(f, 0) != "4" || qr.empty() || !size) return syntax();
            if (qr.size() > 279 || *size < 3 || *size > 10) return syntax(err::kValueRange);
            doc_.lines.push_back("QR " + qr);
            effect("qr", "slip=" + std::to_string(doc_.slip) + " size=" + std::to_string(*size) +
                             " data=" + readableData(qr));
            return ok();
        }
        case 90: return cmdIdentity();
        // Accepted with a bare success: no fields are read, no state changes and no effect is
        // reported.
        case 100:
        case 103:
        case 110:
        case 123:
        case 146: return ok();
        case 106: {
            const auto ms = smallInt(field(f, 0));
            if (!ms) return syntax();
            if (*ms > 65535) return syntax(err::kValueRange);
            effect("drawer", "ms=" + std::to_string(*ms));
            return ok();
        }
        // Repeats the last closed fiscal receipt. The list outlives a Z report, so that receipt
        // may belong to an earlier shift.
        case 109: {
            if (doc_.kind != Doc::None) return fail(err::kDocumentOpen);
            if (ej_.empty()) return fail(err::kDocumentNotFound);
            effect("duplicate-print", "slip=" + std::to_string(ej_.back().slip) + " last-receipt");
            return ok();
        }
        case 125: return cmdDuplicate(f, effect);
        case 255: return cmdParameter(f, now);
        default: return unknownCommand();
    }
}

// The tests run from the form of the fields to the state: field ranges first, then an open
// document, the password, the age of the shift and the tax link. Nothing is changed until all have
// passed, so a refused opening neither starts a shift nor uses up a slip number.
ModelAnswer RegisterModel::cmdOpenFiscal(const std::vector<std::string>& f, std::int64_t now,
                                         const EffectSink& effect) {
    if (f.size() < 3) return syntax();
    const auto op = smallInt(f[0]);
    const auto till = smallInt(f[2]);
    if (!op || !till) return syntax();
    // Two limits apply to the operator. The configured count may be set as high as 99, but numbers
    // above 30 are still refused.
    if (*op < 1 || *op > s_.operatorCount || *op > kMaxOperator || *till < 1 || *till > kMaxTill)
        return syntax(err::kValueRange);
    if (f[1].empty() || f[1].size() > static_cast<std::size_t>(kMaxOperatorPassword) || !allDigits(f[1])) {
        effect("refused", "cmd=48 the password is not 1 to 8 digits");
        return syntax(err::kValueRange);
    }
    if (doc_.kind != Doc::None) return fail(err::kNotPermitted);
    if (f[1] != s_.operatorPassword) {
        effect("refused", "cmd=48 wrong operator password");
        return fail(err::kWrongPassword);
    }
    // The limit is inclusive: a shift opened at second T refuses new receipts from T + 86400 on.
    // Only opening is tested, so a receipt already open at that moment can still be finished.
    if (s_.shiftOpenedAt && now >= *s_.shiftOpenedAt + kDay) {
        effect("refused", "cmd=48 Z report required (24 hours)");
        return fail(err::kZReportRequired24h);
    }
    if (s_.taxLinkEmptyData) {
        effect("refused", "cmd=48 tax link returned empty data");
        return fail(err::kTaxLinkEmptyData);
    }
    // Applies only while offline, from exactly 259200 seconds after the last contact. The tick in
    // execute has already run, so that time is known whenever a command gets here.
    if (!s_.taxLinkOnline && s_.taxLinkLastSync && now - *s_.taxLinkLastSync >= kTaxLinkLimit) {
        effect("refused", "cmd=48 tax link not reached for 72 hours");
        return fail(err::kTaxLinkBlock72h);
    }
    // The first receipt after a Z report starts the shift, and later ones leave the time alone.
    // The 24 hours therefore count from the first receipt and not from the report.
    if (!s_.shiftOpenedAt) s_.shiftOpenedAt = now;
    doc_ = Doc{};
    doc_.kind = Doc::Fiscal;
    doc_.slip = ++s_.documentCounter;
    doc_.op = *op;
    effect("receipt-open",
           "slip=" + std::to_string(doc_.slip) + " operator=" + std::to_string(*op) + " till=" + std::to_string(*till));
    // The second and third fields are the shift number and the number this receipt will get when
    // closed. The counter itself moves only in cmdClose, so after a cancelled receipt the next one
    // is given the same number, though its slip is new.
    return ok(std::to_string(doc_.slip) + "\t" + std::to_string(s_.zCount + 1) + "\t" +
              std::to_string(s_.fiscalInShift + 1) + "\t");
}

// Works on local values and writes to the document only after the last check, so a refused line
// leaves the receipt as it was. The optional fields from the fifth on are correction type,
// correction value, department and unit. Once payment has begun, sales are refused.
ModelAnswer RegisterModel::cmdSale(const std::vector<std::string>& f, const EffectSink& effect) {
    if (doc_.kind != Doc::Fiscal || doc_.paying) return fail(err::kNotPermitted);
    if (f.size() < 4 || f[0].empty()) return syntax();
    if (f[0].size() > kMaxItemName) {
        effect("refused", "cmd=49 item name of " + std::to_string(f[0].size()) + " characters (at most " +
                              std::to_string(kMaxItemName) + ")");
        return syntax(err::kValueRange);
    }
    const auto group = smallInt(f[1]);
    // A negative price takes an amount off the receipt (a void line).
    const bool negativePrice = !f[2].empty() && f[2][0] == '-';
    const auto price = parseMoney(negativePrice ? f[2].substr(1) : f[2]);
    const auto qty = parseQuantity(f[3]);
    if (!group || !price || !qty) return syntax();
    // Group 8 passes this range test and is turned away further down, by a test that must come
    // before the rate table is indexed with group - 1.
    if (*group < 1 || *group > kMaxTaxGroup || *qty == 0) return syntax(err::kValueRange);
    if (*price > kMaxPrice || *qty > kMaxQuantity) {
        effect("refused", "cmd=49 price " + f[2] + " or quantity " + f[3] + " past the register's limit");
        return syntax(err::kValueRange);
    }
    // Group H has no rate programmed here: it is as disabled as E..G.
    if (*group > 7 || s_.vat[*group - 1] > 10000) return fail(err::kVatDisabled);
    const std::string discType = field(f, 4);
    const std::string discValue = field(f, 5);
    const std::string dept = field(f, 6);
    const std::string unit = field(f, 7);
    if (!dept.empty() && (!smallInt(dept) || *smallInt(dept) > 99)) return syntax();
    if (s_.requireUnit && unit.empty()) return fail(err::kUnitRequired);
    if (unit.size() > kMaxUnit) {
        effect("refused", "cmd=49 unit of " + std::to_string(unit.size()) + " characters");
        return syntax(err::kValueRange);
    }
    // Hundredths times thousandths, divided by 1000, gives hundredths, and adding 500 rounds half
    // up. 1.99 x 0.333 is 199 * 333 = 66267, which gives 66, so 0.66. With both factors held to
    // 999999999 above, the product stays below 10^18 and fits in 64 bits.
    std::int64_t total = (*price * *qty + 500) / 1000;
    if (total > kMaxLineTotal) {
        effect("refused", "cmd=49 price x quantity " + moneyText(total) + " past 9999999.99");
        return syntax(err::kValueRange);
    }
    if (negativePrice) total = -total;  // rounded away from zero either way
    if (!discType.empty() || !discValue.empty()) {
        const auto type = smallInt(discType);
        const auto value = parseMoney(discValue);
        if (!type || !value) return syntax();
        if (*type < 1 || *type > 4 || *value == 0) return syntax(err::kValueRange);
        // Types 1 and 2 are percentages, 3 and 4 amounts; the odd ones add and the even ones take
        // off. A discount of 10.00 % on 10.00 is (1000 * 1000 + 5000) / 10000 = 100, which leaves
        // 9.00.
        const bool percent = *type <= 2;
        const bool surcharge = *type == 1 || *type == 3;
        if (*value > (percent ? kMaxPercent : kMaxSaleCorrection)) return syntax(err::kValueRange);
        const std::int64_t change = percent ? (total * *value + 5000) / 10000 : *value;
        total = surcharge ? total + change : total - change;
        // A corrected line must end above zero. A void line with a correction is refused here too,
        // unless an amount surcharge outweighs it.
        if (total <= 0) return syntax(err::kValueRange);
    }
    // A reference, so the addition below updates the document itself. With 5.00 sold in group 1, a
    // void of 6.00 there is refused even if other groups hold more.
    std::int64_t& groupSold = doc_.soldInGroup[*group - 1];
    if (total < 0 && groupSold + total < 0) {
        // A void line takes off only what this receipt has sold in its group.
        effect("refused",
               "cmd=49 void of " + moneyText(-total) + " in group " + f[1] + " with " + moneyText(groupSold) + " sold");
        return syntax(err::kValueRange);
    }
    // Needed beside the group check because a subtotal discount lowers the total but not the group
    // sums. With 10.00 sold and 5.00 taken off at the subtotal, a void of 6.00 passes the group
    // check but would leave the receipt at -1.00.
    if (doc_.total + total < 0) {
        // A void line cannot take off more than the receipt holds.
        effect("refused", "cmd=49 the receipt total would be " + moneyText(doc_.total + total));
        return syntax(err::kValueRange);
    }
    groupSold += total;
    doc_.total += total;
    // Void lines count as items as well, so a receipt whose sales were all voided still has items
    // and can be paid and closed at 0.00.
    ++doc_.items;
    doc_.lines.push_back(f[0] + " " + f[3] + " x " + f[2] + " = " + moneyText(total));
    effect("sale", "slip=" + std::to_string(doc_.slip) + " name=" + readableData(f[0]) + " group=" + f[1] +
                       " price=" + moneyText(negativePrice ? -*price : *price) + " qty=" + f[3] +
                       (unit.empty() ? "" : " unit=" + readableData(unit)) +
                       (discType.empty() ? "" : " disc=" + discType + ":" + discValue) + " total=" + moneyText(total));
    return ok(std::to_string(doc_.slip) + "\t" + moneyText(doc_.total) + "\t");
}

// Text may be added at any point while the receipt is open, also between payments. It joins the
// stored lines but does not count as an item.
ModelAnswer RegisterModel::cmdFiscalText(const std::vector<std::string>& f, const EffectSink& effect) {
    if (doc_.kind != Doc::Fiscal) return fail(err::kNotPermitted);
    if (f.empty()) return syntax();
    if (auto refused = textTooLong(54, f[0], effect)) return *refused;
    doc_.lines.push_back(f[0]);
    effect("text", "slip=" + std::to_string(doc_.slip) + " text=" + readableData(f[0]));
    return ok();
}

// Without a correction this only reports the total and can be repeated. With one it changes the
// total, once per receipt. The correction sits in the third and fourth fields; the first two are
// not looked at.
ModelAnswer RegisterModel::cmdSubtotal(const std::vector<std::string>& f, const EffectSink& effect) {
    if (doc_.kind != Doc::Fiscal || doc_.paying) return fail(err::kNotPermitted);
    if (doc_.items == 0) return fail(err::kNotPermitted);
    const std::string type = field(f, 2);
    const std::string value = field(f, 3);
    if (type.empty() && value.empty()) {
        effect("subtotal", "slip=" + std::to_string(doc_.slip) + " total=" + moneyText(doc_.total));
        return ok(std::to_string(doc_.slip) + "\t" + moneyText(doc_.total) + "\t");
    }
    const auto t = smallInt(type);
    const auto v = parseMoney(value);
    if (!t || !v) return syntax();
    if (*t < 1 || *t > 4 || *v == 0) return syntax(err::kValueRange);
    if (doc_.subtotalCorrected) return fail(err::kNotPermitted);
    const bool percent = *t <= 2;
    const bool surcharge = *t == 1 || *t == 3;
    if (*v > (percent ? kMaxPercent : kMaxSubtotalCorrection)) return syntax(err::kValueRange);
    // Rounded half up as in a sale: 5.00 % of 12.35 is (1235 * 500 + 5000) / 10000 = 62, so a
    // discount leaves 11.73.
    const std::int64_t change = percent ? (doc_.total * *v + 5000) / 10000 : *v;
    const std::int64_t next = surcharge ? doc_.total + change : doc_.total - change;
    // Tested before the document is touched, so a discount that would use up the whole total also
    // leaves the one permitted correction available.
    if (next <= 0) return syntax(err::kValueRange);
    doc_.total = next;
    doc_.subtotalCorrected = true;
    effect("subtotal", "slip=" + std::to_string(doc_.slip) + " correction=" + type + ":" + value +
                           " total=" + moneyText(doc_.total));
    return ok(std::to_string(doc_.slip) + "\t" + moneyText(doc_.total) + "\t");
}

// A receipt can be paid in several parts, each adding to the paid sum until it reaches the total.
// The first accepted payment sets the paying flag, which from then on shuts out sales, subtotals
// and cancelling.
ModelAnswer RegisterModel::cmdPayment(const std::vector<std::string>& f, std::int64_t now, const EffectSink& effect) {
    if (doc_.kind != Doc::Fiscal) {
        effect("refused", "cmd=53 payment without an open fiscal receipt");
        return fail(err::kReceiptClosed);
    }
    if (doc_.items == 0) return fail(err::kNotPermitted);
    if (doc_.total < 0) {
        effect("refused", "cmd=53 payment of a receipt whose total is " + moneyText(doc_.total));
        return fail(err::kNotPermitted);
    }
    // Refuses further payments once the total is covered. The flag is tested too because a receipt
    // of 0.00 is covered from the start and must still accept one payment.
    if (doc_.paying && doc_.paid >= doc_.total) return fail(err::kNotPermitted);
    const auto mode = smallInt(field(f, 0));
    if (!mode) return syntax();
    if (*mode > 5) return syntax(err::kValueRange);
    const std::string amountText = field(f, 1);
    // A payment without an amount settles whatever is still open, in any of the accepted modes.
    std::int64_t amount = doc_.total - doc_.paid;
    if (!amountText.empty()) {
        const auto a = parseMoney(amountText);
        if (!a) return syntax();
        if (*a > kMaxAmount) {
            effect("refused", "cmd=53 amount " + amountText + " past 9999999.99");
            return syntax(err::kValueRange);
        }
        amount = *a;
    }
    if (!doc_.paying && s_.totalSkewCents != 0 && doc_.total + s_.totalSkewCents > 0) {
        // Its own rounding, made to differ from the host's for a test: the
        // total it asks payment for moves once, at the first payment.
        doc_.total += s_.totalSkewCents;
        // The default amount was taken from the old total, so it is worked out again; otherwise a
        // payment meant to cover everything would miss by the skew. An amount the host named stays
        // as sent.
        if (amountText.empty()) amount = doc_.total - doc_.paid;
        effect("rounding", "slip=" + std::to_string(doc_.slip) + " total=" + moneyText(doc_.total));
    }
    // Read after the skew so that the limit for non-cash modes follows the total the register now
    // asks for.
    const std::int64_t due = doc_.total - doc_.paid;
    if (*mode != 0 && amount > due) return syntax(err::kValueRange);  // change only in cash
    doc_.paying = true;
    doc_.paid += amount;
    const std::int64_t rest = doc_.total - doc_.paid;
    // Only what stays in the drawer counts. For 20.00 given on 15.00 the rest is -5.00, so 15.00
    // is added and the change is left out.
    if (*mode == 0) s_.cashCents += rest < 0 ? amount + rest : amount;
    effect("payment", "slip=" + std::to_string(doc_.slip) + " mode=" + std::to_string(*mode) + " amount=" +
                          moneyText(amount) + (rest > 0 ? " due=" + moneyText(rest) : " change=" + moneyText(-rest)));
    if (rest > 0) return ok("D\t" + moneyText(rest) + "\t");
    // Some firmware closes a fully paid receipt by itself.
    if (s_.closeOnFullPayment) cmdClose(now, effect);
    // The rest is a local copy, which matters here: a receipt that was just closed has already
    // reset the document. The closing's own answer is dropped and the host sees only that of the
    // payment.
    return ok("R\t" + moneyText(-rest) + "\t");
}

// Settles what is open, numbers the receipt, stores it and only then clears the document. At least
// one item is required, but no payment: closing directly after the sales counts the whole total as
// cash.
ModelAnswer RegisterModel::cmdClose(std::int64_t now, const EffectSink& effect) {
    if (doc_.kind != Doc::Fiscal) {
        effect("refused", "cmd=56 no open fiscal receipt");
        return fail(err::kReceiptClosed);
    }
    if (doc_.items == 0) return fail(err::kNotPermitted);
    if (doc_.total < 0) {
        effect("refused", "cmd=56 close of a receipt whose total is " + moneyText(doc_.total));
        return fail(err::kNotPermitted);
    }
    if (doc_.paid < doc_.total) {
        // The register settles an unpaid rest in cash itself.
        const std::int64_t rest = doc_.total - doc_.paid;
        s_.cashCents += rest;
        doc_.paid = doc_.total;
        effect("payment",
               "slip=" + std::to_string(doc_.slip) + " mode=0 amount=" + moneyText(rest) + " automatic=1 change=0.00");
    }
    // Raised before the record is built, so the first receipt of a shift is number 1. The shift's
    // own number is zCount + 1, because zCount holds the Z reports already made.
    ++s_.fiscalInShift;
    StoredReceipt r{s_.zCount + 1, s_.fiscalInShift, doc_.slip, doc_.total, doc_.lines};
    ej_.push_back(r);
    if (s_.taxLinkOnline) s_.taxLinkLastSync = now;
    // The effect and the answer below read from the stored copy, since the document is empty from
    // here on.
    doc_ = Doc{};
    effect("receipt-close", "slip=" + std::to_string(r.slip) + " z=" + std::to_string(r.zNumber) +
                                " number=" + std::to_string(r.fiscalNumber) + " total=" + moneyText(r.total));
    return ok(std::to_string(r.slip) + "\t" + std::to_string(r.zNumber) + "\t" + std::to_string(r.fiscalNumber) + "\t");
}

// Possible only before the first payment, so there is no cash to take back. The slip number stays
// used, while the receipt number within the shift was not yet taken.
ModelAnswer RegisterModel::cmdCancel(const EffectSink& effect) {
    if (doc_.kind != Doc::Fiscal) return fail(err::kReceiptClosed);
    if (doc_.paying) return fail(err::kNotPermitted);
    const int slip = doc_.slip;
    const std::int64_t total = doc_.total;
    doc_ = Doc{};
    effect("receipt-cancel", "slip=" + std::to_string(slip) + " total=" + moneyText(total));
    return ok();
}

// With a fiscal receipt open, the numbers are those it will get when closed, beside its items and
// sums. Otherwise they belong to the last stored receipt, or are the current shift and 0 when none
// is stored. A non-fiscal document answers as closed but gives its own slip.
ModelAnswer RegisterModel::cmdReceiptStatus() const {
    if (doc_.kind == Doc::Fiscal) {
        return ok("1\t" + std::to_string(doc_.slip) + "\t" + std::to_string(s_.zCount + 1) + "\t" +
                  std::to_string(s_.fiscalInShift + 1) + "\t" + std::to_string(doc_.items) + "\t" +
                  moneyText(doc_.total) + "\t" + moneyText(doc_.paid) + "\t");
    }
    const int z = ej_.empty() ? s_.zCount + 1 : ej_.back().zNumber;
    const int number = ej_.empty() ? 0 : ej_.back().fiscalNumber;
    const int slip = doc_.kind == Doc::NonFiscal ? doc_.slip : s_.documentCounter;
    return ok("0\t" + std::to_string(slip) + "\t" + std::to_string(z) + "\t" + std::to_string(number) +
              "\t0\t0.00\t0.00\t");
}

// X and Z add up the same receipts, those stored under the current shift number. The sum has to be
// made before zCount moves on, or it would look for the next shift and find nothing.
ModelAnswer RegisterModel::cmdReport(const std::vector<std::string>& f, const EffectSink& effect) {
    const std::string type = field(f, 0);
    if (type != "X" && type != "Z") return syntax();
    if (doc_.kind != Doc::None) {
        effect("refused", "cmd=69 " + type + " report while a document is open");
        return fail(err::kDocumentOpen);
    }
    std::int64_t total = 0;
    int receipts = 0;
    for (const auto& r : ej_) {
        if (r.zNumber == s_.zCount + 1) {
            total += r.total;
            ++receipts;
        }
    }
    const int number = s_.zCount + 1;
    if (type == "Z") {
        // Ends the shift: the next receipt starts a new one, numbered from 1 again. Cash in the
        // drawer and the stored receipts stay, so duplicates can still be printed.
        ++s_.zCount;
        s_.shiftOpenedAt.reset();
        s_.fiscalInShift = 0;
        effect("report-z", "number=" + std::to_string(number) + " receipts=" + std::to_string(receipts) +
                               " total=" + moneyText(total));
    } else {
        effect("report-x", "shift=" + std::to_string(number) + " receipts=" + std::to_string(receipts) +
                               " total=" + moneyText(total));
    }
    return ok(std::to_string(number) + "\t" + moneyText(total) + "\t");
}

// Type 0 puts cash in and type 1 takes it out. A missing or zero amount moves nothing and reports
// no effect, which makes the command a plain query of the drawer.
ModelAnswer RegisterModel::cmdCash(const std::vector<std::string>& f, const EffectSink& effect) {
    const auto type = smallInt(field(f, 0));
    if (!type) return syntax();
    if (*type > 1) return syntax(err::kValueRange);
    if (doc_.kind != Doc::None) return fail(err::kDocumentOpen);
    std::int64_t amount = 0;
    if (!field(f, 1).empty()) {
        const auto a = parseMoney(field(f, 1));
        if (!a) return syntax();
        if (*a > kMaxAmount) {
            effect("refused", "cmd=70 amount " + field(f, 1) + " past 9999999.99");
            return syntax(err::kValueRange);
        }
        amount = *a;
    }
    if (amount > 0) {
        // Taking out exactly what is there is allowed; only more than that is refused, so this
        // command cannot bring the drawer below zero.
        if (*type == 1 && amount > s_.cashCents) {
            effect("refused",
                   "cmd=70 cash out of " + moneyText(amount) + " with " + moneyText(s_.cashCents) + " in the drawer");
            return fail(err::kNotEnoughCash);
        }
        s_.cashCents += *type == 0 ? amount : -amount;
        effect(*type == 0 ? "cash-in" : "cash-out", "amount=" + moneyText(amount) + " cash=" + moneyText(s_.cashCents));
    }
    return ok(moneyText(s_.cashCents) + "\t");
}

// A non-empty third field would be a write and is refused before the name is looked at. An unknown
// name and an index past the limit give the same code.
ModelAnswer RegisterModel::cmdParameter(const std::vector<std::string>& f, std::int64_t now) const {
    const std::string name = field(f, 0);
    const std::string index = field(f, 1);
    if (!field(f, 2).empty()) return fail(err::kNotPermitted);  // this register's settings are read-only
    // The limit is the number of slots and may exceed the values held. With three units, index 5
    // answers with an empty value and index 20 is out of range.
    auto indexed = [&](const std::vector<std::string>& values, std::size_t limit) -> ModelAnswer {
        const auto i = smallInt(index);
        if (!i) return syntax();
        if (static_cast<std::size_t>(*i) >= limit) return fail(err::kParameterOutOfRange);
        return ok((static_cast<std::size_t>(*i) < values.size() ? values[*i] : "") + "\t");
    };
    if (name == "PrintColumns") return ok(std::to_string(s_.printColumns) + "\t");
    if (name == "Fiscalized") return ok(std::string(s_.fiscalised ? "1" : "0") + "\t");
    if (name == "DFR_needed") return ok(std::string(s_.shiftOpenedAt ? "1" : "0") + "\t");
    if (name == "Block24h") {
        // The moment at which the shift becomes a day old, or empty without an open shift. It
        // matches the test that stops new receipts.
        return ok((s_.shiftOpenedAt ? registerClockText(*s_.shiftOpenedAt + kDay) : "") + "\t");
    }
    (void)now;
    if (name == "valVat") {
        std::vector<std::string> rates;
        for (std::int32_t r : s_.vat) rates.push_back(rateText(r));
        return indexed(rates, 7);
    }
    if (name == "Unit_name") return indexed(s_.units, 20);
    if (name == "PayName") return indexed(s_.payNames, 10);
    return fail(err::kParameterOutOfRange);
}

// The comma form is sent without the leading "0<TAB>", so a host has to recognise it by its text
// and not by a result code.
ModelAnswer RegisterModel::cmdIdentity() const {
    if (s_.identityForm == "comma") {
        return {"FP:" + s_.model + "," + s_.serial + " " + s_.firmware + "," + s_.fiscalNumber, {}};
    }
    return ok(s_.model + "\t" + s_.firmware + "\t" + s_.firmwareDate + "\t" + s_.firmwareTime + "\t" + s_.checksum +
              "\t" + s_.switches + "\t" + s_.serial + "\t" + s_.fiscalNumber + "\t");
}

// Only one form of the request is accepted: "3", a document number, then "1". That number joins
// shift and receipt as shift * 10000 + receipt, so receipt 34 of shift 12 is 120034.
ModelAnswer RegisterModel::cmdDuplicate(const std::vector<std::string>& f, const EffectSink& effect) {
    if (f.size() < 3 || f[0] != "3" || f[2] != "1" || !allDigits(f[1])) return syntax();
    if (doc_.kind != Doc::None) return fail(err::kDocumentOpen);
    const std::int64_t docNum = std::stoll(f[1]);
    for (const auto& r : ej_) {
        if (static_cast<std::int64_t>(r.zNumber) * 10000 + r.fiscalNumber == docNum) {
            effect("duplicate-print", "slip=" + std::to_string(r.slip) + " z=" + std::to_string(r.zNumber) +
                                          " number=" + std::to_string(r.fiscalNumber));
            return ok();
        }
    }
    return fail(err::kDocumentNotFound);
}

ModelAnswer RegisterModel::cmdSetClock(const std::vector<std::string>& f, std::int64_t now, const EffectSink& effect) {
    std::string text = field(f, 0);
    // The suffix that command 62 appends in summer is dropped here, and the time is then read as
    // it stands, without moving it by an hour.
    if (text.size() > 4 && text.compare(text.size() - 4, 4, " DST") == 0) text.resize(text.size() - 4);
    const auto t = parseTimeText(text);
    if (!t) return syntax();
    if (doc_.kind != Doc::None) return fail(err::kDocumentOpen);
    // The difference is added to the offset, not stored in its place, because now already includes
    // it. With an offset of 60 s, setting the clock five minutes ahead gives 360 s.
    s_.clockOffsetSeconds += *t - now;
    s_.clockNotSet = false;
    effect("clock-set", isoText(*t));
    return ok();
}

// Writes one key=value line per setting, under names that setKey accepts, so the text can be
// loaded again. Of stored receipts only the number is shown, and the lines of an open receipt are
// left out. The receipt line stands before its items and sums because loading it may start an
// empty document.
std::string RegisterModel::stateText(std::int64_t now) const {
    std::ostringstream o;
    auto flag = [](bool b) { return b ? "1" : "0"; };
    auto opt = [](const std::optional<std::int64_t>& t) { return t ? isoText(*t) : std::string("none"); };
    std::vector<std::string> vat;
    for (std::int32_t r : s_.vat) vat.push_back(rateText(r));
    std::vector<std::string> unknown;
    for (const int code : s_.unknownCommands) unknown.push_back(std::to_string(code));
    o << "model=" << s_.model << "\n"
      << "firmware=" << s_.firmware << "\n"
      << "firmware-date=" << s_.firmwareDate << "\n"
      << "firmware-time=" << s_.firmwareTime << "\n"
      << "checksum=" << s_.checksum << "\n"
      << "switches=" << s_.switches << "\n"
      << "serial=" << s_.serial << "\n"
      << "fiscal-number=" << s_.fiscalNumber << "\n"
      << "identity-form=" << s_.identityForm << "\n"
      << "fiscalised=" << flag(s_.fiscalised) << "\n"
      << "operator-password=<hidden>\n"
      << "operator-count=" << s_.operatorCount << "\n"
      << "require-unit=" << flag(s_.requireUnit) << "\n"
      << "close-on-full-payment=" << flag(s_.closeOnFullPayment) << "\n"
      << "print-columns=" << s_.printColumns << "\n"
      << "total-skew=" << moneyText(s_.totalSkewCents) << "\n"
      << "vat=" << joinList(vat) << "\n"
      << "units=" << joinList(s_.units) << "\n"
      << "pay-names=" << joinList(s_.payNames) << "\n"
      << "unknown-commands=" << joinList(unknown) << "\n"
      << "paper-end=" << flag(s_.paperEnd) << "\n"
      << "near-paper-end=" << flag(s_.nearPaperEnd) << "\n"
      << "cover-open=" << flag(s_.coverOpen) << "\n"
      << "clock-not-set=" << flag(s_.clockNotSet) << "\n"
      << "clock=" << isoText(now) << "\n"
      << "z-count=" << s_.zCount << "\n"
      << "shift-opened-at=" << opt(s_.shiftOpenedAt) << "\n"
      << "z-required=" << flag(s_.shiftOpenedAt && now >= *s_.shiftOpenedAt + kDay) << "\n"
      << "document-counter=" << s_.documentCounter << "\n"
      << "fiscal-in-shift=" << s_.fiscalInShift << "\n"
      << "cash=" << moneyText(s_.cashCents) << "\n"
      << "tax-link=" << (s_.taxLinkOnline ? "online" : "offline") << "\n"
      << "tax-link-last-sync=" << opt(s_.taxLinkLastSync) << "\n"
      << "tax-link-empty-data=" << flag(s_.taxLinkEmptyData) << "\n"
      << "receipt="
      << (doc_.kind == Doc::Fiscal      ? "fiscal"
          : doc_.kind == Doc::NonFiscal ? "nonfiscal"
                                        : "none")
      << "\n"
      << "receipt-slip=" << doc_.slip << "\n"
      << "receipt-items=" << doc_.items << "\n"
      << "receipt-total=" << moneyText(doc_.total) << "\n"
      << "receipt-paid=" << moneyText(doc_.paid) << "\n"
      << "stored-receipts=" << ej_.size() << "\n";
    return o.str();
}

// Applies one setting at once, without regard to the order of commands a host would have to
// follow. On failure the target keeps its old value. The error pointer may be null.
bool RegisterModel::setKey(const std::string& key, const std::string& value, std::int64_t now, std::string* error) {
    // Returns false itself, so a branch can report and leave in one statement.
    auto bad = [&]() {
        if (error) *error = "invalid value for " + key + ": " + value;
        return false;
    };
    auto setFlag = [&](bool& target) {
        if (value != "0" && value != "1") return bad();
        target = value == "1";
        return true;
    };
    // Both bounds are inclusive. A negative value fails already in smallInt, so a lower bound of 0
    // needs no special handling.
    auto setInt = [&](int& target, int lo, int hi) {
        const auto v = smallInt(value);
        if (!v || *v < lo || *v > hi) return bad();
        target = *v;
        return true;
    };
    // "none" clears the time, which for the shift means that no shift is open.
    auto setTime = [&](std::optional<std::int64_t>& target) {
        if (value == "none") {
            target.reset();
            return true;
        }
        const auto t = parseTimeText(value);
        if (!t) return bad();
        target = *t;
        return true;
    };
    if (key == "model") {
        s_.model = value;
        return true;
    }
    if (key == "firmware") {
        s_.firmware = value;
        return true;
    }
    if (key == "firmware-date") {
        s_.firmwareDate = value;
        return true;
    }
    if (key == "firmware-time") {
        s_.firmwareTime = value;
        return true;
    }
    if (key == "checksum") {
        s_.checksum = value;
        return true;
    }
    if (key == "switches") {
        s_.switches = value;
        return true;
    }
    if (key == "serial") {
        s_.serial = value;
        return true;
    }
    if (key == "fiscal-number") {
        s_.fiscalNumber = value;
        return true;
    }
    if (key == "identity-form") {
        if (value != "tab" && value != "comma") return bad();
        s_.identityForm = value;
        return true;
    }
    if (key == "fiscalised") return setFlag(s_.fiscalised);
    if (key == "operator-password") {
        if (value == "<hidden>") return true;  // a dumped state keeps the password it has
        s_.operatorPassword = value;
        return true;
    }
    if (key == "operator-count") return setInt(s_.operatorCount, 1, 99);
    if (key == "require-unit") return setFlag(s_.requireUnit);
    if (key == "close-on-full-payment") return setFlag(s_.closeOnFullPayment);
    if (key == "print-columns") return setInt(s_.printColumns, 1, 999);
    if (key == "total-skew") {  // hundredths added to each receipt's total at its first payment, either way
        // The sign is handled here because parseMoney takes none: "-0.01" becomes 1 and is then
        // negated.
        const bool negative = !value.empty() && value[0] == '-';
        const auto c = parseMoney(negative ? value.substr(1) : value);
        if (!c) return bad();
        s_.totalSkewCents = negative ? -*c : *c;
        return true;
    }
    if (key == "vat") {
        const auto items = splitList(value);
        if (items.size() != 7) return bad();
        // Collected apart and copied only when all seven are valid, so one bad rate leaves the old
        // table whole. The limit of 10001 lets "100.01" through, just above the 10000 beyond which
        // cmdSale treats a group as disabled.
        std::int32_t rates[7];
        for (int i = 0; i < 7; ++i) {
            const auto r = parseMoney(items[i]);
            if (!r || *r > 10001) return bad();
            rates[i] = static_cast<std::int32_t>(*r);
        }
        for (int i = 0; i < 7; ++i) s_.vat[i] = rates[i];
        return true;
    }
    if (key == "units") {
        s_.units = splitList(value);
        return true;
    }
    if (key == "pay-names") {
        s_.payNames = splitList(value);
        return true;
    }
    if (key == "unknown-commands") {  // command codes, comma-separated; empty for none
        // Gathered in a local list first, so a bad code leaves the previous list in force. Empty
        // text makes every command known again.
        std::vector<int> codes;
        for (const std::string& item : splitList(value)) {
            const auto code = smallInt(item);
            if (!code || *code > 255) return bad();
            codes.push_back(*code);
        }
        s_.unknownCommands = codes;
        return true;
    }
    if (key == "paper-end") return setFlag(s_.paperEnd);
    if (key == "near-paper-end") return setFlag(s_.nearPaperEnd);
    if (key == "cover-open") return setFlag(s_.coverOpen);
    if (key == "clock-not-set") return setFlag(s_.clockNotSet);
    if (key == "clock") {
        const auto t = parseTimeText(value);
        if (!t) return bad();
        s_.clockOffsetSeconds += *t - now;
        return true;
    }
    if (key == "clock-shift") {  // seconds to move the register's clock by, either way
        const bool back = !value.empty() && value[0] == '-';
        const auto v = smallInt(back ? value.substr(1) : value);
        if (!v) return bad();
        s_.clockOffsetSeconds += back ? -*v : *v;
        return true;
    }
    if (key == "z-count") return setInt(s_.zCount, 0, 9999);
    if (key == "shift-opened-at") return setTime(s_.shiftOpenedAt);
    if (key == "document-counter") return setInt(s_.documentCounter, 0, 99999999);
    if (key == "fiscal-in-shift") return setInt(s_.fiscalInShift, 0, 9999);
    if (key == "cash") {
        const auto c = parseMoney(value);
        if (!c) return bad();
        s_.cashCents = *c;
        return true;
    }
    if (key == "tax-link") {
        if (value != "online" && value != "offline") return bad();
        s_.taxLinkOnline = value == "online";
        return true;
    }
    if (key == "tax-link-last-sync") return setTime(s_.taxLinkLastSync);
    if (key == "tax-link-empty-data") return setFlag(s_.taxLinkEmptyData);
    if (key == "receipt") {
        if (value == "none") {
            doc_ = Doc{};
            return true;
        }
        if (value == "fiscal" || value == "nonfiscal") {
            // Setting the kind that is already open keeps the document with its contents. Any
            // other change drops the old document unstored and starts an empty one under a new
            // slip number.
            if (doc_.kind == (value == "fiscal" ? Doc::Fiscal : Doc::NonFiscal)) return true;
            doc_ = Doc{};
            doc_.kind = value == "fiscal" ? Doc::Fiscal : Doc::NonFiscal;
            doc_.slip = ++s_.documentCounter;
            doc_.op = 1;
            return true;
        }
        return bad();
    }
    // The open receipt's contents, for tests that start with a receipt left open.
    if (key == "receipt-items" || key == "receipt-total" || key == "receipt-paid") {
        // Without a document only zeros are accepted, so a dump taken with no receipt open loads
        // without error while real contents are refused.
        if (doc_.kind == Doc::None) return value == "0" || value == "0.00" ? true : bad();
        if (key == "receipt-items") return setInt(doc_.items, 0, 9999);
        // A total may be negative, to show what the register does with one it should never hold.
        const bool negative = key == "receipt-total" && !value.empty() && value[0] == '-';
        const auto c = parseMoney(negative ? value.substr(1) : value);
        if (!c) return bad();
        if (key == "receipt-total") doc_.total = negative ? -*c : *c;
        if (key == "receipt-paid") {
            doc_.paid = *c;
            // The paying flag follows the sum: an amount above zero puts the receipt into payment
            // and shuts out sales, and zero opens it to them again.
            doc_.paying = *c > 0;
        }
        return true;
    }
    // Values the state text shows but that follow from the others.
    static const char* const derived[] = {"z-required", "receipt-slip", "stored-receipts"};
    // Accepted and ignored, so that a dumped state can be loaded without removing these lines.
    for (const char* d : derived) {
        if (key == d) return true;
    }
    if (error) *error = "unknown state key: " + key;
    return false;
}

// Lines take effect one by one, so when one fails, those before it stay applied. Blank lines and
// lines starting with '#' are skipped but counted, which keeps the number in an error true to the
// text. Line ends with a carriage return are accepted.
bool RegisterModel::loadStateText(const std::string& text, std::int64_t now, std::string* error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            if (error) *error = "state line " + std::to_string(number) + ": expected key=value";
            return false;
        }
        std::string e;
        // Split at the first '=', so a value may contain more of them. The key's error goes into a
        // local string first, to put the line number in front of it.
        if (!setKey(line.substr(0, eq), line.substr(eq + 1), now, &e)) {
            if (error) *error = "state line " + std::to_string(number) + ": " + e;
            return false;
        }
    }
    return true;
}

}  // namespace zlv::sim
