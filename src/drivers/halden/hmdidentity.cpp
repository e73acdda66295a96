#include "drivers/halden/hmdidentity.h"

#include <cstdio>
#include <cstring>

int32_t GetHmdType(const COculusState& state) {
    return state.GetHmdDesc().nType;
}

std::string GetHmdModelName(const COculusState& state) {
    const OvrHmdDesc_t desc = state.GetHmdDesc();
    const size_t unLength = strnlen(desc.achProductName, sizeof(desc.achProductName));
    if (unLength > 0)
        return std::string(desc.achProductName, unLength);
    char rchName[128];
    std::snprintf(rchName, sizeof(rchName), "Unknown(%u, %u)",
                  static_cast<uint32_t>(static_cast<uint16_t>(desc.nVendorId)),
                  static_cast<uint32_t>(static_cast<uint16_t>(desc.nProductId)));
    return rchName;
}
