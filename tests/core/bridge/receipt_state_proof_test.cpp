// What the bridge keeps of a job's proof that no document is open: the
// register it was read on, dropped by a run that may have left one open.

#include <gtest/gtest.h>

#include "core/bridge/receipt_state_proof.h"

namespace zlv::core {
namespace {

RealJobResult closedOn(const std::string& number, bool mutationSent) {
    RealJobResult r;
    r.outDeviceNumber = number;
    r.documentClosedProven = true;
    r.mutationCommandSent = mutationSent;
    return r;
}

TEST(ReceiptStateProof, NamesTheRegisterItWasReadOnAndFallsWithWhatMayHaveOpenedADocument) {
    ReceiptStateProof proof;
    RealJobRequest request;
    proof.prepare(request);
    EXPECT_TRUE(request.readOpenDocumentFirst);
    EXPECT_TRUE(request.documentClosedProvenOn.empty());

    proof.note(closedOn("02517985", true));
    proof.prepare(request);
    EXPECT_FALSE(request.readOpenDocumentFirst);
    EXPECT_EQ(request.documentClosedProvenOn, "02517985");

    // A run that sent nothing and read nothing (an identity failure) keeps it.
    RealJobResult unread;
    proof.note(unread);
    EXPECT_TRUE(proof.holds());

    // A fiscal command whose last answer shows no proof, or a read that
    // proved none, drops it.
    RealJobResult sent;
    sent.mutationCommandSent = true;
    proof.note(sent);
    EXPECT_FALSE(proof.holds());
    proof.note(closedOn("02517985", false));
    RealJobResult readOpen;
    readOpen.documentStateRead = true;
    readOpen.documentState = RegisterDocumentState::FiscalOpen;
    proof.note(readOpen);
    EXPECT_FALSE(proof.holds());

    // A proof without a register's number proves nothing.
    proof.note(closedOn("", true));
    EXPECT_FALSE(proof.holds());

    proof.note(closedOn("02517985", true));
    proof.drop();
    proof.prepare(request);
    EXPECT_TRUE(request.readOpenDocumentFirst);
    EXPECT_TRUE(request.documentClosedProvenOn.empty());
}

}  // namespace
}  // namespace zlv::core
