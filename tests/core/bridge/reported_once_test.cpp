// Each path is reported as left alone once per reason.

#include <gtest/gtest.h>

#include "core/bridge/reported_once.h"

namespace zlv::app {
namespace {

TEST(ReportedOnce, OncePerPathAndReason) {
    ReportedOnce reported;
    EXPECT_TRUE(reported.first("/in/a.txt", "too long"));
    EXPECT_FALSE(reported.first("/in/a.txt", "too long"));
    EXPECT_TRUE(reported.first("/in/a.txt", "another volume"));  // a new reason is said
    EXPECT_TRUE(reported.first("/in/b.txt", "too long"));
}

}  // namespace
}  // namespace zlv::app
