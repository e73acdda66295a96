#pragma once

#include "scenemixer/camera/debuglineblocks.h"
#include "scenemixer/passes/debuglines.h"
#include "tandril/blockqueue.h"
#include "tandril/handles.h"
#include "tandril/tracking.h"

#include <atomic>
#include <map>

struct RenderFrameState;

/// Where the eyes look in the frame: each eye's gaze ray out to the gaze point's distance, or a
/// metre, and the gaze point, in standing space.
EyeTrackingDebugRecord_t MakeEyeTrackingDebugRecord(const RenderFrameState& frame);

/// The lines that tracked devices publish about their angles, and the points and lines that
/// another process publishes about the room, read from their block queues in each frame and kept
/// in vertex buffers. For the render thread, but for the mode, which any thread may set.
class CDebugLineGeometry final : public IDebugLineRenderer {
public:
    static constexpr int32_t k_nMaxMode = 2;

    explicit CDebugLineGeometry(IVRRenderer& renderer) : m_renderer(renderer) {}

    /// Connects the room's queue when the setting lumetra/renderRoomViewGeo asks for it.
    void Init();

    /// 0 is off; values out of 0 to 2 are ignored.
    void SetAngularDebugMode(int32_t nMode);
    void SetEyeTrackingDebugMode(int32_t nMode);

    /// Once a frame; the viewer is in standing space.
    void Update(const vr::HmdVector3_t& vViewer, const EyeTrackingDebugRecord_t& eyes);
    void Draw(CEyeCanvas& canvas) override;

private:
    struct Lines_t {
        CDynamicVertexBuffer buffer;
        double flSeconds = 0; ///< When they were read.
    };

    void UpdateAngularDebugGeometry();
    void UpdateRoomViewGeometry(const vr::HmdVector3_t& vViewer);
    void UpdateEyeTrackingDebugGeometry(const EyeTrackingDebugRecord_t& eyes);
    /// A view of the block's data, of the queue's block size.
    std::span<const uint8_t> AcquireBlock(vr::PropertyContainerHandle_t ulQueue,
                                          vr::EBlockQueueReadType eRead,
                                          vr::PropertyContainerHandle_t& ulBlock);
    void Keep(Lines_t& lines, std::span<const DebugLineVertex_t> vertices);

    IVRRenderer& m_renderer;
    vr::IVRBlockQueue* m_pQueues = nullptr;
    std::atomic<int32_t> m_nAngularDebugMode = 0;
    std::atomic<int32_t> m_nEyeTrackingDebugMode = 0;
    std::array<Lines_t, 2> m_eyeTrackingLines{
        {{CDynamicVertexBuffer(256)}, {CDynamicVertexBuffer(256)}}};
    std::array<vr::PropertyContainerHandle_t, vr::k_unMaxTrackedDeviceCount> m_angularDebugQueues{};
    std::map<uint32_t, Lines_t> m_angularDebugLines;
    vr::PropertyContainerHandle_t m_ulRoomViewQueue = 0;
    Lines_t m_roomViewPoints;
    Lines_t m_roomViewLines;
};
