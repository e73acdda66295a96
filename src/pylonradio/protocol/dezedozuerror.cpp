#include "pylonradio/protocol/dezedozuerror.h"

#include <algorithm>
#include <cstdio>

namespace pylonradio {

const char* DezeDozuErrorToString(int32_t nError) {
    const auto* pEntry =
        std::find_if(k_dezeDozuErrorNames.begin(), k_dezeDozuErrorNames.end(),
                     [nError](const auto& entry) { return entry.eError == nError; });
    if (pEntry != k_dezeDozuErrorNames.end())
        return pEntry->pchName;
    // One per thread, so that a caller's text stays until its next unknown code.
    thread_local char s_rchUnknown[48];
    std::snprintf(s_rchUnknown, sizeof(s_rchUnknown), "Unknown DezeDozu Error (%d)", nError);
    return s_rchUnknown;
}

} // namespace pylonradio
