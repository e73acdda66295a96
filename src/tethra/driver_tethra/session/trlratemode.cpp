/*
 * Turns a rate mode's name into its index in a fixed table; the comparison is case-sensitive, so
 * "cbr" gives 4.
 */
#include "tethra/driver_tethra/session/trlratemode.h"

#include <array>

int32_t TRLRateModeFromName(std::string_view svName) {
    constexpr std::array<std::string_view, 4> k_names{"Classic", "CBR", "VBR", "TEST"};
    for (size_t unMode = 0; unMode < k_names.size(); ++unMode) {
        if (svName == k_names[unMode])
            return static_cast<int32_t>(unMode);
    }
    return 4;
}
