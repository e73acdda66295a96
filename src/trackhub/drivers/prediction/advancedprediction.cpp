#include "trackhub/drivers/prediction/advancedprediction.h"

#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/settings/settingsmanager.h"

using namespace vr;

void CAdvancedPrediction::OnDeviceActivated(TrackedDeviceIndex_t unDevice) {
    if (!IsWanted(unDevice))
        return;
    m_extrapolators[unDevice] = std::make_unique<CPoseExtrapolator>(unDevice, m_tracking);
    m_extrapolators[unDevice]->Start(
        GetResourceFullPath(m_settings.GetStringValue("lumetra", "advpredictweights")));
}

void CAdvancedPrediction::OnSample(TrackedDeviceIndex_t unDevice, const PoseSample_t& sample) {
    CPoseExtrapolator* pExtrapolator = m_extrapolators[unDevice].get();
    if (!pExtrapolator || !IsWanted(unDevice))
        return;
    if (!sample.bPoseValid)
        pExtrapolator->Reset();
    else if (m_settings.GetBool("lumetra", "allowAdvPredict"))
        pExtrapolator->PushSample(sample);
}

bool CAdvancedPrediction::IsWanted(TrackedDeviceIndex_t unDevice) const {
    return m_properties.Get<bool>(m_properties.TrackedDeviceToPropertyContainer(unDevice),
                                  Prop_AdvancedPrediction_Bool);
}
