/*
 * Keeps a listing and the block found in it, tied together by the listing counter.
 * openReceiptBlock() searches only what records() last listed, so records() has to be called first
 * for a current answer.
 */
#include "core/bridge/kept_jobs_cache.h"

namespace zlv::app {

const std::vector<zlv::core::JobStoreRecord>& KeptJobsCache::records(const std::filesystem::path& root,
                                                                     const Lister& list) {
    if (!listDue_ && keptRoot_ == root) return kept_;
    kept_ = list(records_);
    // Root and flag change only after list returns, so a listing that throws is tried again.
    keptRoot_ = root;
    listDue_ = false;
    ++listings_;
    return kept_;
}

const zlv::core::JobStoreClaimBlock& KeptJobsCache::openReceiptBlock(const std::string& ecc) {
    if (openReceiptListing_ != listings_ || openReceiptEcc_ != ecc) {
        openReceipt_ = zlv::core::findOpenReceiptBlock(kept_, ecc);
        openReceiptListing_ = listings_;
        openReceiptEcc_ = ecc;
    }
    return openReceipt_;
}

}  // namespace zlv::app
