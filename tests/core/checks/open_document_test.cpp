// The one reading of a command 76 answer before fiscal work: a state only
// from evidence, an error answer or a missing answer never "none open".

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/checks/open_document.h"

namespace zlv::core {
namespace {

using State = RegisterDocumentState;

// Runs tables of command 76 answers through the two judgements made on them: which document state
// an answer proves, and whether an earlier proof that nothing is open still holds. This helper
// builds the eight status bytes with only the third varied: 0x80 shows nothing open, 0x88 adds the
// fiscal receipt bit 0x08, and 0xA0 adds the non-fiscal bit 0x20. An empty vector in a table
// stands for status bytes that cannot be decoded.
std::vector<std::uint8_t> status(std::uint8_t byte2) { return {0x80, 0x80, byte2, 0x80, 0x80, 0x80, 0x80, 0x80}; }

TEST(OpenDocumentRead, ReadsAStateOnlyFromEvidence) {
    struct Case {
        const char* what;
        bool answered;
        std::string text;
        std::vector<std::uint8_t> status;
        State state;
        // Only a part of the text is looked for, so a case can name just the piece that tells its
        // reason apart, such as the error code or the timeout passed in below.
        const char* words;
    };
    const Case cases[] = {
        {"closed, status bytes and field", true, "0\t0\t1\t1\t1\t0\t0.00\t0.00\t", status(0x80), State::NoneOpen,
         "no document is open on the register"},
        {"fiscal open by the status bytes", true, "0\t0\t", status(0x88), State::FiscalOpen,
         "a fiscal receipt is open on the register"},
        {"non-fiscal open by the status bytes", true, "0\t0\t", status(0xA0), State::NonFiscalOpen,
         "a non-fiscal receipt is open on the register"},
        {"open by the answer's field alone",
         true,
         "0\t1\t2\t",
         {},
         State::FiscalOpen,
         "a fiscal receipt is open on the register"},
        {"error answer with closed status bytes", true, "-112003\t", status(0x80), State::Unread,
         "command 76 answered -112003"},
        {"Z report due on 76", true, "-111024\t", status(0x80), State::Unread, "command 76 answered -111024"},
        {"Z report due on 76 with a receipt open", true, "-111024\t", status(0x88), State::Unread,
         "proves no receipt state"},
        {"no status bytes, no open field", true, "0\t", {}, State::Unread, "neither 8 status bytes"},
        {"no answer", false, "", {}, State::Unread, "command 76 was not answered: timeout"},
    };
    for (const Case& c : cases) {
        // An error code outranks the status bytes: -112003 with closed bytes is still Unread.
        // Without status bytes the answer's second field decides, so 0, 1, 2 reads as a fiscal
        // receipt open.
        const RegisterDocumentRead read = judgeRegisterDocumentAnswer(c.answered, "timeout", c.text, c.status);
        EXPECT_EQ(read.state, c.state) << c.what;
        // Only a Z report may go on a read that says one is due, and only
        // while its status bytes show no document open.
        EXPECT_EQ(read.zReportDue, c.text.rfind("-111024", 0) == 0 && c.status == status(0x80)) << c.what;
        EXPECT_NE(registerDocumentText(read).find(c.words), std::string::npos)
            << c.what << ": " << registerDocumentText(read);
        if (c.state == State::Unread) {
            EXPECT_EQ(registerDocumentText(read).rfind("the register's receipt state was not read (", 0), 0u) << c.what;
        }
    }
}

// Shows when an earlier proof survives a later answer: both register numbers must be present and
// equal, and the status bytes must not show a document open. Bytes that do not decode leave the
// proof standing here, whereas in the reading above they prove nothing by themselves.
TEST(OpenDocumentRead, AProofOfNoDocumentOpenFallsWithAnyAnswerAgainstIt) {
    struct Case {
        const char* what;
        std::string provenOn;
        std::string answeredBy;
        std::vector<std::uint8_t> status;
        bool holds;
    };
    const Case cases[] = {
        {"same register, nothing open", "02517985", "02517985", status(0x80), true},
        {"status bytes that do not decode", "02517985", "02517985", {}, true},
        {"a fiscal receipt open at the keypad", "02517985", "02517985", status(0x88), false},
        {"a non-fiscal receipt open", "02517985", "02517985", status(0xA0), false},
        {"another register", "02517985", "02517986", status(0x80), false},
        {"no register named", "02517985", "", status(0x80), false},
        {"nothing proved", "", "02517985", status(0x80), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(closedProofSurvivesAnswer(c.provenOn, c.answeredBy, c.status), c.holds) << c.what;
    }
}

}  // namespace
}  // namespace zlv::core
