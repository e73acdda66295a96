// Depth-augmented passthrough: the headset's driver sends a mesh for each eye that follows the
// room's surfaces, onto which the camera's picture is projected in place of the dome.

#include "scenemixer/camera/cameraroomview.h"

#include "scenemixer/camera/roomviewgeometry.h"
#include "tandril/blockqueue.h"
#include "tandril/propertyaccessor.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/log.h"

using namespace vr;

// Turns the driver's depth meshes on and off and keeps the newest one in a pair of vertex and
// index buffers for each eye. The first switch-on connects to the mesh queue, which also reads the
// grid's size and builds the buffers; from then on UpdateDepthMesh copies new positions into them.
// It takes blocks only while the active flag set here holds and the index count is nonzero. A
// failed connection leaves the queue handle 0, so the next change from off to on tries again.
void CCameraRoomView::SetDepthPassthroughProcessing(bool bRequested, bool bRoomViewActive) {
    m_bDepthPassthroughRequested = bRequested;
    const bool bOn = bRequested && bRoomViewActive;
    if (bOn && !m_bDepthPassthroughActive) {
        if (!m_ulDepthMeshQueue)
            ConnectDepthMeshQueue();
        WriteDepthProcessingMode(1);
        m_bDepthPassthroughActive = true;
    } else if (!bOn && m_bDepthPassthroughActive) {
        m_bDepthPassthroughActive = false;
        WriteDepthProcessingMode(0);
    }
}

// The mode is a property of the queue itself, so without a connection the call does nothing.
void CCameraRoomView::WriteDepthProcessingMode(int32_t nMode) {
    if (m_ulDepthMeshQueue)
        CPathAccessor(vr_internal::VRPaths())
            .Set<int32_t>(m_ulDepthMeshQueue, k_pchDepthMeshProcessingModePath, nMode);
}

void CCameraRoomView::ConnectDepthMeshQueue() {
    if (const EBlockQueueError eError =
            m_pQueues ? m_pQueues->ConnectQueue(&m_ulDepthMeshQueue, k_pchDepthMeshQueuePath)
                      : BlockQueueError_InternalFailure) {
        LogInfo("Failed to connect to the raw mesh block queue from depth augmented passthrough "
                "(%d)\n",
                eError);
        m_ulDepthMeshQueue = 0;
        return;
    }
    const CPathAccessor paths(vr_internal::VRPaths());
    // Clamped before use as unsigned: a width of -1 would otherwise become 4294967295.
    m_unMeshWidth = static_cast<uint32_t>(
        std::max(paths.Get<int32_t>(m_ulDepthMeshQueue, k_pchDepthMeshWidthPath), 0));
    m_unMeshHeight = static_cast<uint32_t>(
        std::max(paths.Get<int32_t>(m_ulDepthMeshQueue, k_pchDepthMeshHeightPath), 0));
    // The result can be ignored, since a failure leaves m_unMeshIndexCount at 0 and
    // UpdateDepthMesh then takes no blocks.
    CreateDepthMeshGeometry();
}

bool CCameraRoomView::CreateDepthMeshGeometry() {
    if (!m_ulDepthMeshQueue) {
        LogInfo("The mesh connexion for depth augmented passthrough failed. We can not create the "
                "geometry ...\n");
        return false;
    }
    m_depthMeshes = {};
    m_unMeshIndexCount = 0;
    const std::vector<uint32_t> indices = MakeDepthMeshIndices(m_unMeshWidth, m_unMeshHeight);
    if (indices.empty())
        return false;
    // One vertex for each grid point. Uploads overwrite only the positions, so the other vertex
    // fields keep the values given here.
    m_meshVertices.assign(size_t{m_unMeshWidth} * m_unMeshHeight, {});
    const auto unIndexBytes = static_cast<uint32_t>(std::span(indices).size_bytes());
    const auto unVertexBytes = static_cast<uint32_t>(std::span(m_meshVertices).size_bytes());
    for (DepthMesh_t& mesh : m_depthMeshes) {
        mesh.indices = {m_renderer, m_renderer.CreateIndexBuffer(unIndexBytes)};
        if (!mesh.indices)
            return false;
        m_renderer.UpdateIndexBuffer(mesh.indices, indices.data());
        mesh.vertices = {m_renderer, m_renderer.CreateVertexBuffer(unVertexBytes)};
        if (!mesh.vertices)
            return false;
        m_renderer.UpdateVertexBuffer(mesh.vertices, m_meshVertices.data());
    }
    // Set last, so that a buffer that could not be made leaves the count at 0.
    m_unMeshIndexCount = static_cast<uint32_t>(indices.size());
    return true;
}

/// True when a new mesh was taken.
bool CCameraRoomView::UpdateDepthMesh() {
    if (!m_ulDepthMeshQueue || !m_bDepthPassthroughActive || m_unMeshIndexCount == 0)
        return false;
    const CPathAccessor paths(vr_internal::VRPaths());
    if (paths.TryGet<bool>(m_ulDepthMeshQueue, k_pchDepthMeshUpToDatePath) != true)
        return false;
    PropertyContainerHandle_t ulBlock = 0;
    const void* pData = nullptr;
    if (m_pQueues->AcquireReadBlock(m_ulDepthMeshQueue, &ulBlock, &pData, BlockQueueRead_Newest) !=
        BlockQueueError_None)
        return false;
    const uint64_t ulMeshId = paths.Get<uint64_t>(ulBlock, k_pchDepthMeshIdPath);
    // Once acquired, the block has to be released on every way out, also when it holds nothing
    // new.
    if (!pData || ulMeshId == m_ulLastMeshId) {
        m_pQueues->ReleaseReadBlock(m_ulDepthMeshQueue, ulBlock);
        return false;
    }
    // Remembered before the size check, so a mesh that does not fit is logged once rather than at
    // each call while it stays the newest.
    m_ulLastMeshId = ulMeshId;
    const int32_t nLeft = paths.Get<int32_t>(ulBlock, k_pchDepthMeshLeftCountPath);
    const int32_t nRight = paths.Get<int32_t>(ulBlock, k_pchDepthMeshRightCountPath);
    // The counts are the driver's: a mesh that they would place past the block is dropped.
    const uint64_t ulBlockBytes =
        paths.Get<uint64_t>(m_ulDepthMeshQueue, k_pchBlockQueueDataSizePath);
    const bool bFits = IsDepthMeshInBlock(ulBlockBytes, nLeft, nRight,
                                          static_cast<uint32_t>(m_meshVertices.size()));
    if (bFits) {
        const auto* pFloats = static_cast<const float*>(pData);
        UploadDepthMesh(m_depthMeshes[0], pFloats);
        m_nRightMeshFloats = nRight;
        // The counts are in floats and the right mesh follows the left: with nLeft at 300 it
        // starts at float 300, byte 1200. A right count of 0 leaves the right eye's buffer as it
        // was.
        if (nRight != 0)
            UploadDepthMesh(m_depthMeshes[1], pFloats + nLeft);
    } else {
        LogInfo("Dropped a depth mesh whose counts (%d, %d) do not fit its block\n", nLeft, nRight);
    }
    // Released only after the uploads, because pFloats points into the block.
    m_pQueues->ReleaseReadBlock(m_ulDepthMeshQueue, ulBlock);
    // Stays true after a later mesh is dropped, as the buffers still hold the last one that
    // fitted.
    m_bMeshAvailable = m_bMeshAvailable || bFits;
    return bFits;
}

// Reads three packed floats for each grid point, so vertex 2 takes floats 6 to 8 and a 10 x 10
// grid needs 300. The caller must have checked that many are there. m_meshVertices is scratch
// space that both eyes share.
void CCameraRoomView::UploadDepthMesh(DepthMesh_t& mesh, const float* pPositions) {
    for (size_t i = 0; i < m_meshVertices.size(); ++i)
        std::copy_n(pPositions + 3 * i, 3, m_meshVertices[i].vPosition.v);
    m_renderer.UpdateVertexBuffer(mesh.vertices, m_meshVertices.data());
}
