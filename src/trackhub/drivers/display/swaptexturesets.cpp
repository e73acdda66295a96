#include "trackhub/drivers/display/swaptexturesets.h"

#include <algorithm>

using namespace vr;

CSwapTextureSets::Values_t CSwapTextureSets::Create(uint32_t unPid,
                                                    const SwapTextureSetDesc_t& desc) {
    Set_t set{.unPid = unPid};
    m_driver.CreateSwapTextureSet(unPid, &desc, &set.driverSet);

    const uint64_t ulFlag = uint64_t{set.driverSet.unFlags & 1} << 32;
    std::ranges::transform(set.driverSet.rulTextures, set.values.begin(), [&](uint64_t ulHandle) {
        return ulHandle == 0 ? 0 : static_cast<uint32_t>(ulHandle) | ulFlag;
    });

    const std::scoped_lock lock(m_mutex);
    m_owners.insert(unPid);
    if (set.values != Values_t{})
        m_sets.insert(m_sets.begin(), set);
    return set.values;
}

void CSwapTextureSets::Destroy(SharedTextureHandle_t ulValue) {
    const SharedTextureHandle_t ulHandle = TranslateSharedTextureHandle(ulValue);
    if (ulValue != 0) {
        const std::scoped_lock lock(m_mutex);
        std::erase_if(m_sets,
                      [&](const Set_t& set) { return std::ranges::count(set.values, ulValue); });
    }
    m_driver.DestroySwapTextureSet(ulHandle);
}

void CSwapTextureSets::DestroyAllOf(uint32_t unPid) {
    {
        const std::scoped_lock lock(m_mutex);
        if (m_owners.erase(unPid) == 0)
            return;
        std::erase_if(m_sets, [&](const Set_t& set) { return set.unPid == unPid; });
    }
    m_driver.DestroyAllSwapTextureSets(unPid);
}

SharedTextureHandle_t
CSwapTextureSets::TranslateSharedTextureHandle(SharedTextureHandle_t ulValue) const {
    if (ulValue == 0)
        return 0;
    const std::scoped_lock lock(m_mutex);
    for (const Set_t& set : m_sets) {
        if (const auto it = std::ranges::find(set.values, ulValue); it != set.values.end())
            return set.driverSet.rulTextures[it - set.values.begin()];
    }
    return ulValue;
}
