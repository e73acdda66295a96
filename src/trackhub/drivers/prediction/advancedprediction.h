#pragma once

#include "tandril/propertyaccessor.h"
#include "trackhub/drivers/prediction/poseextrapolator.h"

class CSettingsManager;

/// The extrapolators of the devices whose drivers have asked for the learned predictor.
class CAdvancedPrediction {
public:
    CAdvancedPrediction(CSettingsManager& settings, vr::IVRProperties& properties,
                        const CSharedBlock<TrackingState_t>& tracking)
        : m_settings(settings), m_properties(&properties), m_tracking(tracking) {}

    /// On the main thread, before the device's first sample.
    void OnDeviceActivated(vr::TrackedDeviceIndex_t unDevice);

    /// On the driver's thread, after the sample has been published.
    void OnSample(vr::TrackedDeviceIndex_t unDevice, const PoseSample_t& sample);

    /// After the last sample.
    void Shutdown() { m_extrapolators = {}; }

private:
    bool IsWanted(vr::TrackedDeviceIndex_t unDevice) const;

    CSettingsManager& m_settings;
    const vr::CPropertyAccessor m_properties;
    const CSharedBlock<TrackingState_t>& m_tracking;
    PerDevice_t<std::unique_ptr<CPoseExtrapolator>> m_extrapolators;
};
