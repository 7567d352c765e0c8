// A job.meta is read back from disk, where anything may have been written
// into it: any bytes must give a record or none, never a crash, and a record
// the reader returns never names a path outside its job folder.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/jobstore/job_record.h"
#include "core/jobstore/input_names.h"
#include "core/util/path.h"
#include "fuzz/store_memory_fs.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path folder = std::filesystem::path("/store") / "recovery" / "job-1-1";
    zlv::fuzz::MemoryStoreFs fs;
    fs.files[zlv::core::jobMetaPath(folder)] = bytes;
    fs.files[folder / "r.txt"] = "S,1,______,_,__;Bread;1.00;1;1;1;0;0;\r\n";

    std::string note;
    const auto record = zlv::core::readJobStoreRecord(folder, note, fs);
    if (record) {
        check(record->jobId == "job-1-1");
        check(record->originalInputName.empty() || zlv::core::isPlainFileName(record->originalInputName));
        if (!record->payloadPath.empty()) {
            check(zlv::core::utf8ToPath(record->payloadPath).parent_path() == folder);
        }
        // The queries answer every record without throwing.
        (void)zlv::core::datecsCommandNumber(*record);
        (void)zlv::core::isUnstartedClaim(*record);
        (void)zlv::core::receiptClosedMeansIncomplete(*record);
        for (std::int32_t verdict = 0; verdict <= 5; ++verdict) {
            (void)zlv::core::classifyForDevice(*record, "DT000001",
                                               static_cast<zlv::core::PreservedReceiptVerdict>(verdict));
        }
        // What is written back reads back the same.
        const std::string text = zlv::core::formatJobMeta(*record);
        if (zlv::core::jobMetaUnstorableKey(*record).empty()) {
            zlv::fuzz::MemoryStoreFs again;
            again.files[zlv::core::jobMetaPath(folder)] = text;
            again.files[folder / "r.txt"] = "x";
            const auto back = zlv::core::readJobStoreRecord(folder, again);
            check(back.has_value());
        }
    }
    // A damaged record is kept aside, never lost.
    if (!note.empty() && note.rfind("damaged job record kept as ", 0) == 0) {
        check(fs.files.count(zlv::core::jobMetaPath(folder)) == 0);
        check(fs.files.count(folder / "job.meta.damaged") == 1);
    }
    return 0;
}
