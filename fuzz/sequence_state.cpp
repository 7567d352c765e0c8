// "datecs_sequence.state" is a hint another process wrote: any bytes must
// give a value the SEQ counter can use (0 to 223) or none, never a crash.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "device/datecs/device_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const std::string_view key :
         {std::string_view("COM COM7"), std::string_view("TCP 127.0.0.1:4999"), std::string_view()}) {
        const auto value = zlv::device::datecs::parseDatecsSequenceMemo(bytes, key);
        if (value && (*value < 0 || *value >= zlv::device::datecs::kDatecsSequenceValues)) __builtin_trap();
    }
    return 0;
}
