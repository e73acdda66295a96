#pragma once

#include "tethra/driver_tethra/devices/trldevicewire.h"

#include "os/udpsocket.h"
#include "tandril/driverinput.h"
#include "tandril/settings.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

/// The wearer's gaze and face, from the headset's eye records, to the host's eye-tracking input
/// and, as Open Sound Control bundles, to a local receiver on 127.0.0.1.
///
/// Threads: OnEyeTrackingRecord on the link's receive thread; Initialize and the setters on the
/// host's or the value listeners' thread. One mutex guards all of it, so the socket is never
/// closed while a bundle is sent.
class TRLEyeOutput {
public:
    /// At most one eye bundle (and one set of face bundles) this often.
    static constexpr int64_t k_nMinSendIntervalNs = 5'000'000;
    static constexpr int k_nSocketFailed = -1;
    static constexpr int k_nBindFailed = -2;

    TRLEyeOutput(vr::IVRSettings& settings, vr::IVRDriverInput& input)
        : m_settings(settings), m_input(input) {}

    /// Reads the OSC settings and (re)opens the socket when they changed, or when forced.
    void Initialize(bool bForce);
    void SetShareEyeTrackingData(bool bShare);
    void SetEyeTrackingComponent(vr::VRInputComponentHandle_t ulComponent);

    void OnEyeTrackingRecord(const TRLEyeExpressionRecord_t& record);

    /// The latest gaze and its time in microseconds, for the foveation centre.
    std::array<float, 3> Gaze(uint32_t* punTime = nullptr) const;

private:
    int Open();
    void UpdateInput(const std::array<float, 3>& gaze);
    void SendEyeBundle(const TRLEyeExpressionRecord_t& record);
    void SendFaceBundles(const TRLEyeExpressionRecord_t& record);
    void Send(std::span<const std::byte> datagram);

    vr::IVRSettings& m_settings;
    vr::IVRDriverInput& m_input;

    mutable std::mutex m_mutex;
    std::optional<os::CUdpSocket> m_socket;
    std::optional<os::UdpAddress_t> m_destination;
    bool m_bUseOSC = false;
    int32_t m_nOutPort = 0;
    bool m_bUseOSCFace = false;
    bool m_bShareEyeTrackingData = false;
    int64_t m_nLastSendNs = 0;
    bool m_bSentOnce = false;
    std::array<float, 3> m_gaze{};
    uint32_t m_unGazeTime = 0;
    vr::VRInputComponentHandle_t m_ulEyeComponent = 0;
};
