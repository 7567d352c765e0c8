// What the claim pass keeps of the kept jobs: the records are listed again
// only when something made a listing due, and the open-receipt block follows
// each new listing and each other register.

#include <gtest/gtest.h>

#include "core/bridge/kept_jobs_cache.h"

namespace zlv::app {
namespace {

using core::AreaRecordCache;
using core::ClaimBlockKind;
using core::JobLifecycleState;
using core::JobStoreRecord;

JobStoreRecord openReceiptOn(const std::string& ecc, const std::string& name) {
    JobStoreRecord r;
    r.expectedEcc = ecc;
    r.originalInputName = name;
    r.lifecycleState = JobLifecycleState::ReceiptOpen;
    return r;
}

struct CountingLister {
    int listings = 0;
    std::vector<JobStoreRecord> records;
    KeptJobsCache::Lister lister() {
        return [this](AreaRecordCache&) {
            ++listings;
            return records;
        };
    }
};

TEST(KeptJobsCache, ListsAgainOnlyWhenDueOrForAnotherStore) {
    KeptJobsCache cache;
    CountingLister store;
    store.records = {openReceiptOn("A1", "a.txt")};
    const auto list = store.lister();

    EXPECT_EQ(cache.records("/s", list).size(), 1u);  // the first call lists
    EXPECT_EQ(cache.records("/s", list).size(), 1u);
    EXPECT_EQ(store.listings, 1);

    store.records.clear();
    EXPECT_EQ(cache.records("/s", list).size(), 1u);  // nothing made it due: the old listing
    cache.markDue();
    EXPECT_TRUE(cache.records("/s", list).empty());
    EXPECT_EQ(store.listings, 2);

    cache.forgetRecords();
    cache.records("/s", list);
    EXPECT_EQ(store.listings, 3);
    cache.records("/other", list);  // another store root
    cache.records("/other", list);
    EXPECT_EQ(store.listings, 4);
}

TEST(KeptJobsCache, OpenReceiptBlockFollowsTheListingAndTheRegister) {
    KeptJobsCache cache;
    CountingLister store;
    store.records = {openReceiptOn("A1", "a.txt")};
    const auto list = store.lister();
    cache.records("/s", list);

    EXPECT_EQ(cache.openReceiptBlock("A1").kind, ClaimBlockKind::OpenReceipt);
    EXPECT_EQ(cache.openReceiptBlock("A1").detail, "a.txt");
    EXPECT_NE(cache.openReceiptBlock("B2").kind, ClaimBlockKind::OpenReceipt);  // another register
    EXPECT_EQ(cache.openReceiptBlock("A1").kind, ClaimBlockKind::OpenReceipt);
    EXPECT_NE(cache.openReceiptBlock("").kind, ClaimBlockKind::OpenReceipt);  // no register known

    // The receipt was closed: the block goes with the next listing, not before.
    store.records = {openReceiptOn("B2", "b.txt")};
    EXPECT_EQ(cache.openReceiptBlock("A1").kind, ClaimBlockKind::OpenReceipt);
    cache.markDue();
    cache.records("/s", list);
    EXPECT_NE(cache.openReceiptBlock("A1").kind, ClaimBlockKind::OpenReceipt);
    EXPECT_EQ(cache.openReceiptBlock("B2").detail, "b.txt");
}

}  // namespace
}  // namespace zlv::app
