/*
 * Checks how the payload of one parsed command is split into typed parameters, and which errors
 * and warnings are recorded when it does not fit. A line goes through parseLegacyLine, then
 * parseLegacyParameters, which sets a flag for the kind of command, fills that kind's fields and
 * lists issues without giving up. The resulting texts are views, so the command must stay alive
 * and unchanged as long as they are read. The helper parse() takes care of that for the tests
 * below.
 */
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/jobs/legacy_parameters.h"

namespace {

using zlv::core::LegacyCommand;
using zlv::core::LegacyCommandParameters;
using zlv::core::LegacyCommandType;
using zlv::core::PipelineIssueSeverity;

// The record's texts are views into its command: the commands are kept for
// the whole test program.
LegacyCommandParameters parse(const std::string& line) {
    // Adding at the end of a deque leaves the existing elements where they are, so records from
    // earlier calls stay valid. A vector could move its commands as it grows.
    static std::deque<LegacyCommand> commands;
    return zlv::core::parseLegacyParameters(commands.emplace_back(zlv::core::parseLegacyLine(line, 3)));
}

// The record refers to its command's texts: a temporary command, which
// would leave it pointing at freed text, is refused when compiling.
template <typename Command>
constexpr bool readsParametersOf = requires(Command&& c) {
    // Forwarding keeps the kind of argument: with "const LegacyCommand&" the call sees a lasting
    // object, with plain LegacyCommand a temporary. A call that does not compile makes the value
    // false instead of stopping the build.
    zlv::core::parseLegacyParameters(std::forward<Command>(c));
};
static_assert(readsParametersOf<const LegacyCommand&>);
static_assert(!readsParametersOf<LegacyCommand>);

// Picks the messages of one severity in the order they were recorded, so the expected lists depend
// on that order too.
std::vector<std::string> messages(const LegacyCommandParameters& p, PipelineIssueSeverity severity) {
    std::vector<std::string> out;
    for (const auto& i : p.issues) {
        if (i.severity == severity) out.push_back(i.message);
    }
    return out;
}

// The rejected field is appended to this text, which is why the cases wrap it in std::string
// before adding to it.
const char* const kNeither = "Sale item field 2 is neither a tax group letter A-G nor a price: ";
const char* const kFewFields = "Sale item command expected at least 3 fields: name, price, quantity";

// Expected values for one sale line. A tax or department of nullopt means that the field was
// absent or refused; a refusal also shows in the errors.
struct SaleCase {
    std::string line;
    std::string name;
    std::optional<std::string> tax;
    std::string price;
    std::string quantity;
    std::optional<int> department;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

TEST(LegacyParameters, SaleItemForms) {
    // Field 2 decides the layout. A letter A-G with a price and quantity after it gives name, tax,
    // price, quantity; a price there gives name, price, quantity, then department, a fifth field
    // and tax. "S;Bread;A;1.50" has one field too few for the first and no price for the second,
    // so it is an error. "S;Bread;1.50" has only two fields and earns the warning as well. A
    // payload without semicolons splits at tabs if it has any, otherwise at blanks, which tears
    // "White bread" apart.
    const std::vector<SaleCase> cases = {
        {"S;Bread;1.50;2", "Bread", std::nullopt, "1.50", "2", std::nullopt, {}, {}},
        {"S;Bread;A;1.50;2", "Bread", "A", "1.50", "2", std::nullopt, {}, {}},
        {"S;Bread;a;1.50;2", "Bread", "a", "1.50", "2", std::nullopt, {}, {}},
        {"S;Bread;A;1.50", "Bread", std::nullopt, "", "", std::nullopt, {std::string(kNeither) + "A"}, {}},
        {"S;Bread;1.50", "Bread", std::nullopt, "", "", std::nullopt, {std::string(kNeither) + "1.50"}, {kFewFields}},
        {"S;Bread", "Bread", std::nullopt, "", "", std::nullopt, {}, {kFewFields}},
        {"S", "", std::nullopt, "", "", std::nullopt, {}, {kFewFields}},
        {"S;Bread;1.50;2;7;;B", "Bread", "B", "1.50", "2", 7, {}, {}},
        {"S;Bread;1.50;2;007", "Bread", std::nullopt, "1.50", "2", 7, {}, {}},
        {"S;Bread;1.50;2;100",
         "Bread",
         std::nullopt,
         "1.50",
         "2",
         std::nullopt,
         {"Sale item department must be an integer 0..99: 100"},
         {}},
        {"S;Bread;1.50;2;99999999999",
         "Bread",
         std::nullopt,
         "1.50",
         "2",
         std::nullopt,
         {"Sale item department must be an integer 0..99: 99999999999"},
         {}},
        {"S;Bread;1.50;2;1;x;12", "Bread", "12", "1.50", "2", 1, {}, {}},
        {"S;Bread;1.50;2;1;x;H",
         "Bread",
         std::nullopt,
         "1.50",
         "2",
         1,
         {"Sale item tax must be a letter A-G or a numeric tax code: H"},
         {}},
        {"S;Bread;1.234;2", "Bread", std::nullopt, "", "", std::nullopt, {std::string(kNeither) + "1.234"}, {}},
        {"S Bread 1.50 2", "Bread", std::nullopt, "1.50", "2", std::nullopt, {}, {}},
        {"S White bread 1.50 2", "White", std::nullopt, "", "", std::nullopt, {std::string(kNeither) + "bread"}, {}},
        {"S\tWhite bread\t1.50\t2", "White bread", std::nullopt, "1.50", "2", std::nullopt, {}, {}},
        {"S,1,______,_,__;Milk;-0.5;1", "Milk", std::nullopt, "-0.5", "1", std::nullopt, {}, {}},
    };
    for (const auto& c : cases) {
        const auto p = parse(c.line);
        // The flag says which command it was, not that it was well formed: it is set for the lines
        // with errors too.
        ASSERT_TRUE(p.hasSale) << c.line;
        EXPECT_EQ(p.sale.name, c.name) << c.line;
        EXPECT_EQ(p.sale.taxGroup, c.tax) << c.line;
        EXPECT_EQ(p.sale.price, c.price) << c.line;
        EXPECT_EQ(p.sale.quantity, c.quantity) << c.line;
        EXPECT_EQ(p.sale.department, c.department) << c.line;
        EXPECT_EQ(messages(p, PipelineIssueSeverity::Error), c.errors) << c.line;
        EXPECT_EQ(messages(p, PipelineIssueSeverity::Warning), c.warnings) << c.line;
        for (const auto& i : p.issues) {
            // The number 3 is the one parse() gives to its lines; issues take their place and
            // token from the command.
            EXPECT_EQ(i.lineNumber, 3);
            EXPECT_EQ(i.token, "S");
        }
    }
    const auto fifth = parse("S;Bread;1.50;2;1;x");
    EXPECT_EQ(fifth.sale.fifthField, std::optional<std::string>("x"));
    const auto blankDept = parse("S;Bread;1.50;2; ;");
    // A blank field counts as not given, while "100" was given but refused. The department is
    // empty in both cases, so only this flag tells them apart.
    EXPECT_FALSE(blankDept.sale.departmentGiven);
    EXPECT_TRUE(parse("S;Bread;1.50;2;100").sale.departmentGiven);
}

TEST(LegacyParameters, TextsAreViewsIntoTheCommand) {
    const LegacyCommand command = zlv::core::parseLegacyLine("S,1,______,_,__;Bread ~unit~ kg;A;1.50;2", 1);
    const LegacyCommandParameters p = zlv::core::parseLegacyParameters(command);
    const std::string_view payload = command.rawPayload();
    // Each text must begin and end inside the payload's own characters, which a copy would not.
    // The header before the name is no part of the payload.
    for (const std::string_view text : {p.sale.name, *p.sale.taxGroup, p.sale.price, p.sale.quantity}) {
        EXPECT_GE(text.data(), payload.data()) << text;
        EXPECT_LE(text.data() + text.size(), payload.data() + payload.size()) << text;
    }
    EXPECT_EQ(p.sale.name, "Bread ~unit~ kg");
}

TEST(LegacyParameters, PriceText) {
    // An optional minus, at least one digit, and after a dot one or two more; outer blanks are
    // ignored. So "5." and ".5" fail for want of digits on one side, and "1.234" for having three.
    for (const char* ok : {"12", "1.50", "-0.5", "0.05", " 3 "}) EXPECT_TRUE(zlv::core::isPriceText(ok)) << ok;
    for (const char* bad : {"+1", ".5", "5.", "1.234", "1,50", "-", "", "1.2.3", "--1", "1e3"}) {
        EXPECT_FALSE(zlv::core::isPriceText(bad)) << bad;
    }
}

TEST(LegacyParameters, PaymentCashDiscount) {
    const char* const kNeedsAmount = "Payment command with payment type requires amount";
    struct Case {
        std::string line;
        std::vector<std::string> errors;
    };
    // Types 7 and 8 need no amount. A bare "T" has no type field, so nothing is asked of it, but
    // "T;;" leaves the payload ";", which is one empty field: a type is present and its amount is
    // missing. An amount of blanks counts as missing.
    const std::vector<Case> payments = {
        {"T;1", {kNeedsAmount}}, {"T;7", {}}, {"T;8", {}}, {"T;1;10.00", {}}, {"T;1; ", {kNeedsAmount}}, {"T", {}},
        {"T;;", {kNeedsAmount}},
    };
    for (const auto& c : payments) {
        const auto p = parse(c.line);
        EXPECT_TRUE(p.hasPayment) << c.line;
        EXPECT_EQ(messages(p, PipelineIssueSeverity::Error), c.errors) << c.line;
    }
    const auto pay = parse("T;1;10.00");
    EXPECT_EQ(pay.paymentType, "1");
    EXPECT_EQ(pay.paymentAmount, "10.00");

    // Too few fields are only a warning for cash movements and discounts, unlike the missing
    // payment amount above.
    const auto cash = parse("I;0");
    EXPECT_TRUE(cash.hasCash);
    EXPECT_EQ(messages(cash, PipelineIssueSeverity::Warning),
              std::vector<std::string>{"Cash movement command expected operation code and amount"});
    const auto cash2 = parse("I 1 12.50");
    EXPECT_EQ(cash2.cashOperation, "1");
    EXPECT_EQ(cash2.cashAmount, "12.50");
    EXPECT_TRUE(cash2.issues.empty());

    const auto disc = parse("C;1");
    EXPECT_TRUE(disc.hasDiscount);
    EXPECT_EQ(messages(disc, PipelineIssueSeverity::Warning),
              std::vector<std::string>{"Discount command expected code and value"});
    EXPECT_EQ(parse("C;3;1.00").discountValue, "1.00");
}

TEST(LegacyParameters, TextPassThroughAndOthers) {
    const auto nonFiscal = parse("N;  Table  4  ");
    EXPECT_TRUE(nonFiscal.hasText);
    EXPECT_EQ(nonFiscal.text, "Table  4");  // no ";" or ",": one trimmed field, inner blanks kept
    EXPECT_EQ(parse("N Good morning").text, "Good morning");

    // Fiscal text keeps the blanks around its fields, where non-fiscal text is trimmed. The last
    // semicolon adds no third field, and text repeats the first one.
    const auto fiscal = parse("P;  left;right  ;");
    EXPECT_EQ(fiscal.textFields, (std::vector<std::string_view>{"  left", "right  "}));
    EXPECT_EQ(fiscal.text, "  left");
    // The header is all there is, so the payload is empty and no field exists for text to take.
    const auto headerOnly = parse("P,1,______,_,__;");
    EXPECT_TRUE(headerOnly.textFields.empty());
    EXPECT_EQ(headerOnly.text, "");

    const auto pass = parse("350;45;data here");
    EXPECT_TRUE(pass.hasPassThrough);
    // The payload is kept whole beside its fields, so blanks and separators can be passed on
    // unchanged.
    EXPECT_EQ(pass.passThroughPayload, "45;data here");
    EXPECT_EQ(pass.passThroughFields, (std::vector<std::string_view>{"45", "data here"}));

    // These commands are complete without parameters: no flag is set and no issue recorded, which
    // sets them apart from an unknown command.
    for (const char* line : {"X", "Z", "A", "B", "D"}) {
        const auto p = parse(line);
        EXPECT_TRUE(p.issues.empty()) << line;
        EXPECT_FALSE(p.hasSale || p.hasPayment || p.hasText || p.hasCash || p.hasDiscount || p.hasPassThrough);
    }
    const auto unknown = parse("#note");
    ASSERT_EQ(unknown.issues.size(), 1u);
    EXPECT_EQ(unknown.issues[0].severity, PipelineIssueSeverity::Warning);
    EXPECT_EQ(unknown.issues[0].message, "Unknown command is not parameter-parsed");
}

}  // namespace
