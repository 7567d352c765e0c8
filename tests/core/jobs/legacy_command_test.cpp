/*
 * Checks the path from a job's bytes to its commands: the encoding is detected, the text converted
 * to UTF-8, then cut into lines, and each line into a type, token and payload. The lower steps are
 * tested on strings in memory first; the file tests then run the whole chain through
 * readAndParseInpFile. Most checks are tables of input and expected result, with the input
 * streamed into the failure message. Commands are compared as whole values, so type, token, line
 * number and both raw texts count towards equality.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/jobs/legacy_command.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "tests/support/test_support.h"

namespace {

using zlv::core::LegacyCommand;
using zlv::core::LegacyCommandType;
using zlv::core::TextEncoding;
using T = LegacyCommandType;

// One line and what must come out of it. An empty token means that no command word was found; the
// payload is then the whole line, so nothing of an unreadable line is lost.
struct LineCase {
    std::string line;
    LegacyCommandType type;
    std::string token;
    std::string payload;
};

TEST(LegacyLine, TableOfLineForms) {
    // The first byte is above 0x7F and so cannot be a one-letter command. The line must come back
    // whole, not cut after its first byte or at its first semicolon.
    const std::string cyrillic = "\xD0\x9C\xD0\xBE\xD0\xBB\xD0\xBE\xD0\xBA\xD0\xBE;1.50;1";  // "Молоко;1.50;1"
    // Just one separator is taken after the token, so "S  two blanks" keeps a leading blank. Text
    // up to the next semicolon is then dropped as a header when it holds a comma and no letters:
    // "S;1,2;x" leaves "x", while "350;1;2" has no comma and keeps "1;2". Without a semicolon
    // nothing is dropped, as in "Z,1". Payload can also decide the type: "Z" alone is a Z report
    // and "Z;0;1" an X report, while "A" needs exactly "Z" or "z" to become one.
    const std::vector<LineCase> cases = {
        {"S,1,______,_,__;Bread;1.50;1", T::SaleItem, "S", "Bread;1.50;1"},
        {"S Bread 1.50 1", T::SaleItem, "S", "Bread 1.50 1"},
        {"S;1,2;x", T::SaleItem, "S", "x"},
        {"S;Milk, 2%;1.50;1", T::SaleItem, "S", "Milk, 2%;1.50;1"},
        {"P,Hello, world", T::FiscalText, "P", "Hello, world"},
        {"350;1;2", T::PassThrough350, "350", "1;2"},
        {"350", T::PassThrough350, "350", ""},
        {"350 74", T::PassThrough350, "350", "74"},
        {"350,74", T::PassThrough350, "350", "74"},
        {"3501", T::Unknown, "", "3501"},
        {"3501;2", T::Unknown, "", "3501;2"},
        {"350X", T::Unknown, "", "350X"},
        {"Z", T::ZReport, "Z", ""},
        {"Z,1", T::XReport, "Z", "1"},
        {"Z;0;1", T::XReport, "Z", "0;1"},
        {"A", T::XReport, "A", ""},
        {"A;Z", T::ZReport, "A", "Z"},
        {"A;z", T::ZReport, "A", "z"},
        {"A;x;Z", T::XReport, "A", "x;Z"},
        {"A;ZZ", T::XReport, "A", "ZZ"},
        {"T;0;6.85", T::Payment, "T", "0;6.85"},
        {"C;1;10", T::DiscountOrSurcharge, "C", "1;10"},
        {"N,1,______,_,__;Text", T::NonFiscalText, "N", "Text"},
        {"I;0;100", T::CashInOut, "I", "0;100"},
        {"X", T::CancelReceipt, "X", ""},
        {"W;Hi", T::Display, "W", "Hi"},
        {"O", T::OpenDrawer, "O", ""},
        {"B", T::Beep, "B", ""},
        {"D", T::Duplicate, "D", ""},
        {"Y", T::OpenNonFiscal, "Y", ""},
        {"H;x", T::KnownPlaceholderH, "H", "x"},
        {"F;x", T::KnownPlaceholderF, "F", "x"},
        {"E;x", T::Unknown, "E", "x"},
        {"s;Bread", T::Unknown, "s", "Bread"},
        {"#comment", T::Unknown, "", "#comment"},
        {"  \tS;Bread;1;1 \r", T::SaleItem, "S", "Bread;1;1"},
        {"S  two blanks", T::SaleItem, "S", " two blanks"},
        {"S;abc,def;x", T::SaleItem, "S", "abc,def;x"},  // head has letters: not a header
        {"S;;x", T::SaleItem, "S", ";x"},                // empty head: not a header
        {cyrillic, T::Unknown, "", cyrillic},
    };
    for (const auto& c : cases) {
        const LegacyCommand cmd = zlv::core::parseLegacyLine(c.line, 7);
        EXPECT_EQ(cmd.type, c.type) << c.line;
        EXPECT_EQ(cmd.token, c.token) << c.line;
        EXPECT_EQ(cmd.rawPayload(), c.payload) << c.line;
        // The raw line loses its outer whitespace but keeps its header, unlike the payload: "
        // \tS;Bread;1;1 \r" is stored as "S;Bread;1;1".
        EXPECT_EQ(cmd.rawLine(), zlv::core::trimJobWhitespace(c.line)) << c.line;
        EXPECT_EQ(cmd.lineNumber, 7) << c.line;
    }
}

// The commands of a job share its text: they outlive the text they were cut
// from, a copy changed later leaves the original alone, and a setter may be
// given a view into the command itself.
TEST(LegacyLine, CommandsOwnTheirTextsWhateverIsSetOrCopied) {
    // Declared outside the block so that the commands are read after the job string has been
    // destroyed.
    std::vector<LegacyCommand> parsed;
    {
        std::string job = "S,1,______,_,__;Bread;1.50;1\r\n\r\n350;74\r\n";
        zlv::core::parseLegacyCommands(job, parsed);
        // Overwriting at the same length reuses the string's buffer. A command still pointing into
        // it would show a run of x, where merely freed memory might by chance still hold the right
        // text.
        job.assign(job.size(), 'x');
    }
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0].rawLine(), "S,1,______,_,__;Bread;1.50;1");
    EXPECT_EQ(parsed[0].rawPayload(), "Bread;1.50;1");
    EXPECT_EQ(parsed[1].rawLine(), "350;74");
    EXPECT_EQ(parsed[1].lineNumber, 3);

    std::vector<LegacyCommand> answered = parsed;
    answered[1].setRawPayload(std::string(answered[1].rawPayload()) + ";0\t1\t");
    EXPECT_EQ(answered[1].rawPayload(), "74;0\t1\t");
    // The line and the payload are set separately: a changed payload does not rewrite the line it
    // was cut from.
    EXPECT_EQ(answered[1].rawLine(), "350;74");
    EXPECT_EQ(parsed[1].rawPayload(), "74");
    EXPECT_NE(answered, parsed);
    // Putting the old text back makes the lists equal again, so equality goes by the characters
    // and not by where they are stored.
    answered[1].setRawPayload("74");
    EXPECT_EQ(answered, parsed);

    LegacyCommand c = parsed[0];
    // The argument points into the text being replaced: "Bread;" is 6 characters, which leaves
    // "1.50;1". A setter that released its old text before copying the new one would read freed
    // memory here.
    c.setRawPayload(c.rawPayload().substr(6));
    EXPECT_EQ(c.rawPayload(), "1.50;1");
    EXPECT_EQ(c.rawLine(), "S,1,______,_,__;Bread;1.50;1");
    c.setRawLine(c.rawLine().substr(0, 5));
    EXPECT_EQ(c.rawLine(), "S,1,_");
    EXPECT_EQ(c.rawPayload(), "1.50;1");
    // The two texts change places, and both arguments are views of the command's current texts.
    // Both must be read before either is replaced, or the second would be taken from the new
    // contents.
    c.setRawTexts(c.rawPayload(), c.rawLine());
    EXPECT_EQ(c.rawLine(), "1.50;1");
    EXPECT_EQ(c.rawPayload(), "S,1,_");
    EXPECT_EQ(parsed[0].rawPayload(), "Bread;1.50;1");

    // A command put together by setters must equal a parsed one, which lets other tests build
    // their expected values by hand.
    LegacyCommand built;
    built.type = T::SaleItem;
    built.token = "S";
    built.lineNumber = 1;
    built.setRawTexts("S,1,______,_,__;Bread;1.50;1", "Bread;1.50;1");
    EXPECT_EQ(built, parsed[0]);
    // A command that was never given any text answers with empty views.
    EXPECT_EQ(LegacyCommand{}.rawLine(), "");
    EXPECT_EQ(LegacyCommand{}.rawPayload(), "");
}

TEST(LegacyLine, EveryUpperCaseLetterSelectsItsTypeAndTheRestAreUnknown) {
    // The 16 letters with a type of their own; the other 10 capitals must come out as Unknown. A
    // new command letter has to be added here too.
    const std::string known = "STCPNIXAZWOBDYHF";
    for (char c = 'A'; c <= 'Z'; ++c) {
        const LegacyCommand cmd = zlv::core::parseLegacyLine(std::string(1, c), 1);
        // The token is kept for a letter without a type as well, so the caller can still see which
        // command was meant.
        EXPECT_EQ(cmd.token, std::string(1, c));
        // Comparing two truth values checks both directions at once: a listed letter that is
        // Unknown fails, and so does an unlisted letter that has a type.
        EXPECT_EQ(cmd.type == T::Unknown, known.find(c) == std::string::npos) << c;
        // In ASCII a small letter lies 32 above its capital: 'S' is 83 and 's' is 115.
        const LegacyCommand lower = zlv::core::parseLegacyLine(std::string(1, static_cast<char>(c + 32)), 1);
        EXPECT_EQ(lower.type, T::Unknown) << c;
        EXPECT_EQ(lower.token, std::string(1, static_cast<char>(c + 32)));
    }
}

TEST(LegacyLine, TypeNamesAndOutOfRangeValues) {
    EXPECT_EQ(zlv::core::legacyCommandTypeName(T::SaleItem), "SaleItem");
    EXPECT_EQ(zlv::core::legacyCommandTypeName(T::PassThrough350), "PassThrough350");
    EXPECT_EQ(zlv::core::legacyCommandTypeName(T::Unknown), "Unknown");
    // A number outside the enumeration gives the same name as the real Unknown type, so the name
    // alone does not tell the two apart.
    EXPECT_EQ(zlv::core::legacyCommandTypeName(-1), "Unknown");
    EXPECT_EQ(zlv::core::legacyCommandTypeName(99), "Unknown");
    EXPECT_EQ(zlv::core::textEncodingName(TextEncoding::Cp1251), "Cp1251");
    EXPECT_EQ(zlv::core::textEncodingName(4), "Unknown");
}

// A semicolon closes a field, and text after the last one counts only if there is some. So "a;b;"
// has two fields, ";" has one empty field and "" has none, while an empty field in the middle is
// kept. The second argument set to true keeps the blanks around a field.
TEST(LegacyFields, SemicolonSplitting) {
    using V = std::vector<std::string>;
    EXPECT_EQ(zlv::core::splitSemicolonFields("", false), V{});
    EXPECT_EQ(zlv::core::splitSemicolonFields("a;b", false), (V{"a", "b"}));
    EXPECT_EQ(zlv::core::splitSemicolonFields("a;b;", false), (V{"a", "b"}));
    EXPECT_EQ(zlv::core::splitSemicolonFields("a;;b", false), (V{"a", "", "b"}));
    EXPECT_EQ(zlv::core::splitSemicolonFields(";", false), (V{""}));
    EXPECT_EQ(zlv::core::splitSemicolonFields(" a ; b ", false), (V{"a", "b"}));
    EXPECT_EQ(zlv::core::splitSemicolonFields(" a ; b ", true), (V{" a ", " b "}));
}

TEST(LegacyParse, LineEndsBlankLinesAndNumbering) {
    std::vector<LegacyCommand> crlf, lf;
    const auto r = zlv::core::parseLegacyCommands("S;a;1;1\r\n\r\n  \t \r\nT;0;1\r\nX", crlf);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, "Parsed 3 legacy command(s)");
    zlv::core::parseLegacyCommands("S;a;1;1\n\n  \t \nT;0;1\nX", lf);
    ASSERT_EQ(crlf.size(), 3u);
    // Equality covers the raw lines too, so this also proves that no CR is left at the end of one.
    EXPECT_EQ(crlf, lf);
    EXPECT_EQ(crlf[0].lineNumber, 1);
    EXPECT_EQ(crlf[1].lineNumber, 4);
    EXPECT_EQ(crlf[2].lineNumber, 5);
    EXPECT_EQ(crlf[2].type, T::CancelReceipt);

    // A lone CR does not end a line.
    std::vector<LegacyCommand> lone;
    zlv::core::parseLegacyCommands("P;a\rP;b", lone);
    ASSERT_EQ(lone.size(), 1u);
    EXPECT_EQ(lone[0].rawPayload(), "a\rP;b");

    // Starts with one command in the list to show that parsing replaces the contents and does not
    // add to them.
    std::vector<LegacyCommand> none{LegacyCommand{}};
    EXPECT_EQ(zlv::core::parseLegacyCommands("", none).message, "Parsed 0 legacy command(s)");
    EXPECT_TRUE(none.empty());
}

TEST(LegacyEncoding, Detection) {
    struct Case {
        std::string bytes;
        TextEncoding expected;
    };
    // The mark is looked for first, then the UTF-8 byte pattern, and whatever breaks the pattern
    // is taken as Windows-1251. In the "\xCC\xEE" case, CC announces one following byte in 80..BF,
    // but EE lies outside that range. Plain ASCII fits the pattern and counts as UTF-8.
    const std::vector<Case> cases = {
        {"", TextEncoding::Unknown},
        {"S;Bread;1;1\r\n", TextEncoding::Utf8},
        {"\xEF\xBB\xBFS;x", TextEncoding::Utf8Bom},
        {"\xEF\xBB", TextEncoding::Cp1251},                    // too short for a mark, sequence runs past the end
        {"S;\xD0\x9C\xD0\xBE", TextEncoding::Utf8},            // "Мо" in UTF-8
        {"S;\xCC\xEE\xEB\xEE\xEA\xEE", TextEncoding::Cp1251},  // "Молоко" in Windows-1251
        {"\xC0\x80", TextEncoding::Utf8},                      // structural test only: overlong passes
        {"\xF8\x80\x80\x80", TextEncoding::Cp1251},
        {"\x80", TextEncoding::Cp1251},
        {"\xE2\x82", TextEncoding::Cp1251},
        {"\xE2\x82\x41", TextEncoding::Cp1251},
        {"\xF4\x8F\xBF\xBF", TextEncoding::Utf8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zlv::core::detectTextEncoding(c.bytes), c.expected) << ::testing::PrintToString(c.bytes);
    }
}

TEST(LegacyEncoding, Conversion) {
    EXPECT_EQ(zlv::core::convertToUtf8("\xEF\xBB\xBFS;x", TextEncoding::Utf8Bom), "S;x");
    // The encoding named by the caller is not enough to cut three bytes: an incomplete mark is
    // left in place.
    EXPECT_EQ(zlv::core::convertToUtf8("\xEF\xBB", TextEncoding::Utf8Bom), "\xEF\xBB");
    EXPECT_EQ(zlv::core::convertToUtf8("S;x", TextEncoding::Utf8), "S;x");
    EXPECT_EQ(zlv::core::convertToUtf8("", TextEncoding::Cp1251), "");
    EXPECT_EQ(zlv::core::convertToUtf8("\xCC\xEE\xEB\xEE\xEA\xEE", TextEncoding::Cp1251),
              "\xD0\x9C\xD0\xBE\xD0\xBB\xD0\xBE\xD0\xBA\xD0\xBE");
    // Every byte, NUL and the unassigned 0x98 among them, converts as the
    // code-page converter converts the whole text.
    std::string all;
    for (int round = 0; round < 3; ++round) {
        for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    }
    bool ok = false;
    const std::u16string wide = zlv::core::cp1251ToUtf16(all, ok);
    // Stops here if the reference conversion failed, as the comparison below would then prove
    // nothing.
    ASSERT_TRUE(ok);
    EXPECT_EQ(zlv::core::convertToUtf8(all, TextEncoding::Cp1251), zlv::core::encodeUtf8(wide));
}

TEST(LegacyRead, FilesInEachEncoding) {
    zlv::test::TempDir dir;
    struct Case {
        std::string name;
        std::string bytes;
        TextEncoding encoding;
        std::string firstRawLine;
    };
    // The files also differ in their endings: the ASCII one uses LF and has no final line end, yet
    // gives two commands like the others. Raw lines come out in UTF-8 whatever the file held.
    const std::vector<Case> cases = {
        {"bom.inp", "\xEF\xBB\xBFS;Bread;1.50;1\r\nT;0;1.50\r\n", TextEncoding::Utf8Bom, "S;Bread;1.50;1"},
        {"ascii.inp", "S;Bread;1.50;1\nT;0;1.50", TextEncoding::Utf8, "S;Bread;1.50;1"},
        {"cp1251.inp", "S;\xCC\xEE\xEB\xEE\xEA\xEE;A;1.50;1\r\nT;0;1.50\r\n", TextEncoding::Cp1251,
         "S;\xD0\x9C\xD0\xBE\xD0\xBB\xD0\xBE\xD0\xBA\xD0\xBE;A;1.50;1"},
    };
    for (const auto& c : cases) {
        zlv::test::writeFileBytes(dir / c.name, c.bytes);
        zlv::core::LegacyParseResult parsed;
        const auto r = zlv::core::readAndParseInpFile(dir / c.name, parsed);
        ASSERT_TRUE(r.ok) << c.name;
        EXPECT_EQ(parsed.encoding, c.encoding) << c.name;
        ASSERT_EQ(parsed.commands.size(), 2u) << c.name;
        EXPECT_EQ(parsed.commands[0].rawLine(), c.firstRawLine) << c.name;
        EXPECT_EQ(parsed.commands[1].type, T::Payment) << c.name;
    }

    zlv::test::writeFileBytes(dir / "empty.inp", "");
    zlv::core::LegacyParseResult empty;
    const auto e = zlv::core::readAndParseInpFile(dir / "empty.inp", empty);
    EXPECT_TRUE(e.ok);
    EXPECT_EQ(e.message, "Parsed 0 legacy command(s)");
    // With no bytes to judge by, the encoding stays Unknown, yet reading an empty file succeeds.
    EXPECT_EQ(empty.encoding, TextEncoding::Unknown);
}

TEST(LegacyRead, FileLongerThanOneReadArrivesWhole) {
    // About 150 KB: several reads, and the text converted in one piece.
    zlv::test::TempDir dir;
    std::string bytes;
    for (int i = 0; i < 3000; ++i) bytes += "S;\xCC\xEE\xEB\xEE\xEA\xEE " + std::to_string(i) + ";A;1.50;1\r\n";
    bytes += "T;0;1.50";
    zlv::test::writeFileBytes(dir / "long.inp", bytes);
    zlv::core::LegacyParseResult parsed;
    ASSERT_TRUE(zlv::core::readAndParseInpFile(dir / "long.inp", parsed).ok);
    EXPECT_EQ(parsed.encoding, TextEncoding::Cp1251);
    ASSERT_EQ(parsed.commands.size(), 3001u);
    EXPECT_EQ(parsed.commands[2999].rawLine(), "S;\xD0\x9C\xD0\xBE\xD0\xBB\xD0\xBE\xD0\xBA\xD0\xBE 2999;A;1.50;1");
    EXPECT_EQ(parsed.commands[2999].lineNumber, 3000);
    EXPECT_EQ(parsed.commands[3000].rawLine(), "T;0;1.50");
}

TEST(LegacyRead, UnreadablePathsFailWithThePathAsDetail) {
    zlv::test::TempDir dir;
    zlv::core::LegacyParseResult parsed;
    // Filled in beforehand to show that a failed read clears the result, so a caller cannot
    // mistake an earlier job's commands for this one's.
    parsed.encoding = TextEncoding::Utf8;
    parsed.commands.push_back(LegacyCommand{});
    const auto missing = zlv::core::readAndParseInpFile(dir / "missing.inp", parsed);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.code, "INPUT_READ_FAILED");
    EXPECT_EQ(missing.message, "Failed to open input file for reading");
    EXPECT_EQ(missing.detailText(), zlv::core::pathToUtf8(dir / "missing.inp"));
    EXPECT_EQ(parsed.encoding, TextEncoding::Unknown);
    EXPECT_TRUE(parsed.commands.empty());

    // A folder is not a job file: it fails to open, in every build, and
    // never throws.
    const auto folder = zlv::core::readAndParseInpFile(dir.path(), parsed);
    EXPECT_FALSE(folder.ok);
    EXPECT_EQ(folder.code, "INPUT_READ_FAILED");
    EXPECT_EQ(folder.message, "Failed to open input file for reading");
}

}  // namespace
