// libFuzzer target: see check_import() in console_checks.h for the properties.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/console_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tarsel::fuzz::check_import(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
