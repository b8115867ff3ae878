#pragma once
// A broken property is a crash the fuzzer keeps as a failing input.
#include <cstdio>
#include <cstdlib>

inline void Check(bool ok, const char *property)
{
    if (!ok) {
        std::fprintf(stderr, "property broken: %s\n", property);
        std::abort();
    }
}
