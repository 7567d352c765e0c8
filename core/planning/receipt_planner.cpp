/*
 * Plans a fiscal receipt job as an ordered list of DATECS steps, or as a list of errors. A first
 * pass over the lines refuses mixed jobs and hands non-fiscal, service-only and last-receipt-query
 * jobs to their own planners. A second pass takes the lines in order through a phase that decides
 * what may still follow, while the handlers keep shared running totals in cents. The receipt is
 * opened by the first line that needs it and closed by the payment that ends it. Closing checks
 * then compare what is due with what was tendered, and the plan is valid if no error was recorded.
 */
#include "core/planning/receipt_planner.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/config/register_limits.h"
#include "core/jobs/legacy_parameters.h"
#include "core/jobs/units.h"
#include "core/planning/advertising.h"
#include "core/planning/discounts.h"
#include "core/planning/non_fiscal.h"
#include "core/planning/sale_lines.h"
#include "core/planning/service_commands.h"
#include "core/util/money.h"
#include "core/util/text.h"
#include "device/datecs/command_codes.h"

namespace zlv::core {

namespace {

// NotOpened becomes Open when the opening step is planned, Paying after a payment with an amount,
// then Closed. A cancel leads to Cancelled from NotOpened or Open, never from Paying. Nothing
// leads out of Closed or Cancelled.
enum class Phase { NotOpened, Open, Paying, Closed, Cancelled };

bool isKnownType(LegacyCommandType type) {
    // The test takes Unknown as the highest value, so a type added after it in the enum would be
    // refused as unknown.
    const auto v = static_cast<std::int32_t>(type);
    return v >= 0 && v <= static_cast<std::int32_t>(LegacyCommandType::Unknown);
}

// Types that can never be part of a receipt job.
bool endsReceiptPlanning(LegacyCommandType type) {
    // A value outside the enum would fall into the default below and pass as plannable, so it is
    // caught before the switch.
    if (!isKnownType(type)) return true;
    switch (type) {
        case LegacyCommandType::CashInOut:
        case LegacyCommandType::PassThrough350:
        case LegacyCommandType::KnownPlaceholderH:
        case LegacyCommandType::KnownPlaceholderF:
        case LegacyCommandType::Unknown: return true;
        default: return false;
    }
}

// Nothing but blank, tab, LF, VT, FF and CR (what trimAsciiWhitespace drops).
bool isAsciiBlank(std::string_view text) {
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r') return false;
    }
    return true;
}

// The text with its control characters blanked, as blankControlCharacters
// gives it; copied into store only when there is one to blank.
std::string_view controlCharactersBlanked(std::string_view text, std::string& store) {
    // The result points into either text or store, so both must outlive it. When nothing is
    // blanked it keeps text's own data pointer, which planFiscalText uses to tell the two cases
    // apart.
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would compare as below 0x20,
        // blanking non-ASCII letters; the cast prevents that.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            store = blankControlCharacters(text);
            return store;
        }
    }
    return text;
}

// A payment code of digits only names one of the register's modes 0..5.
bool paymentModeInRange(std::string_view digits) {
    // Skips leading zeros but keeps the last digit: "05" leaves "5" and is accepted, "000" leaves
    // "0", "10" still has two digits and is refused. An empty text has no digit left and is
    // refused before digits[k] is read.
    std::size_t k = 0;
    while (k + 1 < digits.size() && digits[k] == '0') ++k;
    return digits.size() - k == 1 && digits[k] - '0' <= register_limits::kPaymentModeMax;
}

// One payment with a stated amount in cents, kept in job order for the overpayment check.
struct Payment {
    std::string code;
    std::int64_t amount = 0;
};

// The sale an item discount would apply to. The step is held by index because a pointer would
// dangle if the steps vector grew; lineTotal is the total before any discount.
struct LastSale {
    std::size_t stepIndex = 0;
    std::int64_t lineTotal = 0;
    std::size_t group = 0;  // tax group index, 0 for A
};

// Tax groups A..H as the register counts them.
constexpr std::size_t kTaxGroups = static_cast<std::size_t>(register_limits::kTaxCodeMax);

// Plans one job and is then spent, since run moves the result out. It keeps references to the
// commands and options, so both must outlive it.
class ReceiptPlanner {
public:
    ReceiptPlanner(const std::vector<LegacyCommand>& commands, const PrintPlanOptions& options)
        : commands_(commands), options_(options) {}

    DatecsPlanBuild run() &&;

private:
    // Returns true when the job was routed elsewhere or refused (build_ is final).
    bool routingScan();
    void planLine(std::size_t i);
    void planSale(std::size_t i, const LegacyCommandParameters& params, bool hasErrorIssue);
    void planFiscalText(std::size_t i, const LegacyCommandParameters& params);
    void planPayment(std::size_t i, const LegacyCommandParameters& params);
    void planDiscount(std::size_t i, const LegacyCommandParameters& params);
    void planCancel(std::size_t i);
    void closeReceipt(std::size_t i);
    // Adds a payment to tendered; a sum past the 64-bit range is an error.
    bool addTendered(std::size_t i, std::int64_t amount);
    void openWhenNeeded();
    void finalChecks();

    std::string atLine(std::size_t i) const { return std::to_string(commands_[i].lineNumber); }
    std::string paymentTooLarge(std::size_t i) const {
        return "payment amount must be at most " + formatCents(register_limits::kPaymentMax) + " at line " + atLine(i);
    }
    void error(std::string text, std::size_t i) { addPlanError(build_, std::move(text), static_cast<std::int32_t>(i)); }
    // True for the last line that is not a service command and for the lines after it; a payment
    // there is the one that closes the receipt.
    bool onlyServiceCommandsAfter(std::size_t i) const { return i >= firstServiceTail_; }

    const std::vector<LegacyCommand>& commands_;
    const PrintPlanOptions& options_;
    DatecsPlanBuild build_;

    Phase phase_ = Phase::NotOpened;
    // Stays true once the opening step is planned, whatever phase follows, so the step is added
    // once.
    bool openPlanned_ = false;
    // The job is a single X, which is planned without an opening step.
    bool cancelOnly_ = false;
    std::int32_t firstFiscalLineIndex_ = -1;
    // What is due, in cents: sales less voids, with item and subtotal discounts applied.
    std::int64_t receiptTotal_ = 0;
    // Sum of the accepted payments in cents, including the amount filled in for a payment line
    // that states none.
    std::int64_t tendered_ = 0;
    std::vector<Payment> payments_;
    // Counts payment lines, also those without an amount or with an error, but not subtotal lines.
    // It can therefore be higher than the size of payments_.
    std::int32_t paymentCount_ = 0;
    std::optional<LastSale> lastSale_;
    // Every line after this index is a service command.
    std::size_t firstServiceTail_ = 0;
    // One discount per sale; the next planned sale clears it.
    bool itemDiscountDone_ = false;
    // While set, a discount line corrects the subtotal instead of the last sale. The next planned
    // sale clears it.
    bool subtotalPlanned_ = false;
    // Covers the current subtotal and is cleared by a new subtotal or sale, unlike the
    // receipt-wide flag below.
    bool subtotalDiscountDone_ = false;
    // The register takes one subtotal correction in a receipt.
    bool receiptSubtotalCorrected_ = false;
    // What the receipt has sold so far in each tax group, net of its voids:
    // the most a void line in that group can take off.
    std::int64_t soldInGroup_[kTaxGroups] = {};
};

DatecsPlanBuild ReceiptPlanner::run() && {
    // When the scan refuses a job, valid keeps its default of false; when it routes one, the other
    // planner's flag is passed on unchanged.
    if (routingScan()) return std::move(build_);
    // Finds the line whose payment closes the receipt. With sale, payment, payment and one service
    // command, the search starts at 3, steps over the service command and stops at 2, so the
    // payment at 1 leaves the receipt open and the one at 2 closes it. The empty case is split off
    // because size() - 1 would wrap around.
    firstServiceTail_ = commands_.empty() ? 0 : commands_.size() - 1;
    while (firstServiceTail_ > 0 && isServiceCommandType(commands_[firstServiceTail_].type)) --firstServiceTail_;
    // About one step per line, a few for the receipt as a whole and the
    // advertising block, so that the steps are never moved (a job of errors
    // alone reserves no more than a large receipt's worth).
    const std::size_t advertising =
        (options_.advertisingEnabled ? 10u : 0u) + (options_.advertisingQrEnabled ? 1u : 0u);
    build_.steps.reserve(std::min<std::size_t>(commands_.size() + 4 + advertising, 1024));
    // Planning goes on after a faulty line, so one run can report errors from several lines.
    for (std::size_t i = 0; i < commands_.size(); ++i) planLine(i);
    finalChecks();
    // Must come after finalChecks, which can still add errors.
    build_.valid = build_.errors.empty();
    build_.multiplePayments = paymentCount_ > 1;
    build_.firstFiscalLineIndex = firstFiscalLineIndex_;
    return std::move(build_);
}

// Looks at the whole job before any step is planned, because a line far down can change who plans
// it. The order of the tests below matters: mixes are refused before a job is routed, or another
// planner would receive fiscal lines.
bool ReceiptPlanner::routingScan() {
    bool blankN = false;
    bool nonFiscal = false;
    bool fiscalContent = false;
    bool service = false;
    bool payment = false;
    bool saleOrText = false;
    std::optional<std::size_t> lastX;
    for (std::size_t i = 0; i < commands_.size(); ++i) {
        const LegacyCommand& c = commands_[i];
        // The first such line ends the scan, so its error is the only one reported for the job.
        if (endsReceiptPlanning(c.type)) {
            error("Unsupported Olvetra command: " + commandTokenText(c.token), i);
            return true;
        }
        switch (c.type) {
            case LegacyCommandType::NonFiscalText:
                // An empty N is a query and not text to print, so it is tracked apart from the
                // other non-fiscal lines.
                if (isEmptyNonFiscalText(c)) {
                    blankN = true;
                } else {
                    nonFiscal = true;
                }
                break;
            case LegacyCommandType::OpenNonFiscal: nonFiscal = true; break;
            case LegacyCommandType::SaleItem:
            case LegacyCommandType::FiscalText:
                fiscalContent = true;
                saleOrText = true;
                if (firstFiscalLineIndex_ == -1) firstFiscalLineIndex_ = static_cast<std::int32_t>(i);
                break;
            // Makes the job fiscal but does not count as a sale or text, so a job of discounts
            // alone is still refused below.
            case LegacyCommandType::DiscountOrSurcharge: fiscalContent = true; break;
            case LegacyCommandType::CancelReceipt:
                fiscalContent = true;
                lastX = i;
                break;
            // Kept apart from fiscal content: a payment alone does not make a job clash with
            // non-fiscal lines.
            case LegacyCommandType::Payment: payment = true; break;
            default:
                if (isServiceCommandType(c.type)) service = true;
                break;
        }
    }
    build_.firstFiscalLineIndex = firstFiscalLineIndex_;

    if (nonFiscal && fiscalContent) {
        addPlanError(build_, "Cannot mix fiscal and non-fiscal commands in one job", -1);
        return true;
    }
    if (blankN) {
        if (service || fiscalContent || nonFiscal || payment) {
            addPlanError(build_, "Empty N is a last-receipt query and cannot mix with other job commands", -1);
        } else {
            // Replaces the whole record, including the first fiscal line index set above.
            build_ = planLastReceiptQueryJob(commands_);
        }
        return true;
    }
    if (nonFiscal) {
        build_ = planNonFiscalReceiptJob(commands_, options_);
        return true;
    }
    // Service commands with a payment but no sale or text are not routed; they fall through to the
    // missing P or S error.
    if (service && !fiscalContent && !payment) {
        build_ = planStandaloneCommandJob(commands_, options_);
        return true;
    }
    cancelOnly_ = commands_.size() == 1 && commands_[0].type == LegacyCommandType::CancelReceipt;
    // Looks after the last X only. In a job of S, X, S, X nothing follows the last X, so the S
    // between them is reported later by planLine, in the Cancelled phase.
    if (lastX) {
        bool any = false;
        for (std::size_t i = *lastX + 1; i < commands_.size(); ++i) {
            // One error for each line after X, so the report names them all and not just the
            // first.
            error("No commands may follow X at line " + atLine(i), i);
            any = true;
        }
        if (any) return true;
    }
    if (!cancelOnly_ && !saleOrText) {
        addPlanError(build_, "Receipt requires at least one P or S command", -1);
        return true;
    }
    return false;
}

void ReceiptPlanner::openWhenNeeded() {
    // Handlers call this before adding their own step, which puts the opening step ahead of it.
    // Later calls return here, so settings problems are reported once per receipt.
    if (openPlanned_ || cancelOnly_) return;
    // What the settings put into every receipt: the register would refuse
    // the 48 (operator, password, till) or every 49 (department, unit).
    for (std::string& problem : register_limits::receiptSettingProblems(
             {options_.operatorNumber, options_.operatorPassword, options_.tillNumber, options_.defaultDepartment,
              options_.defaultUnit})) {
        // These belong to no job line, hence -1. The opening step is still planned and the
        // remaining lines are still checked; the errors alone make the plan invalid.
        addPlanError(build_, "settings: " + problem, -1);
    }
    planOpenFiscalReceiptStep(build_, options_);
    openPlanned_ = true;
    phase_ = Phase::Open;
}

void ReceiptPlanner::planLine(std::size_t i) {
    const LegacyCommand& c = commands_[i];
    const LegacyCommandParameters params = parseLegacyParameters(c);
    // Recorded in any phase, so a line that is out of place also reports its bad parameters.
    const bool hasErrorIssue = addParameterIssues(build_, params.issues, static_cast<std::int32_t>(i));
    if (phase_ == Phase::Closed) {
        // After the close, service commands are the one kind still accepted.
        if (isServiceCommandType(c.type)) {
            if (!planPostCloseCommand(build_, c, static_cast<std::int32_t>(i), options_)) {
                error("Failed to plan post-close command at line " + atLine(i), i);
            }
        } else {
            error("No fiscal commands allowed after receipt is closed/cancelled at line " + atLine(i), i);
        }
        return;
    }
    // After a cancel even service commands are refused, unlike after a close.
    if (phase_ == Phase::Cancelled) {
        error("No fiscal commands allowed after receipt is closed/cancelled at line " + atLine(i), i);
        return;
    }
    switch (c.type) {
        case LegacyCommandType::SaleItem: planSale(i, params, hasErrorIssue); break;
        case LegacyCommandType::FiscalText: planFiscalText(i, params); break;
        case LegacyCommandType::Payment: planPayment(i, params); break;
        case LegacyCommandType::DiscountOrSurcharge: planDiscount(i, params); break;
        case LegacyCommandType::CancelReceipt: planCancel(i); break;
        case LegacyCommandType::OpenDrawer:
            // The drawer is allowed before the close too. It does not call openWhenNeeded, so a
            // drawer line ahead of the first sale does not open the receipt.
            if (!planPostCloseCommand(build_, c, static_cast<std::int32_t>(i), options_)) {
                error("Failed to plan drawer command at line " + atLine(i), i);
            }
            break;
        default: error("Command not allowed before receipt close at line " + atLine(i) + ": " + c.token, i); break;
    }
}

// Checks one sale line, adds it to the running totals and appends its 49 step. Up to the two void
// checks a failing line returns with totals and steps untouched, so later lines are judged as if
// it were absent.
void ReceiptPlanner::planSale(std::size_t i, const LegacyCommandParameters& params, bool hasErrorIssue) {
    const LegacySaleParameters& sale = params.sale;
    // Once a payment has been recorded the register takes no further sale:
    // planning one would leave the receipt open halfway through.
    if (phase_ == Phase::Paying) {
        error("sale item cannot appear after payment started at line " + atLine(i), i);
        return;
    }
    // The name and unit come from the job file; a control character in them
    // would split or shift the payload's TAB-separated fields, so each one is
    // sent as a blank. A product name of control characters alone is then
    // as empty as a blank one.
    const ItemUnitSplit unit = splitItemUnit(sale.name, options_.unitSettings);
    std::string productNameStore;
    const std::string_view productName = controlCharactersBlanked(unit.cleanName, productNameStore);
    // Both forms are tested: the name as written, and what is left of it after the unit has been
    // split off and control characters blanked.
    if (isAsciiBlank(sale.name) || isAsciiBlank(productName)) {
        error("sale item requires a product name at line " + atLine(i), i);
        return;
    }
    // Parameter errors for this line are already recorded by planLine, so the field checks would
    // report the same line again.
    if (hasErrorIssue) return;
    bool fieldError = false;
    if (!sale.taxGroup || isAsciiBlank(*sale.taxGroup)) {
        error("sale item tax is missing at line " + atLine(i), i);
        fieldError = true;
    } else if (!taxGroupCode(*sale.taxGroup)) {
        if (isDigitsOnly(trimmedAsciiWhitespace(*sale.taxGroup))) {
            error("sale item tax code must be 1 to 8 (groups A to H) at line " + atLine(i) + ": " +
                      std::string(trimmedAsciiWhitespace(*sale.taxGroup)),
                  i);
        } else {
            error("sale item tax is invalid at line " + atLine(i), i);
        }
        fieldError = true;
    }
    const auto price = parseCents(sale.price);
    // Zero is refused but a negative price is accepted: that is how a line becomes a void, since
    // the quantity must be positive.
    if (!price || *price == 0) {
        error("sale item price must be non-zero at line " + atLine(i), i);
        fieldError = true;
    }
    // The quantity is read once, for the test and for the line total.
    const std::optional<QuantityValue> quantity = readQuantity(sale.quantity);
    // Tax and price errors are held in fieldError until this point, so one line can report its
    // tax, price and quantity together.
    if (!quantity || quantity->negative || quantity->value <= 0) {
        error("sale item quantity must be positive at line " + atLine(i), i);
        return;
    }
    if (fieldError) return;
    // Opening comes after the field checks, so a sale refused by them does not open the receipt.
    openWhenNeeded();
    const auto total = saleLineTotal(*price, *quantity);
    std::int64_t newReceiptTotal = 0;
    if (!total || __builtin_add_overflow(receiptTotal_, *total, &newReceiptTotal)) {
        error("sale item total cannot be represented exactly at line " + atLine(i), i);
        return;
    }
    // The code is present here, because a tax group without one set fieldError and returned above.
    // Code "2" gives index 1, which is group B.
    const std::string_view groupCode = *taxGroupCode(*sale.taxGroup);
    const std::size_t group = static_cast<std::size_t>(groupCode[0] - '1');
    // With 5.00 sold in group B, a void of 7.00 in B gives -2.00 and is refused, even if other
    // groups bring the receipt to 20.00.
    if (*total < 0 && soldInGroup_[group] + *total < 0) {
        // The register refuses a void of more than the receipt has sold in
        // the group, with the receipt open.
        error("void line takes off " + formatCents(-*total) + " but the receipt has sold " +
                  formatCents(soldInGroup_[group]) + " in tax group " + std::string(1, static_cast<char>('A' + group)) +
                  " before it at line " + atLine(i),
              i);
        return;
    }
    // Needed beside the group check because a subtotal discount lowers the receipt total but not
    // the group sums. With 10.00 sold in A and the total corrected to 9.00, a void of 10.00 leaves
    // the group at 0 but the receipt at -1.00.
    if (newReceiptTotal < 0) {
        // Nor one that takes the receipt's running total (after its
        // corrections) below zero.
        error("void line takes off " + formatCents(-*total) + " but the receipt total before it is " +
                  formatCents(receiptTotal_) + " at line " + atLine(i),
              i);
        return;
    }
    // Both sums change together, after both void checks have passed.
    soldInGroup_[group] += *total;
    receiptTotal_ = newReceiptTotal;

    if (!unit.warning.empty()) build_.warnings.push_back("Line " + atLine(i) + ": " + std::string(unit.warning));
    std::string saleUnitStore;
    const std::string_view saleUnit = controlCharactersBlanked(unit.finalUnit, saleUnitStore);
    // The register's own limits, so that no 49 is refused halfway through.
    for (const std::string& problem : saleLimitProblems(productName, *price, *quantity, *total, saleUnit)) {
        error(problem + " at line " + atLine(i), i);
    }
    // Name and unit are views into the split result or the two local stores, so the payload has to
    // be built before this method returns.
    SaleItemView item;
    item.name = productName;
    item.taxGroup = *sale.taxGroup;
    item.price = sale.price;
    item.quantity = sale.quantity;
    item.department = sale.department;
    item.unit = saleUnit;
    const std::string_view shownPrice = item.price.empty() ? std::string_view("0.00") : item.price;
    std::string notes;
    static constexpr std::string_view kSaleNotes = "Sale item: ";
    static constexpr std::string_view kPriceNotes = ", price=";
    notes.reserve(kSaleNotes.size() + item.name.size() + kPriceNotes.size() + shownPrice.size());
    notes += kSaleNotes;
    notes += item.name;
    notes += kPriceNotes;
    notes += shownPrice;
    build_.steps.emplace_back(device::datecs::kCmdSaleItem, buildSalePayload(item, options_), "S",
                              static_cast<std::int32_t>(i), DatecsPlanStepKind::Sale, std::move(notes));
    // Must directly follow the append above, since the last step is taken to be this sale.
    lastSale_ = LastSale{build_.steps.size() - 1, *total, group};
    // A new sale can take its own discount and ends the previous subtotal, so the next discount
    // line goes to this sale. The receipt-wide correction flag is left alone.
    itemDiscountDone_ = false;
    subtotalPlanned_ = false;
    subtotalDiscountDone_ = false;
}

void ReceiptPlanner::planFiscalText(std::size_t i, const LegacyCommandParameters& params) {
    // Opens the receipt even if the line turns out to have nothing to print. Text is also accepted
    // between payments, but a job ending in text after its last payment with an amount has no
    // close and fails in finalChecks.
    openWhenNeeded();
    std::vector<std::string_view> fields;
    // The split fields win; the plain text is used when there are none.
    if (!params.textFields.empty()) {
        fields.assign(params.textFields.begin(), params.textFields.end());
    } else if (!params.text.empty()) {
        fields.push_back(params.text);
    }
    // A field with a control character is sent with it blanked: only such a
    // field is copied.
    std::vector<std::string> blanked;
    for (std::string_view& f : fields) {
        std::string store;
        // A different data pointer means the field was copied into store, so no second scan for
        // control characters is needed.
        if (controlCharactersBlanked(f, store).data() != f.data()) {
            // Room for all fields is reserved before the first push. If the vector grew later, its
            // strings would move, and views of short strings, whose characters can sit inside the
            // string object, would dangle.
            if (blanked.empty()) blanked.reserve(fields.size());
            blanked.push_back(std::move(store));
            // The view is taken after the move, from the string that stays alive until the payload
            // is built.
            f = blanked.back();
        }
    }
    bool cut = false;
    std::string payload = fiscalTextPayload(fields, options_.printColumns, &cut);
    if (payload.empty()) {
        build_.warnings.push_back("Line " + atLine(i) + ": fiscal text command has no printable fields");
        return;
    }
    if (cut) {
        build_.warnings.push_back("Line " + atLine(i) + ": fiscal text cut to " +
                                  std::to_string(freeTextWidth(options_.printColumns)) +
                                  " characters, the most the register prints on the line");
    }
    build_.steps.emplace_back(device::datecs::kCmdPrintFiscalText, std::move(payload), "P",
                              static_cast<std::int32_t>(i), DatecsPlanStepKind::FiscalText, "Fiscal text line 1");
}

void ReceiptPlanner::closeReceipt(std::size_t i) {
    // Advertising has to come before the close step so that it is printed as part of this receipt.
    planAdvertising(build_, options_, static_cast<std::int32_t>(i), "T");
    build_.steps.emplace_back(device::datecs::kCmdCloseFiscalReceipt, std::string(), "T", static_cast<std::int32_t>(i),
                              DatecsPlanStepKind::CloseFiscalReceipt, "Close fiscal receipt");
    phase_ = Phase::Closed;
}

// A payment line has three uses: code 7 or 8 without an amount is a subtotal, a line with an
// amount is a payment, and another line without an amount pays the rest and closes.
void ReceiptPlanner::planPayment(std::size_t i, const LegacyCommandParameters& params) {
    const std::string_view code = trimmedAsciiWhitespace(params.paymentType);
    const std::string_view amount = params.paymentAmount;
    const bool amountBlank = trimmedAsciiWhitespace(amount).empty();
    openWhenNeeded();
    // With an amount, 7 and 8 are treated as payment codes instead and fail the range check below.
    if (amountBlank && (code == "7" || code == "8")) {
        // Like a sale, a discount or a cancel: the register takes no
        // subtotal once a payment is recorded.
        if (phase_ == Phase::Paying) {
            error("subtotal cannot appear after payment started at line " + atLine(i), i);
            return;
        }
        build_.steps.emplace_back(device::datecs::kCmdSubtotal, subtotalPayload("", ""), "T",
                                  static_cast<std::int32_t>(i), DatecsPlanStepKind::Subtotal, "Subtotal");
        // Directs the next discount to this subtotal and lets it take one, unless the receipt has
        // already had its correction.
        subtotalPlanned_ = true;
        subtotalDiscountDone_ = false;
        return;
    }
    // Placed after the subtotal branch, so subtotals do not count as payments.
    ++paymentCount_;
    if (paymentCount_ == 1) build_.firstPaymentCode = code;

    if (!amountBlank) {
        const std::string_view codeText = code.empty() ? std::string_view("0") : code;
        // Errors in the code or amount do not return. The phase still moves on and the receipt can
        // still close, so a bad payment does not also cause a missing-close error.
        if (!isDigitsOnly(codeText)) {
            error("payment code must be a non-negative integer at line " + atLine(i) + ": " + std::string(code), i);
        } else if (!paymentModeInRange(codeText)) {
            error("payment code must be 0 to " + std::to_string(register_limits::kPaymentModeMax) + " at line " +
                      atLine(i) + ": " + std::string(code),
                  i);
        }
        const auto cents = parseCents(amount);
        if (cents && *cents > register_limits::kPaymentMax) {
            error(paymentTooLarge(i), i);
        } else if (cents && *cents > 0) {
            // The amount joins the list only if the sum took it, which keeps payments_ and
            // tendered_ in step.
            if (addTendered(i, *cents)) payments_.push_back(Payment{std::string(codeText), *cents});
        } else {
            error("payment amount must be a positive decimal with at most two fraction digits at line " + atLine(i), i);
        }
        std::string payload;
        payload.reserve(codeText.size() + amount.size() + 2);
        payload += codeText;
        payload += '\t';
        // The amount is sent as written in the job, not reformatted: code 0 and 5.00 give "0",
        // TAB, "5.00", TAB.
        payload += amount;
        payload += '\t';
        std::string notes;
        notes.reserve(22 + codeText.size() + amount.size());
        notes += "Payment code=";
        notes += codeText;
        notes += ", amount=";
        notes += amount;
        build_.steps.emplace_back(device::datecs::kCmdPayment, std::move(payload), "T", static_cast<std::int32_t>(i),
                                  DatecsPlanStepKind::Payment, std::move(notes));
        phase_ = Phase::Paying;
        // An earlier payment leaves the receipt in Paying, so that further payments can follow.
        if (onlyServiceCommandsAfter(i)) closeReceipt(i);
        return;
    }

    // No amount: this line pays what is due and closes the receipt.
    if (paymentCount_ == 1 && receiptTotal_ >= 1) {
        if (receiptTotal_ > register_limits::kPaymentMax) error(paymentTooLarge(i), i);
        const std::string due = formatCents(receiptTotal_);
        build_.steps.emplace_back(device::datecs::kCmdPayment, "0\t" + due + "\t", "T", static_cast<std::int32_t>(i),
                                  DatecsPlanStepKind::Payment, "Payment code=0, amount=" + due);
        // Makes tendered equal to due, so neither payment mismatch in finalChecks applies. It
        // cannot overflow, since tendered_ is still zero at the first payment.
        addTendered(i, receiptTotal_);
    }
    closeReceipt(i);
}

bool ReceiptPlanner::addTendered(std::size_t i, std::int64_t amount) {
    std::int64_t sum = 0;
    // On overflow tendered_ keeps its old value and the caller must not record the payment.
    if (__builtin_add_overflow(tendered_, amount, &sum)) {
        error("payment total cannot be represented at line " + atLine(i), i);
        return false;
    }
    tendered_ = sum;
    return true;
}

// Applies a correction either to the current subtotal, as a step of its own, or to the last sale,
// by rewriting that sale's step. No branch opens the receipt, as both need an earlier line that
// has done so.
void ReceiptPlanner::planDiscount(std::size_t i, const LegacyCommandParameters& params) {
    const std::string_view code = params.discountCode;
    const std::string_view value = params.discountValue;
    if (phase_ == Phase::Paying) {
        error("discount command cannot appear after payment started at line " + atLine(i), i);
        return;
    }
    const auto type = discountTypeFromCode(code);
    if (!type) {
        error("unsupported discount code at line " + atLine(i), i);
        return;
    }
    // The validator appends its own errors to the build, so nothing is added here on failure.
    if (!validateDiscountValue(*type, value, commands_[i].lineNumber, static_cast<std::int32_t>(i), build_.errors)) {
        return;
    }
    // A correction by an amount: the register's limit differs between a
    // subtotal (51) and a sale (49).
    const std::int64_t amountLimit =
        subtotalPlanned_ ? register_limits::kSubtotalCorrectionMax : register_limits::kItemCorrectionMax;
    if (!type->percent && parseCents(value).value_or(0) > amountLimit) {
        error("discount amount must be at most " + formatCents(amountLimit) + " at line " + atLine(i), i);
        return;
    }
    if (subtotalPlanned_) {
        // Catches a second discount on the same subtotal; the next test catches one after a new
        // subtotal.
        if (subtotalDiscountDone_) {
            error("only one subtotal discount is allowed at line " + atLine(i), i);
            return;
        }
        if (receiptSubtotalCorrected_) {
            // The register refuses a second correction of the total with the
            // receipt open, even after another sale and subtotal.
            error("only one subtotal discount is allowed in a receipt at line " + atLine(i), i);
            return;
        }
        const auto newTotal = applyDiscountToAmount(receiptTotal_, *type, value);
        if (!newTotal || *newTotal <= 0) {
            error("subtotal discount produces invalid receipt total at line " + atLine(i), i);
            return;
        }
        // The group sums stay as they are, because the correction applies to the receipt as a
        // whole.
        receiptTotal_ = *newTotal;
        std::string notes = "Subtotal discount code=";
        notes += code;
        notes += ", value=";
        notes += value;
        build_.steps.emplace_back(device::datecs::kCmdSubtotal, subtotalPayload(type->text, value), "C",
                                  static_cast<std::int32_t>(i), DatecsPlanStepKind::SubtotalDiscount, std::move(notes));
        subtotalDiscountDone_ = true;
        receiptSubtotalCorrected_ = true;
        return;
    }
    // Text lines in between do not matter: the discount goes to the last planned sale, as long as
    // that sale has none yet.
    if (!lastSale_ || itemDiscountDone_) {
        error("item discount requires preceding sale at line " + atLine(i), i);
        return;
    }
    // This reference stays valid because no step is added while it is in use.
    DatecsPlanStep& sale = build_.steps[lastSale_->stepIndex];
    if (!foldItemDiscountIntoSalePayload(sale.payloadText, *type, value)) {
        error("failed to apply item discount to DATECS 49 payload at line " + atLine(i), i);
        return;
    }
    // Works out the change to the line and carries it to both totals. A line going from 10.00 to
    // 9.00 changes by -1.00, so a receipt of 25.00 becomes 24.00 and the group sum drops by 1.00
    // as well. A result of zero or less is refused.
    const auto newLine = applyDiscountToAmount(lastSale_->lineTotal, *type, value);
    std::int64_t change = 0;
    std::int64_t newReceiptTotal = 0;
    if (!newLine || *newLine <= 0 || __builtin_sub_overflow(*newLine, lastSale_->lineTotal, &change) ||
        __builtin_add_overflow(receiptTotal_, change, &newReceiptTotal)) {
        error("item discount produces invalid line total at line " + atLine(i), i);
        return;
    }
    receiptTotal_ = newReceiptTotal;
    // A later void in this group is thus limited to the discounted amount.
    soldInGroup_[lastSale_->group] += change;
    sale.secondarySourceLineIndex = static_cast<std::int32_t>(i);
    sale.secondarySourceLegacyCommand = "C";
    sale.notes.reserve(sale.notes.size() + 27 + code.size() + value.size());
    sale.notes += " (C folded: code=";
    sale.notes += code;
    sale.notes += ", value=";
    sale.notes += value;
    sale.notes += ')';
    itemDiscountDone_ = true;
}

void ReceiptPlanner::planCancel(std::size_t i) {
    // The register refuses a cancel once a payment is recorded: planning one
    // would leave a paid receipt open.
    if (phase_ == Phase::Paying) {
        error("cancel cannot appear after payment started at line " + atLine(i), i);
        return;
    }
    // For a job of X alone this adds nothing, so the plan is the single cancel step. Otherwise the
    // opening step is planned first if no line has done so.
    openWhenNeeded();
    build_.steps.emplace_back(device::datecs::kCmdCancelFiscalReceipt, std::string(), "X", static_cast<std::int32_t>(i),
                              DatecsPlanStepKind::CancelFiscalReceipt, "Cancel fiscal receipt");
    phase_ = Phase::Cancelled;
}

void ReceiptPlanner::finalChecks() {
    // A cancelled receipt needs no payment, so its totals are not compared.
    if (phase_ == Phase::Cancelled) return;
    if (phase_ == Phase::Closed) {
        const std::string amounts = "due=" + formatCents(receiptTotal_) + ", tendered=" + formatCents(tendered_);
        if (tendered_ < receiptTotal_) {
            addPlanError(build_, "payment total is below receipt total: " + amounts, -1);
        } else if (tendered_ > receiptTotal_) {
            // The excess must come from the last payment, in cash.
            std::int64_t sum = 0;
            bool acceptable = false;
            // Finds the payment that passes the total. With 10.00 due, 6.00 by code 1 and then
            // 6.00 by code 0 is accepted: the sum passes 10.00 at the last payment, which is cash.
            // With 10.00 and then 5.00 the loop stops at exactly 10.00, so the extra payment is
            // refused because nothing was due any more.
            for (std::size_t k = 0; k < payments_.size() && sum < receiptTotal_; ++k) {
                // Cannot overflow: these amounts are positive and their full sum already fitted in
                // tendered_.
                sum += payments_[k].amount;
                if (sum > receiptTotal_) {
                    acceptable = payments_[k].code == "0" && k + 1 == payments_.size();
                    break;
                }
            }
            if (!acceptable) {
                addPlanError(build_,
                             "payment overpayment requires the final excess payment to be cash code 0 while a "
                             "remaining amount was still due: " +
                                 amounts,
                             -1);
            }
        }
        // Reached by a receipt of text lines alone, for instance, whose total is 0.
        if (receiptTotal_ <= 0) addPlanError(build_, "final receipt total must remain positive", -1);
        return;
    }
    // Reached when no line closed or cancelled the receipt. If it was never opened, the sale lines
    // have already recorded their own errors.
    if (openPlanned_ && !cancelOnly_) {
        addPlanError(build_, "Receipt must end with payment close (T) or explicit cancel (X)", -1);
    }
}

}  // namespace

DatecsPlanBuild planReceiptJob(const std::vector<LegacyCommand>& commands, const PrintPlanOptions& options) {
    // The planner is a temporary, as run requires, and its references to the arguments last for
    // the whole call.
    return ReceiptPlanner(commands, options).run();
}

}  // namespace zlv::core
