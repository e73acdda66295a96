#include "webshell/renderer/callbackregistry.h"

#include <algorithm>

int32_t CCallbackRegistry::Register(ECallbackType eType, CallbackRegistration_t registration) {
    const int32_t nId = ++m_nLastId;
    Map(eType).emplace(nId, std::move(registration));
    return nId;
}

void CCallbackRegistry::Remove(ECallbackType eType, int32_t nId) {
    if (eType < 0 || eType >= k_nCallbackTypeCount)
        return;
    Map(eType).erase(nId);
    if (eType == ECallbackType_PathPropertyChanged)
        RemovePathWatch(nId);
}

void CCallbackRegistry::RemoveForContext(JSGlobalContextRef ctx) {
    for (int32_t nType = 0; nType < k_nCallbackTypeCount; ++nType) {
        const auto eType = static_cast<ECallbackType>(nType);
        for (const int32_t nId : GetIds(eType)) {
            if (Find(eType, nId)->context.Get() == ctx)
                Remove(eType, nId);
        }
    }
}

std::vector<int32_t> CCallbackRegistry::GetIds(ECallbackType eType) const {
    std::vector<int32_t> ids;
    for (const auto& [nId, registration] : Map(eType))
        ids.push_back(nId);
    return ids;
}

const CallbackRegistration_t* CCallbackRegistry::Find(ECallbackType eType, int32_t nId) const {
    const Map_t& map = Map(eType);
    const auto it = map.find(nId);
    return it == map.end() ? nullptr : &it->second;
}

bool CCallbackRegistry::ApplyPendingUnregistrations() {
    const auto pending = std::exchange(m_pending, {});
    for (const auto& [eType, nId] : pending)
        Remove(eType, nId);
    return !pending.empty();
}

void CCallbackRegistry::AddPathWatch(vr::PathHandle_t ulPath, int32_t nId,
                                     vr::PropertyTypeTag unTag) {
    auto& watches = m_pathWatches[ulPath];
    watches.emplace(std::upper_bound(watches.begin(), watches.end(), std::make_pair(nId, unTag)),
                    nId, unTag);
}

std::vector<std::pair<int32_t, vr::PropertyTypeTag>>
CCallbackRegistry::GetPathWatches(vr::PathHandle_t ulPath) const {
    const auto it = m_pathWatches.find(ulPath);
    return it == m_pathWatches.end() ? std::vector<std::pair<int32_t, vr::PropertyTypeTag>>{}
                                     : it->second;
}

void CCallbackRegistry::RemovePathWatch(int32_t nId) {
    for (auto it = m_pathWatches.begin(); it != m_pathWatches.end();) {
        std::erase_if(it->second, [nId](const auto& watch) { return watch.first == nId; });
        it = it->second.empty() ? m_pathWatches.erase(it) : std::next(it);
    }
}
