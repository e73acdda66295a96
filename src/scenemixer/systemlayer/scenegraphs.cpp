/*
 * Turns the scene graphs that clients send into what the system layer draws in a frame. Mailbox
 * messages hand graphs, animation targets and transform requests to the renderer or to local
 * state. BuildFrame then gathers the frame's inputs, lets the renderer walk the graphs, and passes
 * on the results: items, overlay panels, play-area lines, remote transforms, replies and audio
 * source positions. The walk may edit the play area, so the room setup's lock is held from before
 * it until BuildFrame returns. Sizes of shared textures and points of controller models are cached
 * between frames.
 */
#include "scenemixer/systemlayer/scenegraphs.h"

#include "scenemixer/systemlayer/playareaeditorlines.h"
#include "tandril/internal/camerapassthroughinternal.h"
#include "tandril/rendermodels.h"
#include "vrcommon/chaperone/chaperonepaths.h"

#include "gpu/device.h"
#include "tandril/containerhandles.h"
#include "tandril/internal/appcoreinternal.h"
#include "tandril/internal/inputinternal.h"
#include "tandril/propertyaccessor.h"
#include "tandril/settings.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/overlays/sharedoverlay.h"
#include "vrcommon/sharedstate/trackingstate.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/strings.h"
#include "vrcore/timer.h"
#include "vrcore/tracing.h"

#include <cinttypes>

using namespace vr;

namespace {

// GetTextureSize empties its whole cache on reaching this many entries, so handles that are no
// longer used cannot pile up without end.
constexpr size_t k_unMaxTextureSizes = 1024;
constexpr const char* k_pchVideoCaptureMailbox = "web_quarn_mailbox";

/// A head pose that flattens space has no inverse to take sounds into the head's space.
bool IsSingular(const HmdMatrix34_t& transform) {
    // The triple product of the three axes is the determinant, the volume that a unit cube has
    // after the transform.
    const float flDeterminant =
        Vector_Dot(Vector_Cross(Matrix34_GetColumn(transform, 0), Matrix34_GetColumn(transform, 1)),
                   Matrix34_GetColumn(transform, 2));
    // The limit is 2 to the power -23, about 1.2e-7. A uniform scale of 0.01 gives 1e-6 and
    // passes, one of 0.004 gives 6.4e-8 and counts as singular. The negation makes NaN singular
    // too.
    return !(std::abs(flDeterminant) > std::ldexp(1.0f, -23));
}

float ReadGrabAcceleration() {
    return vr_internal::VRSettings()->GetFloat("dashboard", "grabHandleAcceleration");
}

std::optional<SGFrameInputs_t::PathPose_t> FindPathPose(PathHandle_t ulPath,
                                                        const RenderFrameState& frame) {
    SGFrameInputs_t::PathPose_t pose{};
    // A non-zero result from GetLocalPoseForPath is an error. The device index is checked against
    // the limit before it is used to index devicePosesValid, so the order of the conditions
    // matters.
    IVRInputInternal* pInput = vr_internal::VRInputInternal();
    if (!pInput || pInput->GetLocalPoseForPath(ulPath, &pose.xfDeviceFromPath, &pose.unDevice) ||
        pose.unDevice >= k_unMaxTrackedDeviceCount || !frame.devicePosesValid[pose.unDevice])
        return std::nullopt;
    return pose;
}

/// The combined standing transforms: nothing when either cannot be read.
std::optional<HmdMatrix34_t> ReadPlayAreaFromStanding() {
    // The shared paths keep their handles: a set of its own would ask for them in every frame.
    const std::optional<HmdMatrix34_t> xfStandingFromRaw = g_chaperonePaths.standing.Read();
    const std::optional<HmdMatrix34_t> xfPlayAreaFromRaw = g_chaperonePaths.setupStanding.Read();
    if (!xfStandingFromRaw || !xfPlayAreaFromRaw)
        return std::nullopt;
    // The inverse leads from standing space to raw space and the left factor from there to the
    // play area, so raw space drops out.
    return *xfPlayAreaFromRaw * Matrix34_InvertRigid(*xfStandingFromRaw);
}

SGFrameInputs_t::FloorDetection_t ReadFloorDetection() {
    SGFrameInputs_t::FloorDetection_t detection;
    IVRCameraPassthroughInternal* pPassthrough = vr_internal::VRCameraPassthroughInternal();
    if (!pPassthrough)
        return detection;
    // One read gives the time and the points together; the count is the other process's.
    constexpr uint64_t k_ulMostPoints = 4096;
    // The buffer is given its full size before the call and cut to the reported count afterwards.
    // A count of 5000 is held to 4096, and a count left at 0 gives no points.
    detection.points.resize(k_ulMostPoints);
    uint64_t ulCount = 0;
    pPassthrough->GetPublishedRecords(&detection.flTime, &ulCount, detection.points.data(),
                                      detection.points.size() * sizeof(FloorDetectionPoint_t));
    detection.points.resize(std::min(ulCount, k_ulMostPoints));
    return detection;
}

/// A channel's transform is received for this frame while its stamp is the record's current one.
SGRemoteTransforms_t ReadRemoteTransforms() {
    SGRemoteTransforms_t received;
    IAppCoreInternal* pAppCore = vr_internal::AppCoreInternal();
    if (!pAppCore)
        return received;
    StampedTransforms_t record{};
    pAppCore->GetTrackingStateRecordB(&record);
    for (uint32_t unChannel = 0; unChannel < k_unRemoteTransformChannels; ++unChannel) {
        // A current stamp of 0 means no frame has been recorded. This keeps a zeroed record, whose
        // stamps all equal each other, from passing as received.
        if (record.nCurrentTicks != 0 && record.nSetTicks[unChannel] == record.nCurrentTicks)
            received[unChannel] = record.transforms[unChannel];
    }
    return received;
}

/// The record's current stamp is the frame's, so a reader tells what was sent in it.
void StoreSentRemoteTransforms(const SGRemoteTransforms_t& sent, int64_t nFrameTicks) {
    IAppCoreInternal* pAppCore = vr_internal::AppCoreInternal();
    if (!pAppCore)
        return;
    StampedTransforms_t record{};
    // The old record is read first, so a channel not sent in this frame keeps its last transform
    // and its older stamp, which no longer matches the current one.
    pAppCore->GetTrackingStateRecordA(&record);
    for (uint32_t unChannel = 0; unChannel < k_unRemoteTransformChannels; ++unChannel) {
        if (sent[unChannel]) {
            record.transforms[unChannel] = *sent[unChannel];
            record.nSetTicks[unChannel] = nFrameTicks;
        }
    }
    record.nCurrentTicks = nFrameTicks;
    pAppCore->SetTrackingStateRecordA(record);
}

/// A client wrote the sample's bytes, its bools among them.
std::optional<PoseSample_t> ReadPoseSample(PathHandle_t ulPath) {
    // Finds the sample by its path in the root container and its property tag; without one the
    // result is empty.
    const std::optional<PoseSample_t> sample =
        CPathAccessor(vr_internal::VRPaths())
            .TryGet<PoseSample_t>(k_ulRootPathContainer, ulPath, nullptr,
                                  k_unPoseSamplePropertyTag);
    return sample ? std::optional(ReadShared(*sample)) : std::nullopt;
}

/// Along the panel's own normal, towards those who look at its face.
void RaisePanel(HmdMatrix34_t& xfPanel) {
    // Column 2 of the pose is the panel's normal. For a panel facing along +z, only z changes, by
    // 1 cm.
    constexpr float k_flRaiseMeters = 0.01f;
    for (int nRow = 0; nRow < 3; ++nRow)
        xfPanel.m[nRow][3] += k_flRaiseMeters * xfPanel.m[nRow][2];
}

void PlaceOverlay(const SGPanelRenderEntry& panel, const HmdVector3_t& vHead,
                  OverlayRenderEntry& entry) {
    const sg::CPanel& node = *panel.pPanel;
    const HmdColor_t color = entry.color;
    // The tint multiplies the overlay's own colour instead of replacing it: an alpha of 0.5 under
    // a tint of 0.5 gives 0.25.
    entry.color = {color.r * panel.tint.r, color.g * panel.tint.g, color.b * panel.tint.b,
                   color.a * panel.tint.a};
    entry.panel = panel.geometry;
    entry.subRectangle = panel.subRectangle;
    entry.eStereoscopy = static_cast<EOverlayStereoscopy>(node.m_nStereoscopy);
    if (node.m_bIgnoreTextureAlpha)
        entry.unFlags |= VROverlayFlags_IgnoreTextureAlpha;
    // Zero alpha hides the back while the rest of the backside colour is kept.
    if (panel.bSuppressBacksides)
        entry.backsideColor.a = 0;

    entry.unSequence = panel.unSequence;
    entry.unSortOrder = node.m_unSortOrder;
    // The bias shifts the distance used for sorting, not the panel. One 2 m away with a bias of
    // -0.5 sorts as if it were at 1.5 m.
    entry.flDistance = Vector_Distance(vHead, Matrix34_GetTranslation(panel.geometry.pose)) +
                       node.m_flSortDepthBias;
    entry.unParentSequence = panel.unParentSequence;
    entry.nChildOrder = panel.nChildOrder;
}

} // namespace

void CSceneGraphs::RegisterHandlers() {
    // The event handler refreshes this value only on a change, so it needs a first reading here.
    m_flGrabAcceleration = ReadGrabAcceleration();
    m_mailbox.RegisterHandler("update_scene_graph",
                              [this](const Json::Value& message) { OnUpdateSceneGraph(message); });
    m_mailbox.RegisterHandler("set_animated_value",
                              [this](const Json::Value& message) { OnSetAnimatedValue(message); });
    m_mailbox.RegisterHandler("transform_request", [this](const Json::Value& message) {
        m_renderer.QueueTransformRequest(message);
    });
}

void CSceneGraphs::ProcessEvent(const VREvent_t& event) {
    // Only noted here. GatherInputs takes the flag and clears it, so one walk sees each commit,
    // and several commits before that walk count as one.
    if (event.eType == VREvent_ChaperoneRoomSetupCommitted)
        m_bRoomSetupCommitted = true;
    else if (event.eType == VREvent_DashboardSectionSettingChanged)
        m_flGrabAcceleration = ReadGrabAcceleration();
    else if (event.eType == VREvent_ChaperoneUniverseHasChanged)
        m_renderer.ClearDashboardTransform(FormatString(
            "ChaperoneUniverseHasChanged (old %" PRIu64 " new %" PRIu64 ")",
            event.data.universe.ulPreviousUniverse, event.data.universe.ulCurrentUniverse));
}

VROverlayHandle_t CSceneGraphs::FindOwner(const Json::Value& message) {
    // Base 0 accepts decimal as well as hexadecimal with 0x. Text that is no number gives 0, and
    // the overlay is then looked up by its key; a usable handle wins over the key.
    VROverlayHandle_t ulOwner =
        std::strtoull(JsonGetString(message, "owning_overlay").c_str(), nullptr, 0);
    if (ulOwner != 0)
        return ulOwner;
    const std::string sKey = JsonGetString(message, "owning_overlay_key");
    if (sKey.empty())
        LogInfo("Received update_scene_graph message without an owning overlay\n");
    else if (SharedOverlay_Find(*m_sharedState.Lock(), sKey, ulOwner) != VROverlayError_None)
        LogInfo("Received update_scene_graph message with an unknown owning overlay %s\n",
                sKey.c_str());
    return ulOwner;
}

void CSceneGraphs::OnUpdateSceneGraph(const Json::Value& message) {
    const VROverlayHandle_t ulOwner = FindOwner(message);
    if (ulOwner == 0)
        return;
    if (!JsonHasMember(message, "scene_graph"))
        return LogInfo("Received update_scene_graph message without a scene_graph\n");

    // Ids that the client has given up. They go to the renderer in the same call as the new graph.
    std::vector<uint32_t> retired;
    for (const Json::Value& sgid : JsonGetArray(message, "retired_sgids"))
        retired.push_back(JsonAsUint32(sgid));
    m_renderer.SetSceneGraph(ulOwner, sg::CreateNodeFromJson(message["scene_graph"]), retired);
    m_bSceneGraphReceived = true;
}

void CSceneGraphs::OnSetAnimatedValue(const Json::Value& message) {
    // A negative channel becomes a very large unsigned number, -1 for example 4294967295, so the
    // one comparison below refuses it too.
    const auto unChannel = static_cast<uint32_t>(JsonGetInt32(message, "channel"));
    if (unChannel >= m_animatedValues.size())
        return;
    // Brings the values up to the present under their old targets. Otherwise the next step would
    // apply the time before this message to the new target. It takes m_animationMutex itself, so
    // it has to come before the lock here.
    StepAnimations(GetSecondsSinceStart());
    const std::lock_guard lock(m_animationMutex);
    m_animatedValues[unChannel].SetTarget(JsonGetBool(message, "enable") ? 1 : 0,
                                          JsonGetFloat(message, "duration"));
}

SGAnimationDrivers_t CSceneGraphs::StepAnimations(double flNow) {
    const std::lock_guard lock(m_animationMutex);
    // Callers read the clock before they get the lock, so a later one may bring an earlier time.
    // With m_flAnimationTime at 10.02 and flNow at 10.01 the step is 0, and the animation time
    // never runs backwards.
    const double flSeconds = std::max(0.0, flNow - m_flAnimationTime);
    m_flAnimationTime += flSeconds;
    for (AnimatedValue_t& value : m_animatedValues)
        value.Step(static_cast<float>(flSeconds));
    return {m_animatedValues[0].flCurrent, m_animatedValues[1].flCurrent};
}

void CSceneGraphs::BuildFrame(const RenderFrameState& frame, gpu::IDevice& device,
                              SystemLayerFrameParams& params) {
    // Results of the previous frame are dropped before the idle check, so an idle frame leaves no
    // old lines or panels behind.
    params.playAreaLines.clear();
    m_lists.panels.clear();
    m_lists.sentRemoteTransforms = {};
    if (m_renderer.IsIdle()) {
        // Nothing is sent: what was sent before is no longer current.
        StoreSentRemoteTransforms(m_lists.sentRemoteTransforms, GetTicks());
        return;
    }
    // The walk fills the frame's own item lists through this swap, without copying them. Until the
    // swap back, params.items holds the spare lists and not this frame's.
    std::swap(m_lists.items, params.items);
    // The nodes of this walk say what the editor shows. A commit waits for the walk.
    const std::unique_lock playspaceLock = m_roomSetup.LockPlayspace();
    // The editor's state starts afresh for each walk, and only the outline's bCircle carries over
    // from the last one. The pointer to the drawing may be used only while playspaceLock is held.
    m_playAreaEditor = {.pEditState = &m_roomSetup.GetPlayspace(playspaceLock),
                        .outline = {.bCircle = m_playAreaEditor.outline.bCircle}};
    SGFrameInputs_t inputs = GatherInputs(frame, device);
    m_renderer.BuildRenderLists(inputs, m_lists);
    // Done straight after the walk, which fills the sent transforms. The stamp marks them as this
    // frame's for whoever reads the record.
    StoreSentRemoteTransforms(m_lists.sentRemoteTransforms, GetTicks());
    std::swap(m_lists.items, params.items);
    // The lines are wanted in standing space, so the transform is inverted; if it could not be
    // read, the two spaces are taken as the same. The drawing is still locked here.
    AppendPlayAreaEditorLines(
        m_playAreaEditor,
        Matrix34_InvertRigid(inputs.xfPlayAreaFromStanding.value_or(k_identityMatrix34)),
        inputs.flNow, params.playAreaLines);
    AppendPanels(frame, params.overlays);

    // Answers the requests queued by transform_request. A failed send is logged and the reply is
    // dropped, so one client that has gone does not hold up the rest.
    while (m_renderer.HasTransformResponses()) {
        auto [request, response] = m_renderer.PopTransformResponse();
        if (m_mailbox.SendReply(request, std::move(response)) != VRMailboxError_None)
            LogWithLevel(LogLevel_Warning,
                         "Unable to send transform response message to sgtransformcache.\n");
    }
    while (const std::optional<Json::Value> notification =
               m_renderer.PopVideoCaptureNotification()) {
        if (m_mailbox.SendMessage(k_pchVideoCaptureMailbox, Json_ToCompactString(*notification)) !=
            VRMailboxError_None)
            LogWithLevel(LogLevel_Warning, "Unable to send video capture quad notification.\n");
    }
    // Has to follow the swap back, since only then does params.items hold the sources found by
    // this walk.
    PublishAudioSources(frame.xfHead, params.items.audioSources);
}

void CSceneGraphs::PublishAudioSources(const HmdMatrix34_t& head,
                                       const std::vector<AudioSourceDraw_t>& sources) {
    VR_TRACE_SCOPE("UpdateAudioSourcePaths", "%s", "");
    IVRPaths* pPaths = vr_internal::VRPaths();
    if (!pPaths || IsSingular(head))
        return;
    // Positions are published relative to the head. The inverse allows for scale because a head
    // pose may carry one.
    const HmdMatrix34_t headFromStanding = Matrix34_InvertWithScale(head);
    std::vector<AudioSourcePlace_t> places;
    for (const AudioSourceDraw_t& source : sources)
        places.push_back(
            {source.params.sName, source.params.sChannel,
             Matrix34_TransformPoint(headFromStanding, Matrix34_GetTranslation(source.transform))});
    // Skips the write when names, channels and head-space positions are all as last published. A
    // source that stands still is written again when the head moves.
    if (places == m_publishedAudioSources)
        return;

    // Each write points into these, which must not move.
    std::vector<std::string> paths;
    // Each source takes five paths, its name, its channel and three coordinates, and the count
    // takes one: two sources need 11. Reserving them up front keeps push_back from reallocating,
    // which would leave pchPath of earlier writes dangling.
    paths.reserve(5 * places.size() + 1);
    std::vector<PathBatchWrite_t> writes;
    const auto add = [&](std::string sPath, const void* pValue, uint32_t unSize,
                         PropertyTypeTag unTag) {
        paths.push_back(std::move(sPath));
        writes.push_back({.eWriteType = PropertyWrite_Set,
                          .pBuffer = pValue,
                          .unBufferSize = unSize,
                          .unTag = unTag,
                          .pchPath = paths.back().c_str()});
    };
    const auto nCount = static_cast<int32_t>(places.size());
    // Paths of sources that have gone are not cleared. When three sources become one, indices 1
    // and 2 keep their old values, and only this count tells a reader to ignore them.
    add("/audiosource/count", &nCount, sizeof(nCount), k_unInt32PropertyTag);
    for (size_t i = 0; i < places.size(); ++i) {
        const std::string sSource = "/audiosource/" + std::to_string(i);
        const auto& [sName, sChannel, vPosition] = places[i];
        // The size includes the terminating zero.
        add(sSource + "/name", sName.c_str(), static_cast<uint32_t>(sName.size() + 1),
            k_unStringPropertyTag);
        add(sSource + "/channel", sChannel.c_str(), static_cast<uint32_t>(sChannel.size() + 1),
            k_unStringPropertyTag);
        // These are pointers into places and not copies, so places must stay unchanged until the
        // batch is written.
        for (const auto& [pchAxis, flValue] : {std::pair{"/position/x", &vPosition.v[0]},
                                               {"/position/y", &vPosition.v[1]},
                                               {"/position/z", &vPosition.v[2]}})
            add(sSource + pchAxis, flValue, sizeof(float), k_unFloatPropertyTag);
    }
    pPaths->WritePathBatch(k_ulRootPathContainer, writes.data(),
                           static_cast<uint32_t>(writes.size()));
    // Moved only after the write, because the buffers of the batch point into places.
    m_publishedAudioSources = std::move(places);
}

SGFrameInputs_t CSceneGraphs::GatherInputs(const RenderFrameState& frame, gpu::IDevice& device) {
    // Read once, so that the animations and the rest of the walk work with the same moment.
    const double flNow = GetSecondsSinceStart();
    // findOverlay and findPathPose hold references to the device and the frame, so the inputs must
    // not be kept beyond this frame. Building them also has effects: it steps the animations and
    // clears the room-setup flag.
    SGFrameInputs_t inputs{
        .flNow = flNow,
        .eTracking = frame.eHeadTracking,
        .poses = frame.devicePoses,
        .xfStandingFromSeated =
            vr_internal::VRSystem()->GetSeatedZeroPoseToStandingAbsoluteTrackingPose(),
        .xfStandingFromRaw = frame.xfStandingFromRaw,
        .drivers = StepAnimations(flNow),
        .flGrabAcceleration = m_flGrabAcceleration,
        .bLaserActive = m_bLaserActive,
        .laserRay = m_laserRay,
        .bRoomSetupCommitted = m_bRoomSetupCommitted.exchange(false),
        .remoteTransforms = ReadRemoteTransforms(),
        .findOverlay =
            [this, &device](VROverlayHandle_t ulOverlay) { return FindOverlay(ulOverlay, device); },
        .findPathPose = [&frame](PathHandle_t ulPath) { return FindPathPose(ulPath, frame); },
        .readPoseSample = ReadPoseSample};
    // The head's slot takes frame.xfHead, the same pose from which panel distances and audio
    // positions are worked out.
    inputs.poses[k_unTrackedDeviceIndex_Hmd] = frame.xfHead;
    // Hands over the collected laser events and leaves the list empty, so each event reaches one
    // walk only.
    inputs.panelEvents = std::exchange(m_laserEvents, {});
    GatherPlayAreaInputs(frame, inputs);
    return inputs;
}

void CSceneGraphs::GatherPlayAreaInputs(const RenderFrameState& frame, SGFrameInputs_t& inputs) {
    // The walk writes into this object, and BuildFrame draws the editor's lines from it
    // afterwards.
    inputs.pPlayAreaEditor = &m_playAreaEditor;
    inputs.xfPlayAreaFromStanding = ReadPlayAreaFromStanding();
    inputs.bHeadsetActive = frame.devicePosesValid[k_unTrackedDeviceIndex_Hmd];
    // This and the floor detection are passed as functions, so their cost arises only when the
    // walk calls them.
    inputs.getControllerLowestPoints = [this, &frame] { return FindControllerLowestPoints(frame); };
    inputs.getFloorDetection = ReadFloorDetection;
}

std::vector<HmdVector3_t> CSceneGraphs::FindControllerLowestPoints(const RenderFrameState& frame) {
    std::vector<HmdVector3_t> points;
    IVRSystem* pSystem = vr_internal::VRSystem();
    // Without a system interface the loop does not run and the result is empty.
    for (TrackedDeviceIndex_t unDevice = 0; pSystem && unDevice < k_unMaxTrackedDeviceCount;
         ++unDevice) {
        if (!frame.devicePosesValid[unDevice] ||
            pSystem->GetTrackedDeviceClass(unDevice) != TrackedDeviceClass_Controller)
            continue;
        const HmdMatrix34_t& xfDevice = frame.devicePoses[unDevice];
        // The device's origin stands in when its model has no usable points, for instance while it
        // is still loading.
        HmdVector3_t vLowest = Matrix34_GetTranslation(xfDevice);
        // A model of a point or a line says too little of where the device ends.
        if (const std::vector<HmdVector3_t>& model = FindModelPoints(unDevice); model.size() > 2) {
            // Starts from a point of the model instead of the origin, which may lie lower than the
            // whole model and would then win.
            vLowest = Matrix34_TransformPoint(xfDevice, model.front());
            // The points are compared after the transform, since which of them is lowest depends
            // on how the controller is held.
            for (const HmdVector3_t& vPoint : model) {
                const HmdVector3_t vWorld = Matrix34_TransformPoint(xfDevice, vPoint);
                if (vWorld.v[1] < vLowest.v[1])
                    vLowest = vWorld;
            }
        }
        points.push_back(vLowest);
    }
    return points;
}

const std::vector<HmdVector3_t>& CSceneGraphs::FindModelPoints(TrackedDeviceIndex_t unDevice) {
    // The method returns a reference, so the empty result needs an object that outlives the call.
    static const std::vector<HmdVector3_t> s_none;
    IVRSystem* pSystem = vr_internal::VRSystem();
    IVRRenderModels* pRenderModels = vr_internal::VRRenderModels();
    if (!pSystem || !pRenderModels)
        return s_none;
    char rchModel[256] = "";
    pSystem->GetStringTrackedDeviceProperty(unDevice, Prop_RenderModelName_String, rchModel,
                                            sizeof(rchModel), nullptr);
    if (rchModel[0] == '\0')
        return s_none;
    if (const auto it = m_modelPoints.find(rchModel); it != m_modelPoints.end())
        return it->second;
    RenderModelMesh_t* pMesh = nullptr;
    const EVRRenderModelError eError = pRenderModels->LoadRenderModel_Async(rchModel, &pMesh);
    // Nothing is cached while the model loads, so a later call asks again and picks it up once it
    // is there.
    if (eError == VRRenderModelError_Loading)
        return s_none;
    // Creates the entry even when loading failed. The empty list then answers later calls, and a
    // broken model is not requested in every frame.
    std::vector<HmdVector3_t>& points = m_modelPoints[rchModel];
    if (eError == VRRenderModelError_None && pMesh) {
        // The vertices belong to the render model interface and are gone after FreeRenderModel, so
        // their positions are copied first.
        for (uint32_t i = 0; i < pMesh->unVertexCount; ++i)
            points.push_back(pMesh->pVertices[i].vPosition);
        pRenderModels->FreeRenderModel(pMesh);
    }
    return points;
}

std::optional<SGOverlay_t> CSceneGraphs::FindOverlay(VROverlayHandle_t ulOverlay,
                                                     gpu::IDevice& device) {
    SGOverlay_t found;
    OverlayTextureSlot_t slot{};
    {
        // Everything needed is copied inside this scope, the key as a string of its own. The block
        // is then free again before the texture is opened.
        const auto pState = m_sharedState.Lock();
        SystemLayerOverlay_t* pOverlay = pState ? pState->GetOverlay(ulOverlay) : nullptr;
        if (!pOverlay)
            return std::nullopt;
        const SystemLayerOverlayKey_t& key = pState->overlayKeys[*GetOverlaySlot(ulOverlay)];
        found = {.sKey = std::string(pState->GetOverlayKey(ulOverlay)),
                 .textureBounds = key.textureBounds,
                 .flTexelAspect = key.fTexelAspect};
        slot = pOverlay->GetCurrentSlot();
    }
    if (const auto vSize = GetTextureSize(slot.ulTexture, device)) {
        const VRTextureBounds_t& used = slot.slotTextureBounds;
        // Only the used part of the texture counts: 2048 texels with u from 0 to 0.5 give 1024.
        // The absolute value allows for flipped bounds, and neither side falls below 1.
        found.vTextureSize = {{std::max(1.0f, vSize->v[0] * std::abs(used.uMax - used.uMin)),
                               std::max(1.0f, vSize->v[1] * std::abs(used.vMax - used.vMin))}};
    }
    return found;
}

std::optional<HmdVector2_t> CSceneGraphs::GetTextureSize(SharedTextureHandle_t ulTexture,
                                                         gpu::IDevice& device) {
    // Asked before the texture is opened, so a handle that is already known costs no call to the
    // device.
    if (const auto it = m_textureSizes.find(ulTexture); it != m_textureSizes.end())
        return it->second;
    if (ulTexture == 0)
        return std::nullopt;
    const auto pTexture = device.OpenSharedTexture(static_cast<gpu::SharedHandle_t>(ulTexture));
    // A failure is not remembered, so the same handle is tried again at the next request.
    if (!pTexture)
        return std::nullopt;
    if (m_textureSizes.size() >= k_unMaxTextureSizes)
        m_textureSizes.clear();
    const gpu::TextureDesc_t& desc = pTexture->GetDesc();
    return m_textureSizes[ulTexture] = {
               {static_cast<float>(desc.unWidth), static_cast<float>(desc.unHeight)}};
}

void CSceneGraphs::AppendPanels(const RenderFrameState& frame,
                                std::vector<OverlayRenderEntry>& overlays) {
    // Held for the whole loop, because entries are made from the block and placements are written
    // back to it.
    const auto pState = m_sharedState.Lock();
    if (!pState)
        return;
    for (const SGPanelRenderEntry& panel : m_lists.panels) {
        const VROverlayHandle_t ulOverlay = panel.pPanel->m_ulOverlay;
        auto entry = MakeOverlayRenderEntry(*pState, ulOverlay, frame.unSceneProcessId);
        // Leaves out a panel whose overlay gives no entry, and one with a NaN or infinite pose,
        // which would spoil its distance for sorting.
        if (!entry || !Matrix34_IsFinite(panel.geometry.pose))
            continue;
        PlaceOverlay(panel, Matrix34_GetTranslation(frame.xfHead), *entry);
        // Both must match, since one overlay may appear on several panels. PlaceOverlay has to
        // come first, as it sets the pose that is raised here.
        if (ulOverlay == m_raisedPanel.ulOverlay && panel.pPanel->m_SGID == m_raisedPanel.unPanelId)
            RaisePanel(entry->panel.pose);
        overlays.push_back(*entry);
        // The placement stored for the overlay is the one from the walk, without the 1 cm by which
        // a raised panel is drawn nearer. If an overlay is on several panels, the last one in the
        // list stays.
        pState->GetOverlay(ulOverlay)->placement = panel.geometry;
    }
}
