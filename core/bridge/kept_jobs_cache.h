#pragma once
// What the claim pass keeps of the jobs kept in the store's recovery area:
// their records, listed again only when recovery changed or the bridge
// wrote there, and the open-receipt block those records give for the
// connected register, looked for again only in a new listing or for
// another register. An idle pass so costs the same however many jobs are
// kept. Worker-only: the owner serialises every call.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/jobstore/job_store.h"
#include "core/jobstore/job_store_recovery.h"

namespace zlv::app {

class KeptJobsCache {
public:
    // Lists the recovery area through the cache it is given (under the
    // store's lock: the listing writes the records it rebuilt).
    using Lister = std::function<std::vector<zlv::core::JobStoreRecord>(zlv::core::AreaRecordCache&)>;

    // Something changed in recovery: the next records() lists it again.
    void markDue() { listDue_ = true; }
    // The bridge wrote to recovery itself: every record is read again,
    // whatever the files' stamps say.
    void forgetRecords() {
        records_.clear();
        listDue_ = true;
    }
    // The records of the store at root: the last listing while nothing
    // made a new one due and the root is the same, else a new listing.
    const std::vector<zlv::core::JobStoreRecord>& records(const std::filesystem::path& root, const Lister& list);
    // The open-receipt block of the last listing for the register ecc.
    const zlv::core::JobStoreClaimBlock& openReceiptBlock(const std::string& ecc);

private:
    zlv::core::AreaRecordCache records_;
    std::vector<zlv::core::JobStoreRecord> kept_;
    std::filesystem::path keptRoot_;
    bool listDue_ = true;
    std::uint64_t listings_ = 0;  // counts the listings into kept_
    zlv::core::JobStoreClaimBlock openReceipt_;
    std::uint64_t openReceiptListing_ = ~std::uint64_t{0};
    std::string openReceiptEcc_;
};

}  // namespace zlv::app
