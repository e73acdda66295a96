#pragma once

#include "trackhub/core/devices/deviceservices.h"
#include "trackhub/drivers/display/vsyncsink.h"
#include "trackhub/drivers/prediction/advancedprediction.h"

#include <array>
#include <bitset>

/// Publishes the devices, their poses and the headset's vsyncs in the tracking block. Drivers'
/// threads report here. Its lock comes before the block's.
class CDeviceTable final : public IVsyncSink {
public:
    CDeviceTable(const DeviceServices_t& services, CAdvancedPrediction& prediction)
        : m_services(services), m_prediction(prediction) {}

    /// Makes an activated device visible, with what its driver has reported about it so far.
    void Publish(uint32_t unDriver, vr::TrackedDeviceIndex_t unDevice,
                 vr::ETrackedDeviceClass eClass);

    /// Forgets what a device reported during an activation that failed.
    void DiscardEarlyReports();

    bool IsPublished(vr::TrackedDeviceIndex_t unDevice) const;
    bool IsDeviceConnected(vr::TrackedDeviceIndex_t unDevice) const;

    /// Reads again whether the device's poses may be extrapolated.
    void RefreshPrediction(vr::TrackedDeviceIndex_t unDevice);

    // The index is below the limit. Reports about a device that is not published yet wait for it.
    void OnDriverPoseUpdated(uint32_t unDriver, vr::TrackedDeviceIndex_t unDevice,
                             const vr::DriverPose_t& pose);
    void OnVendorSpecificEvent(uint32_t unDriver, vr::TrackedDeviceIndex_t unDevice,
                               vr::EVREventType eType, const vr::VREventData_t& data,
                               double flTimeOffset);

    /// Keeps one button of the controller state that clients fall back on.
    void SetButton(vr::TrackedDeviceIndex_t unDevice, vr::EVRButtonId eButton, bool bPressed);

    void SendVsyncEvent(double flTimeOffset) override;
    void UpdateVsyncTiming(float flSecondsSinceVsync, uint64_t ulFrameCounter) override;

private:
    struct EarlyReport_t {
        uint32_t unDriver;
        vr::TrackedDeviceIndex_t unDevice;
        std::function<void()> publish; ///< Needs m_mutex.
    };

    template <class Function>
    void Report(uint32_t unDriver, vr::TrackedDeviceIndex_t unDevice, Function publish);
    void PublishSample(vr::TrackedDeviceIndex_t unDevice, const PoseSample_t& sample,
                       bool bConnected);
    /// Needs m_mutex.
    void ReadPrediction(vr::TrackedDeviceIndex_t unDevice);
    /// Writes the published devices' records again where they differ from what was published:
    /// another process may have cut the block short, which leaves it zero, or written over it in
    /// place, which nothing else tells. At each sample, under the block's lock; needs m_mutex.
    void KeepRecords(TrackingState_t& state) const;

    const DeviceServices_t& m_services;
    CAdvancedPrediction& m_prediction;

    mutable std::mutex m_mutex;
    std::bitset<vr::k_unMaxTrackedDeviceCount> m_published;
    std::bitset<vr::k_unMaxTrackedDeviceCount> m_connected;
    std::array<vr::ETrackedDeviceClass, vr::k_unMaxTrackedDeviceCount> m_classes{};
    std::bitset<vr::k_unMaxTrackedDeviceCount> m_predictionOff;
    std::vector<EarlyReport_t> m_earlyReports;
};
