#pragma once
// The fiscal register itself: its stored state, the receipt in progress and
// the answer to every command it knows. No bytes and no time of its own: the
// protocol engine hands it the decoded command and the register clock.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/sim/sim_frame.h"

namespace zlv::sim {

// Result codes this register answers with (field 0 of an answer).
namespace err {
constexpr int kOk = 0;
constexpr int kWrongPassword = -102002;
constexpr int kPaperEnd = -100010;
constexpr int kCoverOpen = -100011;
constexpr int kTaxLinkEmptyData = -110204;
constexpr int kTaxLinkBlock72h = -110210;
constexpr int kNotPermitted = -111015;   // the command does not fit the document state
constexpr int kReceiptClosed = -111016;  // payment or close without an open receipt
constexpr int kDocumentOpen = -111019;   // a report or service command while a document is open
constexpr int kNotEnoughCash = -111020;
constexpr int kZReportRequired24h = -111024;
constexpr int kUnitRequired = -112001;
constexpr int kSyntax = -112003;      // a field is missing or not in its form
constexpr int kValueRange = -112004;  // a field is in its form but out of range
constexpr int kVatDisabled = -112005;
constexpr int kDocumentNotFound = -112010;
constexpr int kUnknownCommand = -112100;
constexpr int kParameterOutOfRange = -112202;
}  // namespace err

struct RegisterState {
    // Identity (command 90).
    std::string model = "DP-25X";
    std::string firmware = "263453";
    std::string firmwareDate = "16Nov22";
    std::string firmwareTime = "1015";
    std::string checksum = "A3F1";
    std::string switches = "00000000";
    std::string serial = "DT517985";
    std::string fiscalNumber = "02517985";
    std::string identityForm = "tab";  // "tab": leading code and TAB fields; "comma": no code
    bool fiscalised = true;
    // Operators 1..operatorCount share this password (a setting, not a secret of the tool).
    std::string operatorPassword = "9517";
    int operatorCount = 20;
    bool requireUnit = false;         // command 49 refuses an empty unit with -112001
    bool closeOnFullPayment = false;  // a payment that covers the total closes the receipt at once
    int printColumns = 42;
    // Added to a receipt's total at its first payment (hundredths, either
    // way): the register's own rounding made to differ from the host's.
    std::int64_t totalSkewCents = 0;
    // VAT groups A..G in hundredths of a percent; 10000 exempt, 10001 disabled.
    std::int32_t vat[7] = {2000, 800, 0, 10000, 10001, 10001, 10001};
    std::vector<std::string> units = {"buc", "kg", "l", "m"};
    std::vector<std::string> payNames = {"Numerar", "Card", "Credit", "Tichete", "Voucher", "Alta"};
    // Commands this firmware does not know (an older model without the QR
    // command 84, say): answered as any unknown command.
    std::vector<int> unknownCommands;
    // Conditions shown in the status bytes.
    bool paperEnd = false, nearPaperEnd = false, coverOpen = false, clockNotSet = false;
    // Register clock = host local time + this offset.
    std::int64_t clockOffsetSeconds = 0;
    // Counters.
    int zCount = 0;                             // Z reports taken so far
    std::optional<std::int64_t> shiftOpenedAt;  // first fiscal receipt after the last Z
    int documentCounter = 0;                    // slip number of the last document
    int fiscalInShift = 0;                      // fiscal receipts closed in this shift
    std::int64_t cashCents = 0;                 // cash in the drawer
    // The link to the tax authority.
    bool taxLinkOnline = true;                    // online: each receipt counts as sent
    std::optional<std::int64_t> taxLinkLastSync;  // register clock of the last good send
    bool taxLinkEmptyData = false;                // the link answers with empty data
};

// One closed fiscal document, kept for duplicates (command 125).
struct StoredReceipt {
    int zNumber = 0;
    int fiscalNumber = 0;
    int slip = 0;
    std::int64_t total = 0;
    std::vector<std::string> lines;
};

struct ModelAnswer {
    std::string data;
    std::uint8_t setBits[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // error bits of this answer only
};

class RegisterModel {
public:
    // Receives each fiscal effect: kind and details (the journal).
    using EffectSink = std::function<void(const std::string& kind, const std::string& text)>;

    explicit RegisterModel(RegisterState s = {}) : s_(std::move(s)) {}

    // Runs one command at register time `now` (local seconds).
    ModelAnswer execute(int cmd, const std::string& data, std::int64_t now, bool summerTime, const EffectSink& effect);
    // The eight status bytes as they stand, with this answer's bits added.
    StatusBytes status(const ModelAnswer* answer = nullptr) const;

    RegisterState& state() { return s_; }
    const RegisterState& state() const { return s_; }
    bool fiscalReceiptOpen() const { return doc_.kind == Doc::Fiscal; }
    bool nonFiscalReceiptOpen() const { return doc_.kind == Doc::NonFiscal; }

    // key=value lines of the whole state (identity, conditions, counters, the open document).
    std::string stateText(std::int64_t now) const;
    // Sets one key as named in stateText (plus "receipt=none" to drop an open document).
    bool setKey(const std::string& key, const std::string& value, std::int64_t now, std::string* error);
    bool loadStateText(const std::string& text, std::int64_t now, std::string* error);

private:
    struct Doc {
        enum Kind { None, Fiscal, NonFiscal } kind = None;
        int slip = 0;
        int op = 0;
        std::int64_t total = 0;  // after a subtotal correction
        std::int64_t paid = 0;
        int items = 0;
        bool subtotalCorrected = false;
        std::int64_t soldInGroup[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // net sales per tax group
        bool paying = false;                                     // payments started: no more sales
        std::vector<std::string> lines;
    };

    ModelAnswer cmdOpenFiscal(const std::vector<std::string>& f, std::int64_t now, const EffectSink&);
    ModelAnswer cmdSale(const std::vector<std::string>& f, const EffectSink&);
    ModelAnswer cmdFiscalText(const std::vector<std::string>& f, const EffectSink&);
    ModelAnswer cmdSubtotal(const std::vector<std::string>& f, const EffectSink&);
    ModelAnswer cmdPayment(const std::vector<std::string>& f, std::int64_t now, const EffectSink&);
    ModelAnswer cmdClose(std::int64_t now, const EffectSink&);
    ModelAnswer cmdCancel(const EffectSink&);
    ModelAnswer cmdReceiptStatus() const;
    ModelAnswer cmdReport(const std::vector<std::string>& f, const EffectSink&);
    ModelAnswer cmdCash(const std::vector<std::string>& f, const EffectSink&);
    ModelAnswer cmdParameter(const std::vector<std::string>& f, std::int64_t now) const;
    ModelAnswer cmdIdentity() const;
    ModelAnswer cmdDuplicate(const std::vector<std::string>& f, const EffectSink&);
    ModelAnswer cmdSetClock(const std::vector<std::string>& f, std::int64_t now, const EffectSink&);
    std::optional<ModelAnswer> printerBlocked() const;
    // A free text line (command 54 or 42) longer than the register takes
    // (print columns - 2): the refusal, with a journal note.
    std::optional<ModelAnswer> textTooLong(int cmd, const std::string& text, const EffectSink& effect) const;
    void taxLinkTick(std::int64_t now);

    RegisterState s_;
    Doc doc_;
    std::vector<StoredReceipt> ej_;
};

// Fields of a request: cut at TAB; the text after the last TAB counts only
// when it is not empty ("a\tb\t" gives a, b).
std::vector<std::string> requestFields(const std::string& data);
// Money text with at most two decimals ("5", "12.5", "12.50"); no sign.
std::optional<std::int64_t> parseMoney(const std::string& text);
std::string moneyText(std::int64_t cents);

}  // namespace zlv::sim
