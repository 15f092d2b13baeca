#pragma once

#include <cstdlib>

// A property every input must keep; a violation is a finding.
inline void check(bool condition)
{
    if (!condition)
        std::abort();
}
