#include "drivers/halden/oculusswapchains.h"

#include <algorithm>

OvrTextureSwapChain_t
COculusSwapChains::CFrameUse::FindChain(vr::SharedTextureHandle_t ulTexture) const {
    if (ulTexture == 0)
        return nullptr;
    const auto owner = m_table.m_owners.find(ulTexture);
    if (owner == m_table.m_owners.end())
        return nullptr;
    const auto process = m_table.m_processes.find(owner->second);
    if (process == m_table.m_processes.end())
        return nullptr;
    const auto image = process->second.images.find(ulTexture);
    return image == process->second.images.end() ? nullptr : image->second.chain;
}

bool COculusSwapChains::CFrameUse::Contains(OvrTextureSwapChain_t chain) const {
    return chain && std::ranges::any_of(m_table.m_processes, [chain](const auto& entry) {
               return std::ranges::find(entry.second.chains, chain) != entry.second.chains.end();
           });
}

bool COculusSwapChains::AddProcess(uint32_t unPid) {
    const std::unique_lock lock(m_mutex);
    return m_processes.try_emplace(unPid).second;
}

void COculusSwapChains::AddChain(uint32_t unPid, OvrTextureSwapChain_t chain,
                                 std::span<const vr::SharedTextureHandle_t> images) {
    const std::unique_lock lock(m_mutex);
    Process_t& process = m_processes[unPid];
    for (size_t unIndex = 0; unIndex < images.size(); ++unIndex) {
        if (images[unIndex] == 0)
            continue;
        process.images[images[unIndex]] = {chain, static_cast<int32_t>(unIndex)};
        m_owners[images[unIndex]] = unPid;
    }
    process.chains.push_back(chain);
}

std::optional<OvrTextureSwapChain_t>
COculusSwapChains::TakeChainOf(vr::SharedTextureHandle_t ulTexture) {
    const std::unique_lock lock(m_mutex);
    const auto owner = m_owners.find(ulTexture);
    if (owner == m_owners.end())
        return std::nullopt;
    const auto process = m_processes.find(owner->second);
    if (process == m_processes.end())
        return std::nullopt;
    const auto image = process->second.images.find(ulTexture);
    if (image == process->second.images.end())
        return std::nullopt;
    const OvrTextureSwapChain_t chain = image->second.chain;
    std::erase_if(process->second.images, [&](const auto& entry) {
        if (entry.second.chain != chain)
            return false;
        m_owners.erase(entry.first);
        return true;
    });
    std::erase(process->second.chains, chain);
    return chain;
}

std::optional<std::vector<OvrTextureSwapChain_t>> COculusSwapChains::TakeProcess(uint32_t unPid) {
    const std::unique_lock lock(m_mutex);
    const auto process = m_processes.find(unPid);
    if (process == m_processes.end())
        return std::nullopt;
    std::vector<OvrTextureSwapChain_t> chains = std::move(process->second.chains);
    m_processes.erase(process);
    std::erase_if(m_owners, [unPid](const auto& entry) { return entry.second == unPid; });
    return chains;
}

std::optional<uint32_t> COculusSwapChains::GetAnyProcess() const {
    const std::shared_lock lock(m_mutex);
    if (m_processes.empty())
        return std::nullopt;
    return m_processes.begin()->first;
}

bool COculusSwapChains::HasImages() const {
    const std::shared_lock lock(m_mutex);
    return !m_owners.empty();
}
