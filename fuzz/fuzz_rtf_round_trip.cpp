// libFuzzer target: see check_rtf_round_trip() in fuzz_checks.h for the
// property. Kept apart from fuzz_rtf_reader: writing what was read and
// reading it back reads two to three times the input, and would slow the
// reader's own fuzzing as much.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tarsel::fuzz::check_rtf_round_trip(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
