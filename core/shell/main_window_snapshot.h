#pragma once
// Which cards and rows the main window shows, derived from the shell state.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/shell/main_window_layout.h"

namespace zlv::shell {

// The part of the shell state the snapshot reads.
struct MainWindowStatusFacts {
    bool armed = false;
    std::string blockReasonCode;
    std::vector<std::string> advisoryReasons;
    std::int32_t staleClaimCount = 0;
    bool recoveryAttention = false;
    std::int32_t unresolvedRecoveryCount = 0;
};

struct MainWindowStatusSnapshot {
    bool armed = false;
    bool hasBlockReason = false;
    std::int32_t blockReasonLines = 1;  // 2 for a folder problem
    std::int32_t advisoryCount = 0;
    std::int32_t staleClaimCount = 0;
    bool recoveryPending = false;
};

// The six folder problem codes.
bool isFolderProblemCode(std::string_view code);

MainWindowStatusSnapshot buildStatusSnapshot(const MainWindowStatusFacts& facts);
// The layout's input: the blocker card only while not armed; the activity
// row is always there.
MainWindowLayoutInput layoutInputFromSnapshot(const MainWindowStatusSnapshot& snapshot);

}  // namespace zlv::shell
