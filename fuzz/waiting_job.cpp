// The waiting-job sidecar lies in the input folder that the point-of-sale
// program shares: any bytes must give a record or none, never a crash.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/jobstore/input_names.h"
#include "core/jobstore/job_record.h"
#include "fuzz/store_memory_fs.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path folder = "/in";
    zlv::fuzz::MemoryStoreFs fs;
    fs.files[folder / std::string(zlv::core::kWaitingJobFileName)] = bytes;
    const auto record = zlv::core::readWaitingJobFile(folder, fs);
    if (record) {
        check(!record->originalInputName.empty());
        check(!record->claimPath.empty());
        check(record->reason == zlv::core::waitingReasonFromText(record->reasonCode));
        (void)zlv::core::datecsCommandNumber(*record);
        (void)zlv::core::mayHaveOpenedReceipt(*record);
        (void)zlv::core::mutationMayHaveHappened(record->reason);
    }
    return 0;
}
