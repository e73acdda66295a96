#pragma once

#include "tandril/internal/mcstore.h"
#include "tandril/properties.h"
#include "vrcommon/properties/eventposter.h"

/// Keeps the display's correction image in four of the headset's properties. For any thread.
class CMCStore final : public vr::IVRMCStore {
public:
    /// A process that only reads the image needs no poster.
    explicit CMCStore(vr::IVRProperties& properties, EventPoster postEvent = {})
        : m_properties(properties), m_postEvent(std::move(postEvent)) {}

    /// Posts VREvent_MCImageUpdated once the whole image is stored.
    vr::ETrackedPropertyError SetMCImage(uint32_t unWidth, uint32_t unHeight, uint32_t unChannels,
                                         const void* pData, uint32_t unDataSize) override;
    uint32_t GetMCImage(uint32_t* punWidth, uint32_t* punHeight, uint32_t* punChannels,
                        void* pBuffer, uint32_t unBufferSize,
                        vr::ETrackedPropertyError* peError) override;

private:
    vr::PropertyContainerHandle_t GetHeadset() const;

    vr::IVRProperties& m_properties;
    EventPoster m_postEvent;
};
