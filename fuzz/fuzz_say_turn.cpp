// libFuzzer target: Say turns and idle remarks on hostile Base/ files held
// in memory; see check_say_turns() in fuzz_checks.h for the input layout and
// the properties.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tarsel::fuzz::check_say_turns(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
