#pragma once

#include "tandril/properties.h"

/// The server's properties, which take every write and keep none; nothing can be read yet. A
/// test's properties override the writes they keep.
class CDiscardingProperties : public vr::IVRProperties {
public:
    vr::ETrackedPropertyError ReadPropertyBatch(vr::PropertyContainerHandle_t, vr::PropertyRead_t*,
                                                uint32_t) override {
        return vr::TrackedProp_NotYetAvailable;
    }
    vr::ETrackedPropertyError WritePropertyBatch(vr::PropertyContainerHandle_t,
                                                 vr::PropertyWrite_t* pBatch,
                                                 uint32_t unCount) override {
        for (uint32_t unAt = 0; unAt < unCount; ++unAt)
            pBatch[unAt].eError = vr::TrackedProp_Success;
        return vr::TrackedProp_Success;
    }
    const char* GetPropertyErrorName(vr::ETrackedPropertyError) override { return ""; }
    vr::PropertyContainerHandle_t
    DeviceIndexToPropertyContainer(vr::TrackedDeviceIndex_t) override {
        return vr::k_ulInvalidPropertyContainer;
    }
    bool OpensExistingContainers() override { return false; }
};
