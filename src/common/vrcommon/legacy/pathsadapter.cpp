#include "vrcommon/legacy/pathsadapter.h"

#include <cstring>
#include <vector>

vr::ETrackedPropertyError CVRPaths_001::WritePathBatch(vr::PropertyContainerHandle_t ulContainer,
                                                       vr::PathBatchWrite_001_t* pBatch,
                                                       uint32_t unCount) {
    if (!pBatch)
        return m_target.WritePathBatch(ulContainer, nullptr, unCount);

    // The earlier record is the beginning of the latest.
    std::vector<vr::PathBatchWrite_t> writes(unCount, {.bNotify = true});
    for (uint32_t unIndex = 0; unIndex < unCount; ++unIndex)
        std::memcpy(&writes[unIndex], &pBatch[unIndex], sizeof(*pBatch));
    const Error eError = m_target.WritePathBatch(ulContainer, writes.data(), unCount);
    for (uint32_t unIndex = 0; unIndex < unCount; ++unIndex)
        std::memcpy(&pBatch[unIndex], &writes[unIndex], sizeof(*pBatch));
    return eError;
}
