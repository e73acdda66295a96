#pragma once

#include "tethra/driver_tethra/devices/chaperonereceiver.h"
#include "tethra/driver_tethra/devices/itrldevicesession.h"
#include "tethra/driver_tethra/devices/itrlheadsetencoder.h"
#include "tethra/driver_tethra/devices/trlaudiolevels.h"
#include "tethra/driver_tethra/devices/trleyeoutput.h"

#include "tethra/driver_tethra/link/cvariabletransport.h"
#include "tethra/driver_tethra/session/itrlheadsetdevice.h"

#include "tandril/driverdevice.h"
#include "tandril/events.h"

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

/// The standalone headset as device 0 of the host. It learns the headset's static data over the
/// value transport, recognises the model and applies its profile, writes its properties on
/// activation and feeds its system button, proximity and eye tracking. Its frames are the
/// subclass's work: the GPU operations are virtual.
///
/// Threads: listeners on the value transport's building thread; Activate, GetComponent and
/// GetPose on the host's; ProcessEvent and RequestStaticProps on the frame thread; ShouldActivate,
/// UpdateSystemButton and OnEyeTrackingRecord on the link's receive thread. The display mutex
/// guards size, projection, IPD, version and refresh rates.
class TRLHMDDriver : public vr::ITrackedDeviceServerDriver,
                     public vr::IVRDisplayComponent,
                     public vr::IVRDriverDirectModeComponent,
                     public ITRLHeadsetDevice {
public:
    static constexpr uint32_t k_unDefaultRenderSize = 2048;
    static constexpr uint32_t k_unMinRenderSize = 100;
    static constexpr uint32_t k_unMaxRenderSize = 4096;
    static constexpr int32_t k_nDefaultEncodeWidth = 1152;

    explicit TRLHMDDriver(ITRLDeviceSession& session);
    virtual ~TRLHMDDriver();

    // vr::ITrackedDeviceServerDriver
    vr::EVRInitError Activate(vr::TrackedDeviceIndex_t unObjectId) override;
    void Deactivate() override { m_unObjectId = vr::k_unTrackedDeviceIndexInvalid; }
    void EnterStandby() override {}
    void* GetComponent(const char* pchVersion) override;
    void DebugRequest(const char* pchRequest, char* pchResponse, uint32_t unSize) override;
    vr::DriverPose_t GetPose() override;

    // vr::IVRDisplayComponent
    void GetWindowBounds(int32_t* pnX, int32_t* pnY, uint32_t* punWidth,
                         uint32_t* punHeight) override;
    bool IsDisplayOnDesktop() override { return false; }
    bool IsDisplayRealDisplay() override { return false; }
    void GetRecommendedRenderTargetSize(uint32_t* punWidth, uint32_t* punHeight) override;
    void GetEyeOutputViewport(vr::EVREye eEye, uint32_t* punX, uint32_t* punY, uint32_t* punWidth,
                              uint32_t* punHeight) override;
    void GetProjectionRaw(vr::EVREye eEye, float* pflLeft, float* pflRight, float* pflTop,
                          float* pflBottom) override;
    vr::DistortionCoordinates_t ComputeDistortion(vr::EVREye eEye, float flU, float flV) override;
    bool ComputeInverseDistortion(vr::EVREye eEye, vr::EVRDistortionChannel eChannel, float flU,
                                  float flV, vr::DistortionCoordinate_t* pResult) override;

    /// The width the encoder may use on this GPU, when it is lower.
    virtual bool ClampEncodeWidthForGpu(int32_t& nWidth) {
        (void)nWidth;
        return false;
    }
    /// The stream format follows the encode width and the settings.
    virtual void UpdateStreamFormat();
    virtual ITRLHeadsetEncoder* VideoEncoder() { return nullptr; }

    /// All static data arrived and the controllers are ready, or had their time.
    bool ShouldActivate() const override;

    // ITRLHeadsetDevice: the session's records, checked and read here.
    vr::ITrackedDeviceServerDriver& ServerDriver() override { return *this; }
    std::string GetSerialNumber() const override { return SerialNumber(); }
    bool HasPacedFrame() const override { return false; }
    void OnTrackingRecord(const TRLRecord_t& record) override;
    void OnDeviceRecord(const TRLRecord_t& record) override;
    void OnHostEvent(const vr::VREvent_t& event) override { ProcessEvent(event); }
    void ReloadSettings() override;
    void ResetSessionState() override;
    void OnConnectionState(bool bActive) override { UpdateProximity(bActive); }
    void SetApplicationNotResponding(bool bNotResponding) override {
        m_bApplicationNotResponding = bNotResponding;
    }
    ITRLVideoEncoder* GetVideoEncoder() override { return nullptr; }
    void RequestStaticProps() const;
    void ProcessEvent(const vr::VREvent_t& event);
    void OnPropertyChanged(vr::PropertyContainerHandle_t ulContainer,
                           vr::ETrackedDeviceProperty eProperty) override;
    void UpdateSystemButton(const TRLTrackingRecord_t& record);
    void UpdateProximity(bool bNear);
    void OnEyeTrackingRecord(const TRLEyeExpressionRecord_t& record);
    bool SetAudioPlaybackDeviceId(const char* pchId);
    bool SetAudioRecordingDeviceId(const char* pchId);
    bool IsFoveationEnabled();
    bool GetHmdSettingBool(const char* pchKey, vr::EVRSettingsError* peError = nullptr);

    bool IsActivated() const override { return m_bActivated; }
    vr::TrackedDeviceIndex_t ObjectId() const { return m_unObjectId; }
    EClientHmdType HmdType() const { return m_eHmdType; }
    std::string ModelNumber() const;
    std::string SerialNumber() const;
    bool Uses10Bit() const { return m_b10Bit; }
    int32_t TargetEncodeWidth() const { return m_nTargetEncodeWidth; }
    float DisplayFrequency() const;
    std::array<float, 3> DefaultGaze() const;
    TRLEyeOutput& EyeOutput() { return m_eyeOutput; }

protected:
    /// The encoder's and the GPU's limits on the target width; the subclass calls it once the
    /// encoder exists.
    void ApplyEncodeWidthLimits();

    ITRLDeviceSession& m_session;

private:
    struct Listener_t;

    void RegisterListeners();
    void Listen(ValueTransportID unId, void (TRLHMDDriver::*pHandler)(ValueTransportID, bool));

    // Value handlers: each takes (id, received).
    void OnProjection(ValueTransportID unId, bool bReceived);
    void OnChaperone(ValueTransportID unId, bool bReceived);
    void OnEyeToHead(ValueTransportID unId, bool bReceived);
    void OnRenderSize(ValueTransportID unId, bool bReceived);
    void OnEncodeWidth(ValueTransportID unId, bool bReceived);
    void OnFrameTime(ValueTransportID unId, bool bReceived);
    void OnStaticProps(ValueTransportID unId, bool bReceived);
    void OnPower(ValueTransportID unId, bool bReceived);
    void OnDefaults(ValueTransportID unId, bool bReceived);
    void OnNetworkTestResult(ValueTransportID unId, bool bReceived);
    void OnAvailableFrametimes(ValueTransportID unId, bool bReceived);
    void OnClientVersion(ValueTransportID unId, bool bReceived);
    void OnAudioLevels(ValueTransportID unId, bool bReceived);
    void OnClientId(ValueTransportID unId, bool bReceived);
    void OnEyeGaze(ValueTransportID unId, bool bReceived);

    void ReceivedHMDStaticProps(const TRLStaticProps& description);
    void ApplyUnknownHeadsetSettings();
    void Apply10BitRule();
    void SetRenderTargetSize(int32_t nWidth, int32_t nHeight);
    void UpdateMaxRenderTargetProps();
    void SendUpdatedFramerateRequest();
    /// Under the display mutex.
    void SendUpdatedFramerateRequestLocked();
    void UpdateVolumeSync();
    void UpdateDebugRegionColors();
    void SetPathValue(const char* pchPath, bool bValue);
    void SendDisplayFlags();

    void WriteTypeDefaults();
    void WriteUnknownHeadsetDefaults();
    void CreateEyeTrackingComponent();

    std::atomic<vr::TrackedDeviceIndex_t> m_unObjectId = vr::k_unTrackedDeviceIndexInvalid;
    vr::PropertyContainerHandle_t m_ulContainer = vr::k_ulInvalidPropertyContainer;
    vr::VRInputComponentHandle_t m_ulSystemClick = 0;
    vr::VRInputComponentHandle_t m_ulProximity = 0;
    vr::VRInputComponentHandle_t m_ulEyeTracking = 0;
    std::atomic<EClientHmdType> m_eHmdType = ClientHmdTypeNone;
    std::atomic<bool> m_bActivated = false;
    std::atomic<bool> m_bNoProfile = true;
    bool m_bHasEyeTrackingInput = false;
    bool m_bSystemButton = false;

    // Which of the six static items arrived.
    std::atomic<bool> m_bProjectionReceived = false;
    std::atomic<bool> m_bChaperoneReceived = false;
    std::atomic<bool> m_bPowerReceived = false;
    std::atomic<bool> m_bStaticReceived = false;
    std::atomic<bool> m_bDefaultsReceived = false;
    std::atomic<bool> m_bFrameRateReceived = false;
    // Receive thread only.
    mutable std::optional<uint32_t> m_unFirstShouldActivate;
    mutable uint32_t m_unLastStaticRequest = 0;
    mutable std::optional<uint32_t> m_unCompleteSince;
    std::atomic<bool> m_bApplicationNotResponding = false;

    mutable std::mutex m_displayMutex;
    std::string m_sSerialNumber;
    std::string m_sModelNumber;
    uint32_t m_unRenderWidth = k_unDefaultRenderSize;
    uint32_t m_unRenderHeight = k_unDefaultRenderSize;
    int32_t m_nOverrideWidth = 0;
    int32_t m_nOverrideHeight = 0;
    float m_flDisplayFrequency = 0;
    float m_flIPD = 0;
    std::array<float, 8> m_projection{};
    std::array<float, 3> m_defaultGaze{0, -0.5f, -5};
    std::string m_sClientVersion;
    std::vector<float> m_refreshRates;
    std::string m_sNetworkTest;
    float m_flTestedBandwidth = 0;

    std::atomic<int32_t> m_nTargetEncodeWidth = k_nDefaultEncodeWidth;
    std::atomic<int32_t> m_nDefaultAutoWidth = k_nDefaultEncodeWidth;
    std::atomic<bool> m_b10BitSupported = false;
    std::atomic<bool> m_b10Bit = false;
    std::atomic<bool> m_bEncoderSupports10Bit = false;
    bool m_bNoForcedStreamReset = false;
    std::array<float, 4> m_debugRegionColor{1, 1, 1, 1};

    ChaperoneReceiver m_chaperone;
    TRLAudioLevels m_audioLevels;
    TRLEyeOutput m_eyeOutput;
};
