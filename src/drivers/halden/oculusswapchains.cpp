/*
 * Keeps three maps in step under one lock: image handle to process, process to its images and
 * chains, and chain to its length and last committed image. AddChain fills them, frame lookups
 * read them under the shared lock, and TakeChainOf and TakeProcess remove entries under the
 * exclusive one. The take methods make no runtime call; they hand the chains back to the caller.
 */
#include "drivers/halden/oculusswapchains.h"

#include <algorithm>

OvrTextureSwapChain_t
COculusSwapChains::CFrameUse::FindChain(vr::SharedTextureHandle_t ulTexture) const {
    const std::optional<Image_t> image = FindImage(ulTexture);
    return image ? image->chain : nullptr;
}

std::optional<COculusSwapChains::Image_t>
COculusSwapChains::CFrameUse::FindImage(vr::SharedTextureHandle_t ulTexture) const {
    if (ulTexture == 0)
        return std::nullopt;
    const auto owner = m_table.m_owners.find(ulTexture);
    if (owner == m_table.m_owners.end())
        return std::nullopt;
    const auto process = m_table.m_processes.find(owner->second);
    if (process == m_table.m_processes.end())
        return std::nullopt;
    const auto image = process->second.images.find(ulTexture);
    if (image == process->second.images.end())
        return std::nullopt;
    return image->second;
}

bool COculusSwapChains::CFrameUse::Contains(OvrTextureSwapChain_t chain) const {
    return chain && m_table.m_commits.contains(chain);
}

int32_t COculusSwapChains::CFrameUse::GetLength(OvrTextureSwapChain_t chain) const {
    const auto commits = m_table.m_commits.find(chain);
    return commits == m_table.m_commits.end() ? 0 : commits->second.nLength;
}

int32_t COculusSwapChains::CFrameUse::GetCommittedIndex(OvrTextureSwapChain_t chain) const {
    // A chain that is not in the table also gives -1, so Contains is needed to tell it from one
    // that was never committed.
    const auto commits = m_table.m_commits.find(chain);
    return commits == m_table.m_commits.end() ? -1 : commits->second.nCommittedIndex.load();
}

void COculusSwapChains::CFrameUse::NoteCommitted(OvrTextureSwapChain_t chain,
                                                 int32_t nIndex) const {
    // A shared lock is enough here: the map's shape does not change, only an atomic inside an
    // entry that already exists. An unknown chain is ignored.
    if (const auto commits = m_table.m_commits.find(chain); commits != m_table.m_commits.end())
        commits->second.nCommittedIndex = nIndex;
}

bool COculusSwapChains::AddProcess(uint32_t unPid) {
    const std::unique_lock lock(m_mutex);
    return m_processes.try_emplace(unPid).second;
}

void COculusSwapChains::AddChain(uint32_t unPid, OvrTextureSwapChain_t chain, int32_t nLength,
                                 std::span<const vr::SharedTextureHandle_t> images) {
    const std::unique_lock lock(m_mutex);
    // Built in place, since the atomic in the entry can be neither copied nor moved.
    m_commits.try_emplace(chain, nLength);
    Process_t& process = m_processes[unPid];
    // Handles {16, 0, 48} give places 0 and 2; the skipped one still counts, so each index matches
    // the image's place in the chain.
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
    // Copied out first, because the erase below removes the entry that the iterator points to.
    const OvrTextureSwapChain_t chain = image->second.chain;
    std::erase_if(process->second.images, [&](const auto& entry) {
        if (entry.second.chain != chain)
            return false;
        m_owners.erase(entry.first);
        return true;
    });
    std::erase(process->second.chains, chain);
    m_commits.erase(chain);
    return chain;
}

std::optional<std::vector<OvrTextureSwapChain_t>> COculusSwapChains::TakeProcess(uint32_t unPid) {
    const std::unique_lock lock(m_mutex);
    const auto process = m_processes.find(unPid);
    if (process == m_processes.end())
        return std::nullopt;
    std::vector<OvrTextureSwapChain_t> chains = std::move(process->second.chains);
    m_processes.erase(process);
    for (const OvrTextureSwapChain_t chain : chains)
        m_commits.erase(chain);
    // The image map went with the process entry, so the owners are found by process id instead.
    std::erase_if(m_owners, [unPid](const auto& entry) { return entry.second == unPid; });
    return chains;
}

std::optional<uint32_t> COculusSwapChains::GetAnyProcess() const {
    const std::shared_lock lock(m_mutex);
    if (m_processes.empty())
        return std::nullopt;
    // The map is sorted, so this is the lowest id in the table.
    return m_processes.begin()->first;
}

bool COculusSwapChains::HasImages() const {
    const std::shared_lock lock(m_mutex);
    // A chain whose handles were all 0 does not count here.
    return !m_owners.empty();
}
