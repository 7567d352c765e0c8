/*
 * Stores an inspection with its two folders, replacing the previous one whatever its status.
 */
#include "core/bridge/store_scan_memory.h"

#include <utility>

namespace zlv::app {

const zlv::core::JobStoreScan& StoreScanMemory::keep(zlv::core::JobStoreScan scan,
                                                     const std::filesystem::path& inputFolder,
                                                     const std::filesystem::path& storeRoot) {
    scan_ = std::move(scan);
    // Status comes from the member, because the parameter was moved from above.
    reusable_ = scan_.status == zlv::core::JobStoreScanStatus::Clear;
    input_ = inputFolder;
    root_ = storeRoot;
    return scan_;
}

}  // namespace zlv::app
