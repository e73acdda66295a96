#pragma once

#include "tethra/driver_tethra/devices/chaperonereceiver.h"
#include "tethra/driver_tethra/devices/itrldevicesession.h"
#include "tethra/driver_tethra/devices/itrlheadsetencoder.h"
#include "tethra/driver_tethra/devices/trlaudiolevels.h"
#include "tethra/driver_tethra/devices/trleyeoutput.h"
#include "tethra/driver_tethra/devices/trlfoveation.h"
#include "tethra/driver_tethra/devices/trlframepacer.h"

#include "tethra/driver_tethra/link/cvariabletransport.h"
#include "tethra/driver_tethra/link/trlvideorecords.h"
#include "tethra/driver_tethra/session/itrlheadsetdevice.h"
#include "tethra/driver_tethra/video/itrlencodesurface.h"
#include "tethra/driver_tethra/video/trlencodelayer.h"

#include "tandril/driverdevice.h"
#include "tandril/events.h"

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class ITRLFrameEncoder;

/// The standalone headset as device 0 of the host. It learns the headset's static data over the
/// value transport, recognises the model and applies its profile, writes its properties on
/// activation and feeds its system button, proximity and eye tracking. Its frames are the
/// subclass's work: the GPU operations are virtual.
///
/// Threads: listeners on the value transport's building thread; Activate, GetComponent and
/// GetPose on the host's; ProcessEvent and RequestStaticProps on the frame thread; ShouldActivate,
/// UpdateSystemButton and OnEyeTrackingRecord on the link's receive thread; the direct-mode calls
/// on the compositor's present thread. The display mutex guards size, projection, IPD, version
/// and refresh rates; the present mutex a frame's composition and the swap texture sets.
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

    // vr::IVRDriverDirectModeComponent: a frame's layers, their composition into the encode
    // target through the encode surface, its submission and pacing. The swap texture sets are
    // the subclass's.
    void SubmitLayer(const vr::DriverDirectEye_t (&eyes)[2]) override;
    void Present(vr::SharedTextureHandle_t ulSyncTexture) override;
    void PostPresent(const vr::DriverDirectThrottling_t* pThrottling) override;
    void GetFrameTiming(vr::DriverDirectFrameTiming_t* pTiming) override;

    /// u0, v0, u1, v1 of the last Present's gaze points; 1, or -1 for fewer than 16 bytes.
    int32_t GetFoveationPoints(void* pBuffer, uint32_t unSize) const;
    /// What the conversion programs read for one eye of one layer.
    TRLLayerConstants_t GetLayerShaderParams(uint32_t unEye, uint32_t unLayer, bool bPrimary) const;
    /// The debug panel's switches: gaze-driven foveation, its smoothing, the window's marker.
    void SetEyeTrackedFoveation(bool bOn) { m_bEyeTrackedFoveation = bOn; }
    void SetFoveationSmoothing(bool bOn) { m_bFoveationSmoothing = bOn; }
    void SetCentreCross(bool bOn) { m_bCentreCross = bOn; }
    bool IsEyeTrackedFoveation() const { return m_bEyeTrackedFoveation; }
    bool IsFoveationSmoothing() const { return m_bFoveationSmoothing; }
    bool IsCentreCross() const { return m_bCentreCross; }
    /// Gaze records taken from the headset since the device was made.
    uint32_t EyeSampleCount() const { return m_unEyeSamples; }
    /// The last frame's gaze points, as GetFoveationPoints gives them, from any thread.
    std::array<float, 4> LastGazePoints();
    /// The network test text as last received, and the bandwidth selected from it.
    std::pair<std::string, float> NetworkTest() const;
    /// The frame index that the next submitted frame gets.
    uint32_t FrameIndex() const { return m_unFrameIndex; }
    int32_t RunStart() const { return m_pacer.RunStart(); }
    int32_t ExtraFrames() const { return m_pacer.ExtraFrames(); }
    uint64_t EncoderQueueOverflows() const { return m_ulEncoderQueueOverflows; }

    /// The width the encoder may use on this GPU, when it is lower.
    virtual bool ClampEncodeWidthForGpu(int32_t& nWidth) {
        (void)nWidth;
        return false;
    }
    /// The stream format follows the encode width and the settings.
    virtual void UpdateStreamFormat();
    /// Runs the use with the encoder when there is one, under the present mutex, or without it
    /// on the encoder's own threads (WithVideoEncoder says why). Value listeners run on whichever
    /// thread builds an outgoing record, the encoder's frame sending among them.
    virtual void WithHeadsetEncoder(const std::function<void(ITRLHeadsetEncoder&)>& use) {
        (void)use;
    }

    /// All static data arrived and the controllers are ready, or had their time.
    bool ShouldActivate() const override;

    // ITRLHeadsetDevice: the session's records, checked and read here.
    vr::ITrackedDeviceServerDriver& ServerDriver() override { return *this; }
    std::string GetSerialNumber() const override { return SerialNumber(); }
    bool HasPacedFrame() const override { return m_bFramePaced; }
    void OnTrackingRecord(const TRLRecord_t& record) override;
    void OnDeviceRecord(const TRLRecord_t& record) override;
    void OnHostEvent(const vr::VREvent_t& event) override { ProcessEvent(event); }
    void ReloadSettings() override;
    void ResetSessionState() override;
    void OnConnectionState(bool bActive) override { UpdateProximity(bActive); }
    void SetApplicationNotResponding(bool bNotResponding) override {
        m_bApplicationNotResponding = bNotResponding;
    }
    void WithVideoEncoder(const std::function<void(ITRLVideoEncoder&)>&) override {}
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
    /// Mbit/s that the headset's last network test chose; 0 until one arrived.
    float TestedBandwidth() const;
    std::array<float, 3> DefaultGaze() const;
    TRLEyeOutput& EyeOutput() { return m_eyeOutput; }

protected:
    /// The encoder's and the GPU's limits on the target width; the subclass calls it once the
    /// encoder exists.
    void ApplyEncodeWidthLimits();

    /// The graphics side that composes and holds the encode target; the subclass gives itself.
    void SetEncodeSurface(ITRLEncodeSurface* pSurface) { m_pSurface = pSurface; }
    /// The encoder that the frames go to; null while there is none.
    virtual ITRLFrameEncoder* FrameEncoder() { return nullptr; }
    /// The encode target's part of the frame check: the layout mode and the tile size follow the
    /// target width and the encoder, at most every 300 ms. The surface's UpdateEncodeTarget
    /// calls it.
    void UpdateEncodeTargetSize();
    /// No model profile applied: the frames carry the clock marker.
    bool HasNoProfile() const { return m_bNoProfile; }
    /// The frame being presented places its insets by a fresh gaze of the headset.
    bool IsFrameGazeTracked() const { return m_frame.bGazeTracked; }

    // The swap textures that the subclass made, by their shared handle.
    void AddSwapTexture(vr::SharedTextureHandle_t ulHandle, const TRLSwapTextureEntry_t& entry);
    void RemoveSwapTexture(vr::SharedTextureHandle_t ulHandle);
    const TRLSwapTextureEntry_t* FindSwapTexture(vr::SharedTextureHandle_t ulHandle) const;
    void SetRequestedTextureWidth(uint32_t unWidth) { m_unRequestedTextureWidth = unWidth; }
    std::recursive_mutex& PresentMutex() { return m_presentMutex; }

    ITRLDeviceSession& m_session;

private:
    struct Listener_t;
    /// 64-bit FNV-1a over the handle's bytes.
    struct HandleHash_t {
        size_t operator()(vr::SharedTextureHandle_t ulHandle) const;
    };
    /// What Present leaves for PostPresent and the programs' constants.
    struct FrameState_t {
        vr::HmdMatrix34_t pose{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
        std::array<vr::HmdMatrix44_t, 2> eyeProjection{
            vr::HmdMatrix44_t{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
            vr::HmdMatrix44_t{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}};
        std::array<TRLWindowCorner_t, 2> corners{};
        std::array<TRLWindowCorner_t, 2> regions{}; ///< Each eye's width and height in pixels.
        uint16_t usSubFlags = 0;
        std::array<float, 4> gazePoints{};
        bool bGazeTracked = false;
    };

    // Present's steps.
    uint32_t ChoosePrimaryLayer();
    void MeasureRegions(uint32_t unPrimary);
    void PlaceFoveationWindows(uint32_t unPrimary);
    std::array<float, 3> ChooseGaze();
    void UpdateSubFlags();
    void RenderLayers(uint32_t unPrimary);
    // PostPresent's steps.
    /// One step of a frame on its way through the device, with the frame number's low byte: an
    /// event for the session's debugging, and an entry in the device's timing ring.
    void RecordFrameEvent(uint8_t unKind, uint8_t unFrame);
    TRLFrameDescription_t DescribeFrame(uint32_t unNow) const;
    void SubmitToEncoder(const TRLFrameDescription_t& description, uint32_t unNow,
                         int32_t nInterval);
    bool ShouldSkipFrame(ITRLFrameEncoder& encoder);
    void ForceResetWhenVideoStalls(uint32_t unNow);
    /// Waits for the next frame's start; false when it only slept, without a vsync.
    bool PaceFrame(const vr::DriverDirectThrottling_t& throttling);
    void UpdateRunStart(uint32_t unNow, uint32_t unPeriod);
    /// How much earlier than needed each frame of the last 3 s started.
    std::vector<int32_t> CollectRunStartSamples(uint32_t unNow, int32_t nPeriod);
    void UpdateExtraFrames(uint32_t unPeriod);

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
    /// The encode width that the settings and the foveation mode give.
    int32_t ChooseStreamFormatWidth(bool bFoveated);
    /// The lines that tell how the width was chosen, which is again with every acknowledgement of
    /// the target: each is logged when its width changes.
    enum EWidthLine { WidthLine_Default, WidthLine_AutomaticPlain, WidthLine_DefaultPlain };
    void LogWidthOnChange(EWidthLine eLine, const char* pchFormat, int32_t nWidth);
    /// Value 11 to the headset, when the target changed.
    void AnnounceEncodeWidth();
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
    /// The model's own tile width, which the encoder's and the GPU's limits apply to.
    std::atomic<int32_t> m_nProfileEncodeWidth = k_nDefaultEncodeWidth;
    std::atomic<int32_t> m_nDefaultAutoWidth = k_nDefaultEncodeWidth;
    std::array<std::atomic<int32_t>, 3> m_loggedWidths{}; ///< By EWidthLine; 0 before the first.
    std::atomic<bool> m_b10BitSupported = false;
    std::atomic<bool> m_b10Bit = false;
    std::atomic<bool> m_bEncoderSupports10Bit = false;
    bool m_bNoForcedStreamReset = false;
    std::array<float, 4> m_debugRegionColor{1, 1, 1, 1};

    ChaperoneReceiver m_chaperone;
    TRLAudioLevels m_audioLevels;
    TRLEyeOutput m_eyeOutput;

    // The direct mode.
    ITRLEncodeSurface* m_pSurface = nullptr;
    std::unordered_map<vr::SharedTextureHandle_t, const TRLSwapTextureEntry_t*, HandleHash_t>
        m_swapTextures;
    std::recursive_mutex m_presentMutex;
    std::array<TRLLayerSubmission_t, k_unTRLMaxFrameLayers> m_layers{};
    uint32_t m_unLayerCount = 0;
    bool m_bFrameUndrawn = false; ///< From Present to the end of PostPresent.
    double m_flPredictedDisplaySeconds = 0;
    FrameState_t m_frame;
    TRLFoveationSmoothing m_smoothing;
    std::atomic<bool> m_bEyeTrackedFoveation = true;
    std::atomic<bool> m_bFoveationSmoothing = true;
    std::atomic<bool> m_bCentreCross = false;
    std::atomic<uint32_t> m_unEyeSamples = 0;
    std::atomic<uint32_t> m_unRequestedTextureWidth = 0;

    // The encode target's size as last applied.
    int32_t m_nEncodeWidth = 0;
    int32_t m_nEncodeHeight = 0;
    int32_t m_nAppliedWidth = 0;
    int32_t m_nAppliedLayoutMode = -1;
    uint32_t m_unLastTargetCheck = 0;

    // The frame submission and pacing: the present thread's.
    TRLFramePacer m_pacer;
    std::atomic<uint32_t> m_unFrameIndex = 0;
    uint32_t m_unLastPostPresent = 0;
    uint32_t m_unLastSubmit = 0;
    uint32_t m_unLastGpuTask = 0;
    uint32_t m_unCurrentSecond = 0;
    uint32_t m_unSkippedThisSecond = 0;
    std::atomic<uint64_t> m_ulEncoderQueueOverflows = 0;
    uint8_t m_unLastTrackingRepeat = 0;
    uint64_t m_ulOffsetsAtExtraFrameChange = 0;
    std::atomic<bool> m_bFramePaced = false;
    mutable std::mutex m_timingMutex;
    vr::DriverDirectFrameTiming_t m_timing{sizeof(vr::DriverDirectFrameTiming_t), 0, 0, 0, 0};
};
