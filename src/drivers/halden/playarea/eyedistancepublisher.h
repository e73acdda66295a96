#pragma once

#include "ipdmedianfilter.h"
#include "outside/libovr.h"

#include "tandril/propertyaccessor.h"

/// Writes the headset's eye distance, the distance between the runtime's two head-to-eye
/// positions, as it settles. On the server's driver-direct thread.
class CEyeDistancePublisher {
public:
    CEyeDistancePublisher(vr::IVRProperties* pProperties, vr::PropertyContainerHandle_t ulHeadset)
        : m_properties(pProperties), m_ulHeadset(ulHeadset) {}

    /// From both eyes' render descriptions of this frame; dNow is the common clock. True when it
    /// wrote the value.
    bool Update(const OvrEyeRenderDesc_t (&eyes)[OvrEye_Count], double dNow);

private:
    vr::CPropertyAccessor m_properties;
    vr::PropertyContainerHandle_t m_ulHeadset;
    CIpdMedianFilter m_filter;
};
