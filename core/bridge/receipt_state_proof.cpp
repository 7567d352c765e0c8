/*
 * Carries one register number from a finished job's result into the next request, under a single
 * mutex; an empty string stands for no proof.
 */
#include "core/bridge/receipt_state_proof.h"

namespace zlv::core {

void ReceiptStateProof::drop() {
    std::lock_guard<std::mutex> g(lock_);
    provenOn_.clear();
}

void ReceiptStateProof::note(const RealJobResult& result) {
    std::lock_guard<std::mutex> g(lock_);
    if (result.documentClosedProven) {
        // An empty device number leaves no proof here, even when the run showed the document
        // closed.
        provenOn_ = result.outDeviceNumber;
    } else if (result.mutationCommandSent || result.documentStateRead) {
        provenOn_.clear();
    }
}

void ReceiptStateProof::prepare(RealJobRequest& request) const {
    std::lock_guard<std::mutex> g(lock_);
    request.readOpenDocumentFirst = provenOn_.empty();
    request.documentClosedProvenOn = provenOn_;
}

bool ReceiptStateProof::holds() const {
    std::lock_guard<std::mutex> g(lock_);
    return !provenOn_.empty();
}

}  // namespace zlv::core
