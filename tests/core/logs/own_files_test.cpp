// The names of the files the program writes into its log folder.

#include "core/logs/own_files.h"

#include <gtest/gtest.h>

#include <string>

namespace zlv::core {
namespace {

// Checks the predicate for the program's own log folder names against names it must accept and
// refuse, then against the sample list its own header offers, so the two cannot drift apart.
TEST(OwnLogFiles, NamesThatAreTheProgramsAndNamesThatAreNot) {
    for (const char* name :
         {"zelvane_app.log", "zelvane_app.log.1", "zelvane_app.log.5", "zelvane_app.running", "job_20261227.log",
          "job_20261227.csv", "job_full_20261227.log", "datecs_direct_execution_20261227.log",
          "datecs_raw_20261227.log", "datecs_sequence.state"}) {
        EXPECT_TRUE(isOwnLogFolderFileName(name)) << name;
    }
    // Near misses: rotation suffixes end at 5, so 6 and 10 fail; matching is case-sensitive, and
    // an empty date is refused.
    for (const char* name :
         {"zelvane_app.log.6", "zelvane_app.log.10", "Zelvane_app.log", "job.inp", "job_1.inp", "datecs_raw_.log",
          "datecs_direct_execution_x.txt", "sale.out", "datecs_sequence.state.1", "zelvane_app.log.x"}) {
        EXPECT_FALSE(isOwnLogFolderFileName(name)) << name;
    }
    for (const std::string& name : sampleOwnLogFolderFileNames()) EXPECT_TRUE(isOwnLogFolderFileName(name)) << name;
}

}  // namespace
}  // namespace zlv::core
