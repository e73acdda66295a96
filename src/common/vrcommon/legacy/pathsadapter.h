#pragma once

#include "tandril/legacy/paths.h"
#include "vrcommon/legacy/versionadapter.h"

class CVRPaths_001 final : public CVersionAdapter<vr::IVRPaths_001, vr::IVRPaths> {
public:
    using Error = vr::ETrackedPropertyError;
    using CVersionAdapter::CVersionAdapter;

    Error ReadPathBatch(vr::PropertyContainerHandle_t ulContainer, vr::PathBatchRead_t* pBatch,
                        uint32_t unCount) override {
        return m_target.ReadPathBatch(ulContainer, pBatch, unCount);
    }
    Error WritePathBatch(vr::PropertyContainerHandle_t ulContainer,
                         vr::PathBatchWrite_001_t* pBatch, uint32_t unCount) override;
    Error StringToHandle(vr::PathHandle_t* pulHandle, const char* pchPath) override {
        return m_target.StringToHandle(pulHandle, pchPath);
    }
    Error HandleToString(vr::PathHandle_t ulHandle, char* pchBuffer, uint32_t unBufferSize,
                         uint32_t* punSizeUsed) override {
        return m_target.HandleToString(ulHandle, pchBuffer, unBufferSize, punSizeUsed);
    }
};
