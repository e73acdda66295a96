/*
 * Measures the distance between the eyes and writes it to the headset's property when the median
 * filter reports a change.
 */
#include "eyedistancepublisher.h"

#include <cmath>

bool CEyeDistancePublisher::Update(const OvrEyeRenderDesc_t (&descs)[OvrEye_Count], double dNow) {
    const OvrVector3f_t eyes[OvrEye_Count] = {descs[OvrEye_Left].hmdToEyePose.position,
                                              descs[OvrEye_Right].hmdToEyePose.position};
    // Subtracts in double before narrowing. Eyes at x -0.032 and 0.032 with equal y and z give
    // 0.064 m.
    const float flDistance = float(std::hypot(double(eyes[OvrEye_Right].x) - eyes[OvrEye_Left].x,
                                              double(eyes[OvrEye_Right].y) - eyes[OvrEye_Left].y,
                                              double(eyes[OvrEye_Right].z) - eyes[OvrEye_Left].z));
    const CIpdMedianFilter::Result_t result = m_filter.Update(flDistance, dNow);
    if (!result.bChanged)
        return false;
    m_properties.SetFloatProperty(m_ulHeadset, vr::Prop_UserIpdMeters_Float, result.flValue);
    return true;
}
