#pragma once
// Olvetra job files: reading one from disk, detecting its text encoding
// (Windows-1251, UTF-8, UTF-8 with byte-order mark), turning it into UTF-8
// and cutting it into one LegacyCommand per non-empty line. This is the one
// definition of the job file format.
//
// A line is chosen by its first character (an upper-case ASCII letter) or is
// a "350" pass-through line. A letter line may carry a header such as
// "1,______,_,__;" before its fields; it is dropped. Fields are separated by
// ";". Letter and digit tests are ASCII-only.
//
// Everything here is a function of its arguments (and the one file read);
// nothing is cached or logged, nothing throws for bad input.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/jobs/operation_result.h"

namespace zlv::core {

enum class TextEncoding : std::int32_t { Unknown = 0, Utf8Bom = 1, Utf8 = 2, Cp1251 = 3 };

// "Unknown", "Utf8Bom", "Utf8", "Cp1251"; "Unknown" for any other value.
std::string textEncodingName(TextEncoding encoding);
std::string textEncodingName(std::int32_t encoding);

enum class LegacyCommandType : std::int32_t {
    SaleItem = 0,             // S
    Payment = 1,              // T
    DiscountOrSurcharge = 2,  // C
    FiscalText = 3,           // P
    NonFiscalText = 4,        // N
    CashInOut = 5,            // I
    CancelReceipt = 6,        // X
    XReport = 7,              // A, or Z with a field "1"
    ZReport = 8,              // Z, or A with a field "Z"
    Display = 9,              // W
    OpenDrawer = 10,          // O
    Beep = 11,                // B
    Duplicate = 12,           // D
    OpenNonFiscal = 13,       // Y
    KnownPlaceholderH = 14,   // H
    KnownPlaceholderF = 15,   // F
    PassThrough350 = 16,      // "350" + separator or line end
    Unknown = 17,
};

// The type's name ("SaleItem", ...); "Unknown" for any value outside 0..16.
std::string legacyCommandTypeName(LegacyCommandType type);
std::string legacyCommandTypeName(std::int32_t type);

// One non-empty line of a job file.
//
// The lines of one parsed job share one copy of its text: a command holds
// where its line and its payload lie in it, so that parsing a job costs no
// copy per line and copying a command copies no text. The shared text is
// never changed; a command whose line or payload is set gets a text of its
// own.
struct LegacyCommand {
    LegacyCommandType type = LegacyCommandType::Unknown;
    std::string token;   // the letter, "350", or empty
    int lineNumber = 0;  // 1-based physical line number

    // The whole line, trimmed.
    std::string_view rawLine() const { return text().substr(lineStart_, lineSize_); }
    // What follows the token (header dropped); the whole line for other lines.
    std::string_view rawPayload() const { return text().substr(payloadStart_, payloadSize_); }

    // Each keeps the other text as it was.
    void setRawLine(std::string_view line);
    void setRawPayload(std::string_view payload);
    // Both at once; the texts may be views into this command.
    void setRawTexts(std::string_view line, std::string_view payload);

    bool operator==(const LegacyCommand& other) const {
        return type == other.type && token == other.token && lineNumber == other.lineNumber &&
               rawLine() == other.rawLine() && rawPayload() == other.rawPayload();
    }

private:
    friend struct LegacyCommandAccess;

    std::string_view text() const { return text_ ? std::string_view(*text_) : std::string_view(); }

    std::shared_ptr<const std::string> text_;
    std::size_t lineStart_ = 0;
    std::size_t lineSize_ = 0;
    std::size_t payloadStart_ = 0;
    std::size_t payloadSize_ = 0;
};

struct LegacyParseResult {
    TextEncoding encoding = TextEncoding::Unknown;
    std::vector<LegacyCommand> commands;
};

// Reads the whole file byte for byte into bytes. Failure code
// "INPUT_READ_FAILED" with the path (UTF-8) as detail.
OperationResult readInputFile(const std::filesystem::path& path, std::string& bytes);

// Structural test: empty gives Unknown, EF BB BF gives Utf8Bom, well-formed
// UTF-8 sequences (by lead and continuation bytes only) give Utf8, anything
// else Cp1251.
TextEncoding detectTextEncoding(std::string_view bytes);

// The bytes as UTF-8 text: the mark dropped for Utf8Bom, unchanged for Utf8,
// converted from Windows-1251 otherwise (unchanged should that fail).
std::string convertToUtf8(std::string_view bytes, TextEncoding encoding);

// Cuts UTF-8 text into commands (cleared first). Always succeeds with
// "Parsed <n> legacy command(s)".
OperationResult parseLegacyCommands(std::string_view text, std::vector<LegacyCommand>& commands);

LegacyCommand parseLegacyLine(std::string_view line, int lineNumber);

// The whole chain: read, detect, convert, parse.
OperationResult readAndParseInpFile(const std::filesystem::path& path, LegacyParseResult& result);

// Supporting operations.
// Fields split at ";"; trimmed (space, tab, CR, LF) unless keepRaw. A
// trailing ";" opens no empty field; empty text gives no fields.
std::vector<std::string> splitSemicolonFields(std::string_view text, bool keepRaw);
// The same fields as views into text.
std::vector<std::string_view> semicolonFieldViews(std::string_view text, bool keepRaw);
// Calls take(field) for each of those fields in turn.
template <typename Take>
void forEachSemicolonField(std::string_view text, bool keepRaw, Take&& take);
// Drops a leading "digits, spaces, commas and underscores with at least one
// comma" header and its ";".
std::string stripLegacyHeader(std::string_view text);
// The same as a view into text.
std::string_view legacyHeaderStripped(std::string_view text);
// The text from offset on, less one leading tab, space, "," or ";".
std::string payloadAfterToken(std::string_view text, std::size_t offset);
// XReport or ZReport for the letters Z and A by their fields; Unknown for
// other letters.
LegacyCommandType classifyReportCommand(char letter, std::string_view payload);
LegacyCommand makeUnknownLegacyCommand(std::string_view line, int lineNumber);

// Trims tab, LF, CR and space (the job file's white space) at both ends.
std::string_view trimJobWhitespace(std::string_view text);

// A line's command token as messages name it: "(empty)" for a line whose
// command field is empty, so that no message ends with nothing.
std::string commandTokenText(std::string_view token);

template <typename Take>
void forEachSemicolonField(std::string_view text, bool keepRaw, Take&& take) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t semi = text.find(';', start);
        if (semi == std::string_view::npos) semi = text.size();
        const std::string_view piece = text.substr(start, semi - start);
        take(keepRaw ? piece : trimJobWhitespace(piece));
        start = semi + 1;
    }
}

}  // namespace zlv::core
