#pragma once

#include "haldensession.h"
#include "ipdmedianfilter.h"

#include "tandril/propertyaccessor.h"

/// Writes the headset's eye distance, the distance between the runtime's two head-to-eye
/// positions, as it settles. On the server's driver-direct thread.
class CEyeDistancePublisher {
public:
    CEyeDistancePublisher(const IHaldenSession& session, vr::IVRProperties* pProperties,
                          vr::PropertyContainerHandle_t ulHeadset)
        : m_session(session), m_properties(pProperties), m_ulHeadset(ulHeadset) {}

    /// Reads both eyes' render descriptions for these fields of view; dNow is the common clock.
    /// True when it wrote the value.
    bool Update(const OvrFovPort_t (&fov)[OvrEye_Count], double dNow);

private:
    const IHaldenSession& m_session;
    vr::CPropertyAccessor m_properties;
    vr::PropertyContainerHandle_t m_ulHeadset;
    CIpdMedianFilter m_filter;
};
