// The claim pass gives a store inspection again only when it was clear and
// of the same folders.

#include <gtest/gtest.h>

#include "core/bridge/store_scan_memory.h"

namespace zlv::app {
namespace {

using core::JobStoreScan;
using core::JobStoreScanStatus;

JobStoreScan scanOf(JobStoreScanStatus status, const std::string& message) {
    JobStoreScan scan;
    scan.status = status;
    scan.message = message;
    return scan;
}

TEST(StoreScanMemory, ReusesOnlyAClearInspectionOfTheSameFolders) {
    StoreScanMemory memory;
    EXPECT_FALSE(memory.reusable("/in", "/store"));  // nothing inspected yet

    EXPECT_EQ(memory.keep(scanOf(JobStoreScanStatus::Clear, "clear"), "/in", "/store").message, "clear");
    EXPECT_TRUE(memory.reusable("/in", "/store"));
    EXPECT_EQ(memory.last().message, "clear");
    EXPECT_FALSE(memory.reusable("/in2", "/store"));
    EXPECT_FALSE(memory.reusable("/in", "/store2"));
    EXPECT_TRUE(memory.lastWasClear());

    memory.keep(scanOf(JobStoreScanStatus::Blocked, "blocked"), "/in", "/store");
    EXPECT_FALSE(memory.reusable("/in", "/store"));  // a blocked answer is asked again
    EXPECT_FALSE(memory.lastWasClear());
    EXPECT_TRUE(memory.sameFolders("/in", "/store"));
    EXPECT_EQ(memory.last().message, "blocked");
}

}  // namespace
}  // namespace zlv::app
