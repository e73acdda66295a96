#pragma once

#include "tethra/driver_tethra/devices/itrldevicesession.h"

#include "tethra/driver_tethra/link/cvariabletransport.h"
#include "tethra/driver_tethra/session/itrlhanddevice.h"

#include "tandril/driverdevice.h"
#include "tandril/events.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

/// One hand as a device of the host: a controller or a tracked bare hand. Both kinds of each hand
/// live as long as the session; the headset's description of the hand adds one to the host, and
/// the session hands the tracking input to whichever kind the hand wants.
///
/// Threads: the value listeners where the transport delivers values; OnTrackingInput and
/// OnHandRecord on the link's receive thread; Activate and Deactivate on the host's threads.
class TRLBaseControllerDriver : public vr::ITrackedDeviceServerDriver, public ITRLHandDevice {
public:
    enum EHand : int { Hand_Left = 0, Hand_Right = 1 };
    static constexpr size_t k_unMaskBits = 64;
    static constexpr size_t k_unAxisCount = 11;
    using Handle_t = vr::VRInputComponentHandle_t;

    TRLBaseControllerDriver(ITRLDeviceSession& session, int nHand, ETRLControllerKind eKind);
    virtual ~TRLBaseControllerDriver() = default;

    /// Empties the response.
    void DebugRequest(const char* pchRequest, char* pchResponse, uint32_t unSize) override;
    /// The hand's pose slot, whatever the device index.
    vr::DriverPose_t GetPose() override { return m_session.AssemblePose(m_nHand + 1); }

    virtual void ProcessEvent(const vr::VREvent_t& event) = 0;
    virtual void OnTrackingInput(int nHand, const TRLTrackingRecord_t& record,
                                 const vr::DriverPose_t& handPose) = 0;
    virtual void OnHandRecord(const TRLHandRecord_t& /*record*/) {}
    using ITRLHandDevice::OnHandRecord;
    /// The hand's own driver-from-head transform, when it has one.
    virtual bool GetDriverFromHeadOffset(vr::HmdQuaternion_t& /*qRotation*/,
                                         vr::HmdVector3_t& /*vTranslation*/) {
        return false;
    }
    /// Connected without a valid pose: the device has just taken the hand over.
    void PostPoseUnavailable() override;
    /// Another kind of device has taken the hand over.
    void PostDisconnected() override;

    // ITRLHandDevice: the session's records, checked and read here.
    ETRLHandDeviceKind GetKind() const override { return static_cast<ETRLHandDeviceKind>(m_eKind); }
    void OnHostEvent(const vr::VREvent_t& event) override { ProcessEvent(event); }
    void OnTrackingInput(const TRLRecord_t& record, const vr::DriverPose_t& pose) override;
    void OnHandRecord(const TRLRecord_t& record) override;
    virtual void StopHandAnimation() = 0;

    vr::TrackedDeviceIndex_t ObjectId() const { return m_unObjectId; }
    int Hand() const { return m_nHand; }
    ETRLControllerKind Kind() const { return m_eKind; }
    bool IsActivated() const override { return m_bActivated; }
    /// Activated, and the activation found everything it needed.
    bool IsReady() const { return m_bActivated && m_bActivationSucceeded; }
    bool IsAdded() const { return m_bAdded; }

    /// Bits set in ulClickMask that were clear in the previous mask; remembers the new one.
    uint32_t CountNewPresses(uint64_t ulClickMask);

protected:
    /// Each component that exists takes its bit of the mask.
    void UpdateBooleans(const std::array<Handle_t, k_unMaskBits>& components, uint64_t ulMask);
    /// Each component that exists takes its axis of the hand's input.
    void UpdateScalars(const std::array<Handle_t, k_unAxisCount>& components,
                       const TRLHandInputBlock_t& input);

    void AddValueListeners();
    void OnDescription(ValueTransportID unId, bool bReceived);
    void OnPowerStatus(ValueTransportID unId, bool bReceived);

    ValueTransportID DescriptionId() const;
    /// The hand's description, when a whole one arrived.
    std::optional<TRLStaticProps> ReadDescription() const;
    /// Applies the description and reads back the controller type and model number; logs under
    /// pchLogTag and returns false when either is missing.
    bool ApplyDescription(const char* pchLogTag);
    /// A pose with identity rotations and the given result and connection.
    void PostPose(vr::ETrackingResult eResult, bool bConnected);

    ITRLDeviceSession& m_session;
    const int m_nHand;
    const ETRLControllerKind m_eKind;
    std::atomic<vr::TrackedDeviceIndex_t> m_unObjectId = vr::k_unTrackedDeviceIndexInvalid;
    vr::PropertyContainerHandle_t m_ulContainer = vr::k_ulInvalidPropertyContainer;
    std::atomic<bool> m_bActivated = false;
    std::atomic<bool> m_bActivationSucceeded = false;
    std::atomic<bool> m_bDescriptionReceived = false;
    std::atomic<bool> m_bAdded = false;
    double m_flLastAddRequest = 0;
    std::string m_sModelNumber;
    std::string m_sControllerType;
    uint64_t m_ulPreviousClickMask = 0;
    uint64_t m_ulTouchMask = 0;
    uint64_t m_ulClickMask = 0;
    std::array<int8_t, 11> m_axes{};
};
