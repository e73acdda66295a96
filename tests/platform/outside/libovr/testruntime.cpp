/*
 * Expands the entry-point list into exported C functions, one for each name, so that a loader
 * finds them; the alias lets void and pointer results share one return expression.
 */
#include "outside/libovr.h"

// Every entry point answers its type's empty value.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define EMPTY_ENTRY(name, result, parameters)                                                      \
    extern "C" __attribute__((visibility("default"))) result name parameters {                     \
        using Result_t = result;                                                                   \
        return Result_t();                                                                         \
    }
LIBOVR_ENTRY_POINTS(EMPTY_ENTRY)
