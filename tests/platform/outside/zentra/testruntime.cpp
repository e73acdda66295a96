/*
 * Defines each name in the entry-point list as an exported C function that takes nothing and
 * returns 0.
 */
#include "outside/zentrabinding.h"

#define SUCCEEDING_ENTRY(name)                                                                     \
    extern "C" __attribute__((visibility("default"))) int32_t name() {                             \
        return 0;                                                                                  \
    }
ZENTRA_ENTRY_POINTS(SUCCEEDING_ENTRY)
