// libFuzzer target: see check_rtf_reading() in fuzz_checks.h for the
// properties; the round trip has a target of its own (fuzz_rtf_round_trip).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tarsel::fuzz::check_rtf_reading(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
