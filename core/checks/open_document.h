#pragma once
// Whether the register holds an open document: the one read (command 76)
// that lets a job's first fiscal command, a Z report or a drawer opening go
// out. A state is reported only from evidence; anything else is unread.

#include <cstdint>
#include <string>
#include <vector>

#include "core/config/app_config.h"

namespace zlv::core {

enum class RegisterDocumentState : std::int32_t {
    Unread = 0,  // no answer, an error answer, or an answer without evidence
    NoneOpen = 1,
    FiscalOpen = 2,
    NonFiscalOpen = 3,
};

struct RegisterDocumentRead {
    RegisterDocumentState state = RegisterDocumentState::Unread;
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

// "a fiscal receipt is open on the register", "a non-fiscal receipt is open
// on the register", "no document is open on the register", or for an unread
// state "the register's receipt state was not read (" + why + ")".
std::string registerDocumentText(const RegisterDocumentRead& read);

}  // namespace zlv::core
