/*
 * Reads debug blocks from the queues once a frame, has them turned into vertices and keeps these
 * in buffers that Draw renders later. Init has to run before Update, since without the queue
 * interface only the eye-tracking lines are refreshed. Each read follows the same order: acquire a
 * block, build vertices from it, release it, then upload. The buffers outlive the blocks, so a
 * frame that brings nothing new draws what was read before. The two modes are atomic because other
 * threads may set them while Update and Draw read them.
 */
#include "scenemixer/camera/debuglinegeometry.h"

#include "scenemixer/passes/eyecanvas.h"
#include "scenemixer/passes/renderframestate.h"
#include "tandril/propertyaccessor.h"
#include "tandril/settings.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/math/vector.h"
#include "vrcore/log.h"
#include "vrcore/timer.h"

using namespace vr;

namespace {

constexpr char k_pchRoomViewQueuePath[] = "/quarn/roomviewgeo";

} // namespace

EyeTrackingDebugRecord_t MakeEyeTrackingDebugRecord(const RenderFrameState& frame) {
    const EyeGazeSample_t& gaze = frame.gaze;
    // The members not named here are zeroed, and an invalid record makes BuildEyeTrackingEllipses
    // return no lines.
    EyeTrackingDebugRecord_t record{.ulValid = gaze.bValid ? 1u : 0u};
    if (!gaze.bValid)
        return record;
    for (const EVREye eEye : {Eye_Left, Eye_Right}) {
        const HmdMatrix34_t xfEye =
            frame.xfHead * Matrix34_FromMatrix44(frame.eyes[eEye].matEyeToHead);
        const HmdVector3_t vEye = Matrix34_GetTranslation(xfEye);
        // The gaze point is given in head space, so the distance is measured there, from the eye's
        // position in the same space.
        const HmdVector3_t vEyeInHead =
            Matrix34_GetTranslation(Matrix34_FromMatrix44(frame.eyes[eEye].matEyeToHead));
        const float flDistance =
            gaze.bHasGazePoint ? Vector_Length(gaze.vGazePoint - vEyeInHead) : 1.0f;
        // The direction is in the eye's own space; xfEye turns it into standing space, where the
        // eye's position is then added.
        record.eyeCentres[eEye] =
            vEye + Matrix34_TransformDirection(xfEye, gaze.vDirections[eEye]) * flDistance;
        record.eyeVariances[eEye] = gaze.vUncertainties[eEye];
    }
    record.vGazePoint = Matrix34_TransformPoint(frame.xfHead, gaze.vGazePoint);
    return record;
}

void CDebugLineGeometry::Init() {
    // Stored before the setting is looked at, because the angular lines need the interface even
    // when the room view is off.
    m_pQueues = vr_internal::VRBlockQueue();
    if (!m_pQueues || !vr_internal::VRSettings()->GetBool("lumetra", "renderRoomViewGeo"))
        return;
    // The room's lines come from another process, which may not run: the setting alone does not
    // say whether anything will be drawn, so the log does.
    if (const EBlockQueueError eError =
            m_pQueues->ConnectQueue(&m_ulRoomViewQueue, k_pchRoomViewQueuePath)) {
        // UpdateRoomViewGeometry takes 0 as "no queue", so whatever the failed call left is
        // cleared. This connection is tried once only, unlike those of the devices.
        m_ulRoomViewQueue = 0;
        LogInfo("Failed to connect to block queue %s (%d)\n", k_pchRoomViewQueuePath, eError);
    } else {
        LogInfo("Connected to %s\n", k_pchRoomViewQueuePath);
    }
}

void CDebugLineGeometry::SetAngularDebugMode(int32_t nMode) {
    if (nMode >= 0 && nMode <= k_nMaxMode)
        m_nAngularDebugMode = nMode;
}

void CDebugLineGeometry::SetEyeTrackingDebugMode(int32_t nMode) {
    if (nMode >= 0 && nMode <= k_nMaxMode)
        m_nEyeTrackingDebugMode = nMode;
}

void CDebugLineGeometry::Update(const HmdVector3_t& vViewer, const EyeTrackingDebugRecord_t& eyes) {
    // Comes before the null check because these lines need no queue.
    UpdateEyeTrackingDebugGeometry(eyes);
    if (!m_pQueues)
        return;
    UpdateAngularDebugGeometry();
    UpdateRoomViewGeometry(vViewer);
}

void CDebugLineGeometry::UpdateEyeTrackingDebugGeometry(const EyeTrackingDebugRecord_t& eyes) {
    // Read once, so that both eyes are built in the same mode even if another thread changes it
    // meanwhile.
    const int32_t nMode = m_nEyeTrackingDebugMode;
    if (nMode == 0)
        return;
    for (uint32_t unEye = 0; unEye < m_eyeTrackingLines.size(); ++unEye)
        Keep(m_eyeTrackingLines[unEye], BuildEyeTrackingEllipses(eyes, nMode, unEye));
}

// When the returned span's data is not null, the caller holds the block and must release it after
// its last use of the span. Null data means that nothing is held.
std::span<const uint8_t> CDebugLineGeometry::AcquireBlock(PropertyContainerHandle_t ulQueue,
                                                          EBlockQueueReadType eRead,
                                                          PropertyContainerHandle_t& ulBlock) {
    const void* pData = nullptr;
    if (m_pQueues->AcquireReadBlock(ulQueue, &ulBlock, &pData, eRead) != BlockQueueError_None)
        return {};
    if (!pData) {
        // The acquire succeeded, so the block must be given back here: the caller sees null and
        // will not do it.
        m_pQueues->ReleaseReadBlock(ulQueue, ulBlock);
        return {};
    }
    const CPathAccessor paths(vr_internal::VRPaths());
    const uint64_t ulSize = paths.Get<uint64_t>(ulQueue, k_pchBlockQueueDataSizePath);
    return {static_cast<const uint8_t*>(pData), static_cast<size_t>(ulSize)};
}

/// A device's queue is connected once it is there, and kept.
void CDebugLineGeometry::UpdateAngularDebugGeometry() {
    if (m_nAngularDebugMode == 0)
        return;
    IVRSystem* pSystem = vr_internal::VRSystem();
    // Index 0 is the headset in OpenVR, so the search starts after it.
    for (uint32_t unDevice = 1; unDevice < k_unMaxTrackedDeviceCount; ++unDevice) {
        if (!pSystem || !pSystem->IsTrackedDeviceConnected(unDevice))
            continue;
        // A reference, so that connecting fills the array's slot. A slot left at 0 is tried again
        // in the next update.
        PropertyContainerHandle_t& ulQueue = m_angularDebugQueues[unDevice];
        if (!ulQueue) {
            const std::string sPath = "/lumetra/angulardebug_" + std::to_string(unDevice);
            if (m_pQueues->ConnectQueue(&ulQueue, sPath.c_str()) != BlockQueueError_None) {
                ulQueue = 0;
                continue;
            }
            LogInfo("CGraphicsDevice: Connected to angular debug block queue for device %u\n",
                    unDevice);
        }
        PropertyContainerHandle_t ulBlock = 0;
        const std::span<const uint8_t> block =
            AcquireBlock(ulQueue, BlockQueueRead_Newest, ulBlock);
        // Tests the pointer and not the length: a block of size 0 is still held and must reach the
        // release below.
        if (block.data() == nullptr)
            continue;
        const std::vector<DebugLineVertex_t> vertices = BuildAngularDebugLines(block);
        // The builder has copied what it needs, so the vertices do not depend on the block any
        // more.
        m_pQueues->ReleaseReadBlock(ulQueue, ulBlock);
        const auto lines = m_angularDebugLines.find(unDevice);
        // A device gets an entry only once it has lines. After that an empty list is passed on
        // too: a block of 2 lines uploads 68 vertices, and a later one of 0 lines uploads none in
        // their place.
        if (lines == m_angularDebugLines.end() && vertices.empty())
            continue;
        Keep(m_angularDebugLines[unDevice], vertices);
    }
}

/// A block with nothing new, or with nothing of a kind, leaves what was there.
void CDebugLineGeometry::UpdateRoomViewGeometry(const HmdVector3_t& vViewer) {
    if (!m_ulRoomViewQueue)
        return;
    PropertyContainerHandle_t ulBlock = 0;
    const std::span<const uint8_t> block =
        AcquireBlock(m_ulRoomViewQueue, BlockQueueRead_NewestUnread, ulBlock);
    if (block.data() == nullptr)
        return;
    // The exclusion uses the viewer's position at this read; kept geometry is not cut again as the
    // viewer moves.
    const RoomViewGeometry_t geometry = BuildRoomViewGeometry(block, vViewer);
    m_pQueues->ReleaseReadBlock(m_ulRoomViewQueue, ulBlock);
    // A rejected block comes back with both lists empty and so changes neither buffer.
    if (!geometry.points.empty())
        Keep(m_roomViewPoints, geometry.points);
    if (!geometry.lines.empty())
        Keep(m_roomViewLines, geometry.lines);
}

void CDebugLineGeometry::Keep(Lines_t& lines, std::span<const DebugLineVertex_t> vertices) {
    lines.buffer.Upload(&m_renderer, vertices);
    lines.flSeconds = GetSecondsSinceStart();
}

void CDebugLineGeometry::Draw(CEyeCanvas& canvas) {
    const auto draw = [&](const Lines_t& lines, EPrimitiveTopology eTopology, const char* pchName) {
        if (lines.buffer.GetVertexCount() == 0)
            return;
        DrawDesc desc = canvas.resources.states.Describe(EBlend::Premultiplied);
        desc.ePrimitiveTopology = eTopology;
        desc.eVertexShader = VS_TrackedCameraLines;
        desc.ePixelShader = PS_TrackedCameraLines;
        desc.pVertexBuffer = lines.buffer.GetVertexBuffer();
        desc.unVertexStride = sizeof(DebugLineVertex_t);
        desc.unCount = lines.buffer.GetVertexCount();
        // The vertices are already in standing space, hence the identity transform.
        canvas.Draw(desc, k_identityMatrix34, {1, 1, 1, 1}, pchName);
    };
    // The mode is tested here as well as in the update, since the buffers keep their last lines
    // after it is set to 0.
    if (m_nAngularDebugMode != 0) {
        for (const auto& [unDevice, lines] : m_angularDebugLines)
            draw(lines, PrimitiveTopology_LineList, "Angular Debug Lines");
    }
    if (m_nEyeTrackingDebugMode != 0) {
        for (const Lines_t& lines : m_eyeTrackingLines)
            draw(lines, PrimitiveTopology_LineList, "Eye Tracking Debug Lines");
    }
    // The room has no mode: if Init connected no queue, these buffers were never filled and are
    // skipped.
    draw(m_roomViewPoints, PrimitiveTopology_PointList, "Room View Points");
    draw(m_roomViewLines, PrimitiveTopology_LineList, "Room View Lines");
}
