#pragma once
// What the folder bridge knows of the register's documents between two
// jobs: that none is open, on which register, as long as nothing since has
// contradicted it. A job's first fiscal command goes out without a command
// 76 read before it only while this proof holds.

#include <mutex>
#include <string>

#include "core/pipeline/real_job.h"

namespace zlv::core {

class ReceiptStateProof {
public:
    // Anything that may have left a document open, or put another register
    // on the line (arming, new settings, a service operation, another
    // connected register), drops the proof.
    void drop();
    // Takes what a job's run proved: after a command that may change the
    // register, only what its last answer shows; without one, a proof of
    // this run replaces the old one and a read that proved none drops it.
    // A proof is kept only with the number of the register it was read on.
    void note(const RealJobResult& result);
    // Sets the request's command 76 read for the next job: none while the
    // proof holds (the run still reads it when its own identity answer
    // contradicts the proof), else a read first.
    void prepare(RealJobRequest& request) const;
    bool holds() const;

private:
    mutable std::mutex lock_;
    std::string provenOn_;  // empty: nothing proved
};

}  // namespace zlv::core
