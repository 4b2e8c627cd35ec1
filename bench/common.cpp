#include "bench/common.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tarsel::bench {

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void die(const std::string& what)
{
    std::fprintf(stderr, "tarsel-bench: %s\n", what.c_str());
    std::exit(2);
}

} // namespace tarsel::bench
