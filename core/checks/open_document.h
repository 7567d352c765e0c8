#pragma once
// Whether the register holds an open document: the one read (command 76)
// that lets a job's first fiscal command, a Z report or a drawer opening go
// out. A state is reported only from evidence; anything else is unread.

#include <cstdint>
#include <string>
#include <vector>

#include "core/config/app_config.h"
#include "core/planning/plan_records.h"

namespace zlv::core {

enum class RegisterDocumentState : std::int32_t {
    Unread = 0,  // no answer, an error answer, or an answer without evidence
    NoneOpen = 1,
    FiscalOpen = 2,
    NonFiscalOpen = 3,
};

struct RegisterDocumentRead {
    RegisterDocumentState state = RegisterDocumentState::Unread;
    // An answer frame came back (whatever it proved).
    bool answered = false;
    // Unread: why; open: which document, in words.
    std::string message;
    // The register answered that a Z report is due (-111024): a Z report
    // may go on it (the register itself refuses one onto an open document),
    // nothing else.
    bool zReportDue = false;
};

// Judges one command 76 exchange as every service guard reads it
// (classifyOpenDocumentAnswer): answered says a frame came back and parsed;
// failure is the exchange's own message when it did not.
RegisterDocumentRead judgeRegisterDocumentAnswer(bool answered, const std::string& failure,
                                                 const std::string& answerText,
                                                 const std::vector<std::uint8_t>& statusBytes);

// Sends command 76 (read-only) once and judges its answer.
RegisterDocumentRead readRegisterDocumentState(const AppConfig& settings);

// Whether a proof that no document is open on the register numbered
// provenOn still holds after an answer from the register numbered
// answeredBy carrying these status bytes: false when the answer names
// another register or its status bytes show a fiscal or non-fiscal
// document open. Status bytes that do not decode say nothing either way.
bool closedProofSurvivesAnswer(const std::string& provenOn, const std::string& answeredBy,
                               const std::vector<std::uint8_t>& statusBytes);

// A Z report or a drawer opening must not go to a register with an open
// document: a plan with one reads command 76 first, whoever runs it.
bool planNeedsOpenDocumentRead(const DatecsPrintPlan& plan);
// The plan may go on this read: it shows no document open, or the register
// said a Z report is due (zReportDue) and every step of the plan that may
// change the register is a Z report.
bool planMayGoOnDocumentRead(const DatecsPrintPlan& plan, const RegisterDocumentRead& read);

// "a fiscal receipt is open on the register", "a non-fiscal receipt is open
// on the register", "no document is open on the register", or for an unread
// state "the register's receipt state was not read (" + why + ")".
std::string registerDocumentText(const RegisterDocumentRead& read);

}  // namespace zlv::core
