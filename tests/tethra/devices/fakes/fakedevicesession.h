/*
 * Lets device drivers run in a test with no link, by playing the session and the host interfaces
 * they talk to. Data enters by two paths: values passed to Receive reach the listeners on the
 * value transport, and records passed to DeliverTracking go to the pose intake and on to the hand
 * devices. What the devices do in answer lands in the settings, input, host and counter members,
 * where the test reads it. The test sets clocks and flags directly, and has to create the hand
 * devices before it sends the values meant for them.
 */
#pragma once

// A session for the streaming driver's devices, without a link: the host's interfaces keep what
// the devices write, the clock is set by the test, and what would go to the headset is kept.

#include "tethra/driver_tethra/devices/itrldevicesession.h"
#include "tethra/driver_tethra/devices/trlcontrollerdriver.h"
#include "tethra/driver_tethra/devices/trlhandtrackingdriver.h"
#include "tethra/driver_tethra/devices/trlposeintake.h"

#include "tethra/driver_tethra/link/cvariabletransport.h"
#include "tethra/driver_tethra/link/trlrecord.h"
#include "tethra/driver_tethra/link/trlvideostallwatch.h"
#include "tethra/driver_tethra/session/trltimingrings.h"

#include "support/driverfakes/quietdriverhost.h"

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace fakes {

/// Settings by section and key; an absent key reads as an error and zero.
class CSettings final : public vr::IVRSettings {
public:
    using Value_t = std::variant<bool, int32_t, float, std::string>;

    // The type of the argument decides which alternative is stored: 1 is kept as an int32_t and
    // 1.0f as a float, so the literal's type matters to a test.
    void Set(const std::string& sSection, const std::string& sKey, Value_t value);

    const char* GetSettingsErrorName(vr::EVRSettingsError) override { return ""; }
    void SetBool(const char* pchSection, const char* pchKey, bool bValue,
                 vr::EVRSettingsError* peError) override;
    void SetInt32(const char* pchSection, const char* pchKey, int32_t nValue,
                  vr::EVRSettingsError* peError) override;
    void SetFloat(const char* pchSection, const char* pchKey, float flValue,
                  vr::EVRSettingsError* peError) override;
    void SetString(const char* pchSection, const char* pchKey, const char* pchValue,
                   vr::EVRSettingsError* peError) override;
    bool GetBool(const char* pchSection, const char* pchKey,
                 vr::EVRSettingsError* peError) override;
    int32_t GetInt32(const char* pchSection, const char* pchKey,
                     vr::EVRSettingsError* peError) override;
    float GetFloat(const char* pchSection, const char* pchKey,
                   vr::EVRSettingsError* peError) override;
    void GetString(const char* pchSection, const char* pchKey, char* pchValue, uint32_t unValueSize,
                   vr::EVRSettingsError* peError) override;
    void RemoveSection(const char* pchSection, vr::EVRSettingsError* peError) override;
    void RemoveKeyInSection(const char* pchSection, const char* pchKey,
                            vr::EVRSettingsError* peError) override;

private:
    // The result points into m_values, so it has to be used before the entry can be overwritten or
    // removed, that is, while m_mutex is held.
    const Value_t* Find(const char* pchSection, const char* pchKey, vr::EVRSettingsError* peError);

    std::mutex m_mutex;
    // Section first, then key, so that a whole section can be dropped with one erase.
    std::map<std::string, std::map<std::string, Value_t>> m_values;
};

/// Components by container and name, with the last value each was given.
class CInput final : public vr::IVRDriverInput {
public:
    // One record type serves the different kinds of component, so fields that a kind does not use
    // keep their defaults. Skeleton updates have a counter of their own, apart from nUpdates.
    struct Component_t {
        vr::PropertyContainerHandle_t ulContainer;
        std::string sName;
        float flValue = 0;
        int nUpdates = 0;
        vr::HmdMatrix34_t pose{};
        vr::EyeTrackingData_t eye{};
        // The latest set, whichever motion range it was for. A test that cares about one range
        // reads rangeBones instead, because updates for two ranges replace each other here.
        std::vector<vr::VRBoneTransform_t> bones;
        int nSkeletonUpdates = 0;
        /// The latest bones of each motion range.
        std::map<vr::EVRSkeletalMotionRange, std::vector<vr::VRBoneTransform_t>> rangeBones;
    };

    /// Null when the container has no component of that name.
    const Component_t* Find(vr::PropertyContainerHandle_t ulContainer,
                            const std::string& sName) const;
    /// A copy taken under the lock, for components that another thread updates.
    std::optional<Component_t> Copy(vr::PropertyContainerHandle_t ulContainer,
                                    const std::string& sName) const;
    size_t Count(vr::PropertyContainerHandle_t ulContainer) const;
    std::vector<std::string> Names(vr::PropertyContainerHandle_t ulContainer) const;
    /// 0 when there is none.
    vr::VRInputComponentHandle_t Handle(vr::PropertyContainerHandle_t ulContainer,
                                        const std::string& sName) const;

    vr::EVRInputError CreateBooleanComponent(vr::PropertyContainerHandle_t ulContainer,
                                             const char* pchName,
                                             vr::VRInputComponentHandle_t* pulComponent) override;
    vr::EVRInputError UpdateBooleanComponent(vr::VRInputComponentHandle_t ulComponent, bool bValue,
                                             double flTimeOffset) override;
    vr::EVRInputError CreateScalarComponent(vr::PropertyContainerHandle_t ulContainer,
                                            const char* pchName,
                                            vr::VRInputComponentHandle_t* pulComponent,
                                            vr::EVRScalarType, vr::EVRScalarUnits) override;
    vr::EVRInputError UpdateScalarComponent(vr::VRInputComponentHandle_t ulComponent, float flValue,
                                            double flTimeOffset) override;
    vr::EVRInputError CreateHapticComponent(vr::PropertyContainerHandle_t ulContainer,
                                            const char* pchName,
                                            vr::VRInputComponentHandle_t* pulComponent) override;
    vr::EVRInputError CreateSkeletonComponent(vr::PropertyContainerHandle_t ulContainer,
                                              const char* pchName, const char* pchSkeletonPath,
                                              const char* pchBasePosePath,
                                              vr::EVRSkeletalTrackingLevel eTrackingLevel,
                                              const vr::VRBoneTransform_t* pGripLimit,
                                              uint32_t unGripLimitCount,
                                              vr::VRInputComponentHandle_t* pulComponent) override;
    vr::EVRInputError UpdateSkeletonComponent(vr::VRInputComponentHandle_t ulComponent,
                                              vr::EVRSkeletalMotionRange eMotionRange,
                                              const vr::VRBoneTransform_t* pBones,
                                              uint32_t unBoneCount) override;
    vr::EVRInputError CreatePoseComponent(vr::PropertyContainerHandle_t ulContainer,
                                          const char* pchName,
                                          vr::VRInputComponentHandle_t* pulComponent) override;
    vr::EVRInputError UpdatePoseComponent(vr::VRInputComponentHandle_t ulComponent,
                                          const vr::HmdMatrix34_t* pOffset,
                                          double flTimeOffset) override;
    vr::EVRInputError
    CreateEyeTrackingComponent(vr::PropertyContainerHandle_t ulContainer, const char* pchName,
                               vr::VRInputComponentHandle_t* pulComponent) override;
    vr::EVRInputError UpdateEyeTrackingComponent(vr::VRInputComponentHandle_t ulComponent,
                                                 const vr::EyeTrackingData_t* pData,
                                                 double flTimeOffset) override;

private:
    // The common part of the Create...Component methods. The handle is the component's position in
    // m_components plus one: the first component gets 1, and 0 stays free to mean none.
    vr::EVRInputError Create(vr::PropertyContainerHandle_t ulContainer, const char* pchName,
                             vr::VRInputComponentHandle_t* pulComponent);
    // Undoes the numbering of Create: handle 3 is m_components[2].
    Component_t* Get(vr::VRInputComponentHandle_t ulComponent);

    // Mutable because lookups such as Copy are const and still have to lock.
    mutable std::mutex m_mutex;
    // Adding at the end of a deque leaves references to its elements valid, so a pointer from Find
    // survives the creation of later components; a vector could move them. Nothing may be erased
    // either, or later handles would name the wrong component. A valid pointer does not stop
    // another thread from changing what it points to, which is why Copy exists.
    std::deque<Component_t> m_components; ///< handle - 1; never moved
};

/// Keeps the devices added and the last pose of each index.
class CHost final : public CQuietDriverHost {
public:
    // pDevice is not owned. The session owns the hand devices and a test owns its headset, so the
    // pointer must not be used after they are gone.
    struct Added_t {
        std::string sSerial;
        vr::ETrackedDeviceClass eClass;
        vr::ITrackedDeviceServerDriver* pDevice;
    };

    bool TrackedDeviceAdded(const char* pchSerial, vr::ETrackedDeviceClass eClass,
                            vr::ITrackedDeviceServerDriver* pDevice) override;
    void TrackedDevicePoseUpdated(vr::TrackedDeviceIndex_t unDevice, const vr::DriverPose_t& pose,
                                  uint32_t unPoseSize) override;
    // Keeps only the type. A test can check which events came and in what order, but not for which
    // device or with what data.
    void VendorSpecificEvent(vr::TrackedDeviceIndex_t, vr::EVREventType eType,
                             const vr::VREventData_t&, double) override {
        events.push_back(eType);
    }
    // Only the number of calls is kept; the rectangles and the device index are dropped.
    void SetDisplayProjectionRaw(vr::TrackedDeviceIndex_t, const vr::HmdRect2_t&,
                                 const vr::HmdRect2_t&) override {
        ++nProjectionCalls;
    }
    void SetRecommendedRenderTargetSize(vr::TrackedDeviceIndex_t, uint32_t unWidth,
                                        uint32_t unHeight) override {
        recommendedSize = {unWidth, unHeight};
    }
    void VsyncEvent(double flTimeOffset) override { vsyncOffsets.push_back(flTimeOffset); }

    std::vector<Added_t> added;
    // An index that has sent no pose has no entry. Look it up with find or at, since operator[]
    // would add a zeroed pose that looks like a real one.
    std::map<vr::TrackedDeviceIndex_t, vr::DriverPose_t> poses;
    // Tells a repeated pose from no update at all, which poses alone cannot when the new pose
    // equals the old one.
    std::map<vr::TrackedDeviceIndex_t, int> poseCounts;
    std::vector<vr::EVREventType> events;
    int nProjectionCalls = 0;
    // Both zero until a size is recommended; a later call replaces the earlier size.
    std::array<uint32_t, 2> recommendedSize{};
    std::vector<double> vsyncOffsets;
};

/// The session: both kinds of device for both hands, and the headset when the test makes one.
class CDeviceSession : public ITRLDeviceSession {
public:
    // Both references are kept, not copied, so the properties and the paths have to outlive the
    // session.
    CDeviceSession(vr::IVRProperties& properties, vr::IVRPaths& paths);
    ~CDeviceSession();

    /// The four hand devices; after the value transport exists, before values arrive.
    void CreateHandDevices();
    /// Delivers a value as if the headset had sent it: the listeners run.
    void Receive(ValueTransportID unId, const void* pData, size_t unSize);
    /// Hands a tracking record to the intake and the active hand devices, switching each hand to
    /// the kind it wants, as the session server does.
    void DeliverTracking(const TRLTrackingRecord_t& record);

    vr::IVRSettings& Settings() override { return settings; }
    vr::IVRProperties& Properties() override { return m_properties; }
    vr::IVRDriverInput& Input() override { return input; }
    vr::ITrackHubDriverHost& Host() override { return host; }
    vr::IVRPaths& Paths() override { return m_paths; }
    ITRLEncoderSession* EncoderSession() override { return pEncoderSession; }
    CAnimResourceManager* HandResources() override { return pHandResources; }
    // The resources map is the whole table: a name the test has not entered gives an empty path,
    // not an error.
    std::string ResourceFullPath(const std::string& sResource) override {
        return resources.contains(sResource) ? resources.at(sResource) : std::string();
    }
    void SetEyeTransforms(const TRLEyeBlock_t&) override { ++nEyeTransforms; }
    CVariableTransport& Values() override { return *m_pValues; }
    // This clock and SecondsSinceStart are separate values. Adding 500'000 to unNow leaves
    // flSeconds at 10, so a test of code that reads both has to move both.
    uint32_t NowMicroseconds() override { return unNow; }
    double SecondsSinceStart() override { return flSeconds; }
    uint8_t ProtocolVersion() override { return unProtocolVersion; }
    uint32_t ClientFeatureLevel() override { return unFeatureLevel; }
    bool IsRemoteRunning() override { return bRemoteRunning; }
    bool IsHandTrackingEnabled() override { return bHandTracking; }
    // Counts add up: 2 and then 3 for one counter leave 5. A counter that was never reported has
    // no entry in the map.
    void AddPresses(ETRLPressCounter eCounter, uint32_t unCount) override {
        presses[eCounter] += unCount;
    }
    void SetFramePeriod(uint32_t unMicroseconds) override { unFramePeriod = unMicroseconds; }
    void SetLatencyDecay(uint32_t) override {}
    void QueueAudioStart() override {}
    void SetAudioVolumeSync(bool) override {}
    void RefreshSettings() override {}
    void RequestDashboardTutorial() override {}
    void HandleDebugRequest(const char*, char*, uint32_t) override {}
    // False even when the test has made a headset, so a device cannot learn of that headset here.
    bool IsHMDAdded() override { return false; }
    TRLBaseControllerDriver* ControllerDevice(int nHand, ETRLControllerKind eKind) override;
    // at() throws for a hand other than 0 or 1, so a bad index fails the test instead of reading
    // past the array.
    ETRLControllerKind ActiveKind(int nHand) override { return activeKinds.at(nHand); }
    EClientHmdType HeadsetType() override { return eHeadsetType; }
    uint32_t DisplayFlags() override { return 0; }
    // The slot numbers poses, not devices: hand 0 has slot 1 whatever index its controller was
    // activated with.
    vr::DriverPose_t AssemblePose(int nSlot) override { return intake.AssemblePose(nSlot); }
    std::string HeadsetModelNumber() override { return sHeadsetModel; }
    void ResetVideoStream() override { ++nStreamResets; }
    double GetStatistic(const char* pchName, double flDefault) override;
    void SetStatistic(const char* pchName, double flValue) override {
        statistics[pchName] = flValue;
    }
    void RecordStatsEvent(uint8_t, uint8_t) override { ++nStatsEvents; }
    // Goes into real timing rings, so the test sees the entries as TRLTimingRings stores them.
    void AppendTimeline(int nRing, uint8_t unKind, uint32_t unTime) override {
        timingRings.Append(nRing, unKind, unTime);
    }
    void SampleClock(uint32_t, uint32_t) override {}
    // The unsigned value is reinterpreted as signed, so 0xFFFFFFF0 reads back from PeerClock as
    // -16. ClockEstimate is not affected, as it returns nClock.
    void SetPeerClock(uint32_t unPeerClock) override { nPeerClock = int32_t(unPeerClock); }
    int32_t ClockEstimate() override { return nClock; }
    int32_t PeerClock() override { return nPeerClock; }
    double ClockConfidence() override { return 1; }
    void SetPhaseReference(uint32_t unTime) override { unPhaseReference = unTime; }
    void AddDroppedFrames(uint32_t) override {}
    void NoteRecordArrival() override {}
    bool QueueMessage(const TRLRecord_t& record) override;
    void SendDebugText(const char* pchText) override { debugTexts.emplace_back(pchText); }
    void OnWantedFECSetting(uint8_t) override {}
    // Only the latest pulse of each hand is kept, and a second one replaces the first. The
    // duration of the pulse has to be read from the record, as the middle argument is dropped.
    void SetHapticPulse(int nHand, uint32_t, const TRLHapticPulse_t& pulse) override {
        hapticPulses.at(nHand) = pulse;
    }
    uint32_t FramePeriod() override { return unFramePeriod; }
    uint32_t VsyncReference() override { return unVsyncReference; }
    /// The grid of the period through the vsync reference.
    uint32_t NextFrameTime(uint32_t unTime) override;
    void SetPhaseOffset(uint32_t) override {}
    void CalibrateTickClock(uint64_t, uint32_t) override {}
    bool IsLinkUp() override { return bLinkUp; }
    TRLVideoStallWatch& VideoStallWatch() override { return videoStallWatch; }
    // Records the code and returns, so the caller carries on and the test can see several codes in
    // the order they came.
    void HandleUnrecoverableError(int32_t nCode) override { unrecoverableErrors.push_back(nCode); }
    uint8_t LatestTrackingRepeat() override { return unTrackingRepeat; }
    void OnHMDFrame() override { ++nHMDFrames; }
    TRLFrameStats* FrameStats() override { return pFrameStats; }

    CSettings settings;
    /// What the video encoder hands its frames to; none unless a test sets one.
    ITRLEncoderSession* pEncoderSession = nullptr;
    CInput input;
    CAnimResourceManager* pHandResources = nullptr; ///< none unless the test gives some
    CHost host;
    // Built while the members declared below it do not exist yet. Its constructor may keep the
    // reference to the session but must not read the clock, the flags or the devices through it.
    TRLPoseIntake intake{*this};

    // Starting at one second leaves room for times in the past: unNow - 500'000 is still positive
    // and does not wrap.
    uint32_t unNow = 1'000'000;
    double flSeconds = 10;
    uint8_t unProtocolVersion = 10;
    uint32_t unFeatureLevel = 6;
    bool bRemoteRunning = true;
    bool bHandTracking = true;
    EClientHmdType eHeadsetType = ClientHmdType_Quest2;
    std::string sHeadsetModel = "Oculus Quest2";
    int32_t nClock = 0;
    int32_t nPeerClock = 0;
    uint32_t unPhaseReference = 0;
    // SetFramePeriod stores whatever it is given, zero included. If a zero frame time is to be
    // refused, the device has to do it before calling, and a test can see here whether it did.
    uint32_t unFramePeriod = 0;
    uint32_t unVsyncReference = 0;
    bool bLinkUp = false;
    TRLVideoStallWatch videoStallWatch;
    std::vector<int32_t> unrecoverableErrors;
    int nHMDFrames = 0;
    // Not owned, like pEncoderSession and pHandResources: a test that sets one keeps the object
    // alive for as long as a device may ask for it.
    TRLFrameStats* pFrameStats = nullptr;
    uint8_t unTrackingRepeat = 0;
    int nStreamResets = 0;
    int nStatsEvents = 0;
    int nEyeTransforms = 0;
    // Which of a hand's two devices is in use. Both hands start as controllers, and
    // DeliverTracking changes the entry when a record wants the other kind.
    std::array<ETRLControllerKind, 2> activeKinds{TRLControllerKind_Controller,
                                                  TRLControllerKind_Controller};
    std::map<ETRLPressCounter, uint32_t> presses;
    std::map<std::string, double> statistics;
    TRLTimingRings timingRings;
    std::map<std::string, std::string> resources; ///< "{tethra}/..." to a path
    std::vector<std::string> debugTexts;
    std::vector<TRLRecordPtr> queued;
    std::array<TRLHapticPulse_t, 2> hapticPulses{};

    // Index 0 is the left hand and 1 the right. Each hand has a controller here and a tracker in
    // handTrackers side by side, both null until CreateHandDevices. Controllers that draw hands
    // run threads that use pHandResources, so a test has to clear this array before it frees those
    // resources.
    std::array<std::unique_ptr<TRLControllerDriver>, 2> controllers;
    std::array<std::unique_ptr<TRLHandTrackingDriver>, 2> handTrackers;

private:
    vr::IVRProperties& m_properties;
    vr::IVRPaths& m_paths;
    // Made together with the session, so Values() can be used as soon as the constructor is done,
    // before there are any devices to listen.
    std::unique_ptr<CVariableTransport> m_pValues = std::make_unique<CVariableTransport>();
    /// A second transport that plays the headset: its payloads reach ours.
    std::unique_ptr<CVariableTransport> m_pHeadset = std::make_unique<CVariableTransport>();
};

} // namespace fakes
