#include "eyedistancepublisher.h"

#include <cmath>

bool CEyeDistancePublisher::Update(const OvrFovPort_t (&fov)[OvrEye_Count], double dNow) {
    OvrVector3f_t eyes[OvrEye_Count] = {};
    const bool bRead = m_session.UseSession([&](const LibOvrApi_t& api, OvrSession_t session) {
        for (int32_t nEye = 0; nEye < OvrEye_Count; ++nEye)
            eyes[nEye] = api.ovr_GetRenderDesc2(session, nEye, fov[nEye]).hmdToEyePose.position;
    });
    if (!bRead)
        return false;
    const float flDistance = float(std::hypot(double(eyes[OvrEye_Right].x) - eyes[OvrEye_Left].x,
                                              double(eyes[OvrEye_Right].y) - eyes[OvrEye_Left].y,
                                              double(eyes[OvrEye_Right].z) - eyes[OvrEye_Left].z));
    const CIpdMedianFilter::Result_t result = m_filter.Update(flDistance, dNow);
    if (!result.bChanged)
        return false;
    m_properties.SetFloatProperty(m_ulHeadset, vr::Prop_UserIpdMeters_Float, result.flValue);
    return true;
}
