/*
 * Implements the application's action interface, public and internal, on top of one
 * CApplicationInput, which supplies the bindings and the last frame. An application names its
 * manifest, turns paths into handles, and then calls UpdateActionState in each frame; the digital
 * and analog getters read the frame that this leaves behind. Questions about an action itself, and
 * vibrations, go through WithAction, which looks for newer bindings first and needs no frame. The
 * input's lock must be held for as long as an engine or an action found in it is in use. Errors
 * pass through Report, which limits how often each operation is logged.
 */
#pragma once

#include "appcore/input/applicationinput.h"
#include "appcore/input/bonepacking.h"
#include "appcore/input/inputorigins.h"
#include "appcore/system/systempeers.h"
#include "tandril/input.h"
#include "tandril/internal/inputinternal.h"

namespace vr {

/// The application's actions. Between Init and Cleanup any thread may call; at other times input is
/// disabled. Updating and reading actions neither asks the server nor allocates, unless bindings or
/// devices have changed.
class CVRInputLatest final : public IVRInput, public IVRInputInternal, public IInputPosePeer {
public:
    // The services are copied, and m_input and m_origins are built from the copy and not from the
    // argument, so the caller's structure need not outlive this call.
    CVRInputLatest(const InputServices_t& services, IVRResources& resources)
        : m_services(services), m_input(m_services), m_origins(m_services), m_hands(resources) {}

    /// Call once paths and render models are up.
    bool Init();
    void Cleanup();
    /// For a scene application, once the system object is up.
    void StartScene();

    // The reference is to this object's own copy, and is good for as long as the object is.
    const InputServices_t& GetServices() const { return m_services; }
    // Hands out the input without locking it. Whoever uses its bindings or frames takes its lock
    // first, as the methods here do.
    CApplicationInput& GetApplicationInput() { return m_input; }

    // Blocks until the server answers or the manifest timeout has passed, so it belongs in
    // start-up and not in a frame. A path that is null or not absolute is refused without asking
    // the server.
    EVRInputError SetActionManifestPath(const char* pchPath) override;
    // On failure this and the next two getters set the handle to k_ulInvalidPathHandle, unless an
    // argument was null; then nothing is written.
    EVRInputError GetActionSetHandle(const char* pchActionSetPath,
                                     VRActionSetHandle_t* pulActionSet) override;
    EVRInputError GetActionHandle(const char* pchActionPath, VRActionHandle_t* pulAction) override;
    EVRInputError GetInputSourceHandle(const char* pchSourcePath,
                                       VRInputValueHandle_t* pulSource) override;

    // Until there is a frame, the digital and analog getters answer VRInputError_NoData. unSetSize
    // is the size of one record, not of the whole array.
    EVRInputError UpdateActionState(const ActiveActionSet_t* pSets, uint32_t unSetSize,
                                    uint32_t unCount) override;
    // Reading does not advance anything: two reads with no update between them can be compared
    // with each other. An action that is not digital gives VRInputError_WrongType.
    EVRInputError GetDigitalActionData(VRActionHandle_t ulAction, DigitalActionData_t* pData,
                                       uint32_t unDataSize,
                                       VRInputValueHandle_t ulRestrictToDevice) override;
    // Works as the digital getter does, through the same template, but accepts analog actions.
    EVRInputError GetAnalogActionData(VRActionHandle_t ulAction, AnalogActionData_t* pData,
                                      uint32_t unDataSize,
                                      VRInputValueHandle_t ulRestrictToDevice) override;
    EVRInputError GetPoseActionDataRelativeToNow(VRActionHandle_t ulAction,
                                                 ETrackingUniverseOrigin eOrigin,
                                                 float flSecondsFromNow, PoseActionData_t* pData,
                                                 uint32_t unDataSize,
                                                 VRInputValueHandle_t ulRestrictToDevice) override;
    EVRInputError GetPoseActionDataNow(VRActionHandle_t ulAction, ETrackingUniverseOrigin eOrigin,
                                       PoseActionData_t* pData, uint32_t unDataSize,
                                       VRInputValueHandle_t ulRestrictToDevice) override;
    EVRInputError GetSkeletalActionData(VRActionHandle_t ulAction, SkeletalActionData_t* pData,
                                        uint32_t unDataSize) override;
    EVRInputError GetDominantHand(ETrackedControllerRole* peHand) override;
    // Takes the left or the right hand and no other role. VRInputError_IPCError means that the
    // input could not pass the choice on.
    EVRInputError SetDominantHand(ETrackedControllerRole eHand) override;

    EVRInputError GetEyeTrackingDataRelativeToNow(VRActionHandle_t ulAction,
                                                  ETrackingUniverseOrigin eOrigin,
                                                  float flSecondsFromNow, EyeTrackingData_t* pData,
                                                  uint32_t unDataSize) override;
    EVRInputError GetEyeTrackingDataAtNextScanout(VRActionHandle_t ulAction,
                                                  ETrackingUniverseOrigin eOrigin,
                                                  EyeTrackingData_t* pData,
                                                  uint32_t unDataSize) override;

    EVRInputError GetBoneCount(VRActionHandle_t ulAction, uint32_t* punCount) override;
    EVRInputError GetBoneHierarchy(VRActionHandle_t ulAction, BoneIndex_t* pnParents,
                                   uint32_t unCount) override;
    EVRInputError GetBoneName(VRActionHandle_t ulAction, BoneIndex_t nBone, char* pchBuffer,
                              uint32_t unBufferSize) override;
    EVRInputError GetSkeletalReferenceTransforms(VRActionHandle_t ulAction,
                                                 EVRSkeletalTransformSpace eSpace,
                                                 EVRSkeletalReferencePose ePose,
                                                 VRBoneTransform_t* pBones,
                                                 uint32_t unBoneCount) override;
    EVRInputError GetSkeletalTrackingLevel(VRActionHandle_t ulAction,
                                           EVRSkeletalTrackingLevel* peLevel) override;
    EVRInputError GetSkeletalBoneData(VRActionHandle_t ulAction, EVRSkeletalTransformSpace eSpace,
                                      EVRSkeletalMotionRange eRange, VRBoneTransform_t* pBones,
                                      uint32_t unBoneCount) override;
    EVRInputError GetSkeletalSummaryData(VRActionHandle_t ulAction,
                                         EVRSkeletalSummarySource eSource,
                                         SkeletalSummary_t* pSummary) override;
    EVRInputError GetSkeletalBoneDataCompressed(VRActionHandle_t ulAction,
                                                EVRSkeletalMotionRange eRange, void* pBuffer,
                                                uint32_t unBufferSize,
                                                uint32_t* punRequiredSize) override;
    EVRInputError DecompressSkeletalBoneData(const void* pBuffer, uint32_t unBufferSize,
                                             EVRSkeletalTransformSpace eSpace,
                                             VRBoneTransform_t* pBones,
                                             uint32_t unBoneCount) override;

    // Refuses numbers that are not finite, and actions that are not haptic ones. The start counts
    // from now, in seconds.
    EVRInputError TriggerHapticVibrationAction(VRActionHandle_t ulAction,
                                               float flStartSecondsFromNow, float flDurationSeconds,
                                               float flFrequency, float flAmplitude,
                                               VRInputValueHandle_t ulRestrictToDevice) override;
    EVRInputError GetActionOrigins(VRActionSetHandle_t ulActionSet, VRActionHandle_t ulAction,
                                   VRInputValueHandle_t* pulOrigins, uint32_t unCount) override;
    EVRInputError GetOriginLocalizedName(VRInputValueHandle_t ulOrigin, char* pchBuffer,
                                         uint32_t unBufferSize, uint32_t unSections) override;
    EVRInputError GetOriginTrackedDeviceInfo(VRInputValueHandle_t ulOrigin,
                                             OriginTrackedDeviceInfo_t* pInfo,
                                             uint32_t unInfoSize) override;
    EVRInputError GetActionBindingInfo(VRActionHandle_t ulAction, ActionBindingInfo_t* pBindings,
                                       uint32_t unBindingSize, uint32_t unCapacity,
                                       uint32_t* punCount) override;
    EVRInputError RequestBindingCallouts(VRActionSetHandle_t ulActionSet,
                                         VRActionHandle_t ulAction) override;
    EVRInputError ShowBindingsForActionSet(const ActiveActionSet_t* pSets, uint32_t unSetSize,
                                           uint32_t unCount,
                                           VRInputValueHandle_t ulOriginToHighlight) override;
    EVRInputError GetComponentStateForBinding(const char* pchModel, const char* pchComponent,
                                              const ActionBindingInfo_t* pBindings,
                                              uint32_t unBindingSize, uint32_t unCount,
                                              ComponentState_t* pState) override;

    // This and SetLegacyInputAllowed call the input without taking its lock, so CApplicationInput
    // itself has to make these two fit for any thread.
    bool IsUsingLegacyInput() override;
    EVRInputError OpenBindingUI(const char* pchAppKey, VRActionSetHandle_t ulActionSet,
                                VRInputValueHandle_t ulDevice, bool bShowOnDesktop) override;
    EVRInputError GetBindingVariant(VRInputValueHandle_t ulDevice, char* pchBuffer,
                                    uint32_t unBufferSize) override;

    EVRInputError GetLocalPoseForPath(PathHandle_t ulPath, HmdMatrix34_t* pPathToDevice,
                                      TrackedDeviceIndex_t* punDevice) override;
    bool GetPoseModification(VRActionHandle_t ulAction, HmdMatrix34_t* pTransform,
                             VRInputValueHandle_t ulRestrictToDevice) override;
    void GetActionDeviceTransform(VRActionHandle_t ulAction,
                                  HmdMatrix34_t* pActionToDevice) override;
    // Asks for the newest bindings and not for the last frame, so a handle can be examined before
    // any update.
    EVRInputError GetInputActionType(VRActionHandle_t ulAction, EInputActionType* peType) override;
    // Waits for the server as SetActionManifestPath does, but does not refresh the bindings
    // afterwards; the next call that refreshes has to find them.
    void SetXrInputConfig(const std::string& sManifest,
                          const std::vector<std::string>& bindings) override;
    void ResetApplicationInput() override;
    std::string GetCurrentInteractionProfile(PathHandle_t ulTopLevelPath) override;
    uint32_t GetBindingGeneration() override;
    std::set<ETrackedDeviceClass> GetInteractionDeviceClasses() override;
    // In seconds since the start that the timer counts from, not seconds before now.
    double CurrentInputFrameTime() override;
    EVRInputError GetEyeTrackingDataAtTime(VRActionHandle_t ulAction,
                                           ETrackingUniverseOrigin eOrigin, double flTime,
                                           EyeTrackingData_t* pData, uint32_t unDataSize,
                                           double* pflSampleTime) override;
    EVRInputError GetHandPose(ETrackedControllerRole eHand, double flTime,
                              TrackedDevicePose_t* pPose) override;
    EVRInputError GetSkeletalTrackingLevelForHand(ETrackedControllerRole eHand,
                                                  EVRSkeletalTrackingLevel* peLevel) override;
    EVRInputError GetSkeletonBoneDataForHand(ETrackedControllerRole eHand,
                                             VRBoneTransform_t* pBones, uint32_t unBoneCount,
                                             EVRSkeletalMotionRange eRange) override;
    void SetLegacyInputAllowed(bool bAllowed) override;

    // Init lowers the flag again, so a new session does not ask for poses until it has a choice to
    // make.
    bool WantsPoses() override { return m_bChoosingDevice; }
    // The pose itself is not looked at: being called at all marks the device as tracked. The
    // caller therefore has to leave out devices whose pose is not valid.
    void AcceptPose(TrackedDeviceIndex_t unDevice, const TrackedDevicePose_t&) override {
        // One bit for each device: device 3 sets 1 << 3, which is 8. The one must be 64 bits wide,
        // or devices from 32 on would be lost, and the index must stay below 64, where the shift
        // stops being defined. The atomic OR keeps bits that other threads set at the same time.
        m_ulTrackedDevices |= uint64_t{1} << unDevice;
    }

private:
    /// A component that a pose, skeleton or eye action is bound to, as of the last frame.
    struct Tracked_t {
        // Starts as success, here and in the two records below, so a function that fails has to
        // set it; a record returned as it was made would read as found.
        EVRInputError eError = VRInputError_None;
        VRInputValueHandle_t ulOrigin = k_ulInvalidInputValueHandle; ///< Invalid when not active.
        // Invalid by default, like the origin and the path, so a record with no active component
        // names no device by accident.
        PropertyContainerHandle_t ulDevice = k_ulInvalidPropertyContainer;
        PathHandle_t ulComponentPath = k_ulInvalidPathHandle;
        // Starts as all zeros, which is not the identity: used unfilled, it would collapse every
        // point to the origin.
        HmdMatrix34_t poseToDevice{};
        bool bHasRival = false; ///< The action is active on another device too.
    };

    /// A device's skeleton component.
    struct Skeleton_t {
        EVRInputError eError = VRInputError_None;
        // Empty by default, so look at the error before reading values through these paths.
        SkeletonValuePaths_t paths{};
    };

    /// The hand that the manifest names for an action.
    struct Hand_t {
        EVRInputError eError = VRInputError_None;
        // Null until a hand is found, so check the error before following it.
        const CHandSkeleton* pSkeleton = nullptr;
    };

    /// Returns the error, having logged it unless the operation has failed too often already.
    EVRInputError Report(EVRInputError eError, const char* pchOperation,
                         const char* pchReason = nullptr);

    // pchKind is the word for the log, such as "action set"; it does not restrict what the path
    // may name.
    EVRInputError GetHandle(const char* pchPath, PathHandle_t* pulHandle, const char* pchKind);
    // Data is DigitalActionData_t or AnalogActionData_t. Does not log: the public getters pass the
    // result to Report, so that failures are counted under their own names.
    template <class Data>
    EVRInputError ReadAction(VRActionHandle_t ulAction, Data* pData, uint32_t unDataSize,
                             VRInputValueHandle_t ulDevice);
    /// Calls use(engine, action) under the lock, with the newest bindings; it returns the error.
    template <class Use>
    EVRInputError WithAction(VRActionHandle_t ulAction, Use use) {
        // Held through use() as well as the search, because both references point into bindings
        // that another thread's refresh could replace. For the same reason use() must not keep
        // either of them after it returns.
        const std::scoped_lock lock(m_input);
        // Refresh and not GetFrame, so this also works when no frame has been made yet, and sees
        // bindings newer than those of the last frame.
        const CBindingEngine* pEngine = m_input.Refresh();
        if (!pEngine)
            return VRInputError_NoData;
        const BoundAction_t* pAction = pEngine->FindAction(ulAction);
        // Without an engine the error is VRInputError_NoData, and with an unknown handle
        // VRInputError_InvalidHandle; use() runs in neither case, so outputs that need a default
        // must get it beforehand.
        return pAction ? use(*pEngine, *pAction) : VRInputError_InvalidHandle;
    }
    // The lock is released before the caller sees the answer, so it may be out of date by then.
    // Code that goes on to use the engine must lock and refresh again.
    bool HasManifest() {
        const std::scoped_lock lock(m_input);
        return m_input.Refresh() != nullptr;
    }
    /// The records may be of either size, and become whole ones.
    static EVRInputError ReadActiveSets(const ActiveActionSet_t* pSets, uint32_t unSetSize,
                                        uint32_t unCount, std::vector<ActiveActionSet_t>& sets);

    /// A skeleton action is a pose action too. Of several devices, one that is tracked is
    /// preferred.
    Tracked_t FindTracked(VRActionHandle_t ulAction, EInputActionType eType,
                          VRInputValueHandle_t ulDevice);
    TrackedDevicePose_t GetDevicePose(ETrackingUniverseOrigin eOrigin, float flSecondsFromNow,
                                      const Tracked_t& tracked);
    void LookForTrackedDevices();

    Hand_t FindHand(VRActionHandle_t ulAction);
    Hand_t ReadHand(VRActionHandle_t ulAction, EVRSkeletalMotionRange eRange, HandBones_t& bones);
    Skeleton_t FindSkeletonOfAction(VRActionHandle_t ulAction);
    Skeleton_t FindSkeletonOfHand(ETrackedControllerRole eHand) const;
    Skeleton_t ReadSkeleton(PropertyContainerHandle_t ulContainer, PathKey_t path) const;
    bool ReadBonesAt(PathHandle_t ulPath, HandBones_t& bones) const;
    EVRInputError ReadBones(const Skeleton_t& skeleton, EVRSkeletalMotionRange eRange,
                            HandBones_t& bones) const;
    EVRInputError ReadTrackingLevel(const Skeleton_t& skeleton,
                                    EVRSkeletalTrackingLevel* peLevel) const;

    static EVRInputError DeliverText(std::string_view svText, char* pchBuffer,
                                     uint32_t unBufferSize);
    /// A text of the binding file in use at a device path, or at a source below one.
    std::string ReadBindingMember(PathHandle_t ulPath, const char* pchMember);
    Json::Value MakeCalloutRequest(std::span<const ActiveActionSet_t> sets) const;

    // Must stay declared before m_input and m_origins: members are built in this order, and both
    // are given a reference to this one.
    const InputServices_t m_services;
    // Can be locked itself, which is why methods write std::scoped_lock lock(m_input). That is the
    // lock meant by "the input's lock".
    CApplicationInput m_input;
    CInputOrigins m_origins;
    CHandSkeletons m_hands;
    std::vector<ActiveActionSet_t> m_activeSets; ///< Under the input's lock; kept for its room.

    // Once an action has had to choose between devices, it matters which of them have valid poses.
    std::atomic<bool> m_bChoosingDevice = false;
    // Bit n stands for device n, so a value of 10 means devices 1 and 3. Atomic because AcceptPose
    // writes it without the input's lock.
    std::atomic<uint64_t> m_ulTrackedDevices = 0;

    // Guards the counts below. Report takes it while the input's lock may be held, so code holding
    // this one must not go on to take the input's lock, or two threads could wait for each other.
    std::mutex m_failuresMutex;
    std::map<const char*, int> m_failureCounts; ///< By operation.
};

} // namespace vr
