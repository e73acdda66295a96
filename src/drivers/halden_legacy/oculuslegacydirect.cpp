/*
 * Backs the compositor's shared textures with swap texture sets of the Oculus runtime and sends
 * finished frames to it. Creating a set records each image's shared handle against its set and its
 * process, and later calls find the set by such a handle. In a frame, SubmitLayer fills the next
 * layer slot, and Present submits the slots whose sets still exist and then empties them. The
 * tables, the layers and each set's current index are shared between threads under m_mutex, while
 * the sync texture and its keyed mutex belong to the presenting thread.
 */
#include "drivers/halden_legacy/oculuslegacydirect.h"

#include "drivers/halden_legacy/legacyruntime.h"
#include "drivers/haldenshared/eyeviewport.h"
#include "drivers/haldenshared/ovrruntimewindowthread.h"

#include "vrcommon/driverlog/driverlogrelay.h"
#include "vrcommon/math/quaternion.h"
#include "vrcore/tracing.h"

#include <algorithm>
#include <chrono>

namespace {

// The longest a frame waits for the compositor's sync texture before it is submitted without it.
constexpr auto k_acquireTimeout = std::chrono::milliseconds(10);
constexpr uint32_t k_unWindowThreadJoinMs = 1000;

// Takes the rotation from the matrix and the translation from its fourth column. The runtime's
// quaternion has w last, and its values are floats.
OvrPosef_t PoseFromMatrix(const vr::HmdMatrix34_t& matrix) {
    const vr::HmdQuaternion_t q = Quaternion_FromMatrix34(matrix);
    return {{static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z),
             static_cast<float>(q.w)},
            {matrix.m[0][3], matrix.m[1][3], matrix.m[2][3]}};
}

} // namespace

// Defined here because the header only declares COVRRuntimeWindowThread, and the unique_ptr to it
// needs the complete type to delete it.
COculusLegacyDirect::COculusLegacyDirect() = default;

COculusLegacyDirect::~COculusLegacyDirect() {
    Shutdown();
}

bool COculusLegacyDirect::Init(OvrSession_t session,
                               const OvrFovPort_t (&defaultEyeFov)[OvrEye_Count]) {
    m_session = session;
    m_pWindowThread = std::make_unique<COVRRuntimeWindowThread>();
    // Direct mode works without the window thread, so a failed start just leaves the pointer null,
    // which the later uses test for.
    if (!m_pWindowThread->Start())
        m_pWindowThread.reset();
    // The type and fields of view don't change between frames, so they are written once;
    // SubmitLayer fills in the rest.
    for (OvrLegacyLayerEyeFov_t& layer : m_layers) {
        layer.header.nType = OvrLayerType_EyeFov;
        std::ranges::copy(defaultEyeFov, layer.fov);
    }
    gpu::EResult eResult = gpu::EResult::Ok;
    m_pDevice = gpu::CreateDevice({}, &eResult);
    if (!m_pDevice) {
        DriverLogf("InitDirectMode: Failed to create D3D11 device! (err=%u)\n",
                   static_cast<uint32_t>(eResult));
        return false;
    }
    return true;
}

vr::SwapTextureSet_t
COculusLegacyDirect::CreateSwapTextureSet(uint32_t unPid, const vr::SwapTextureSetDesc_t& desc) {
    // The failure paths return this set with its handles still zero.
    vr::SwapTextureSet_t set{};
    const LegacyOvrApi_t* pApi = LegacyOvrApi();
    if (!pApi || !m_pDevice)
        return set;
    bool bNewProcess;
    {
        const std::lock_guard lock(m_mutex);
        // True only if the process had no entry yet. It limits the failure message below to a
        // process's first request, so a client that keeps retrying doesn't fill the log.
        bNewProcess = m_processes.try_emplace(unPid).second;
    }
    // The runtime's images have one sample, and are no arrays.
    const SwapTextureSetShape_t shape = GetSwapTextureSetShape(desc);
    if (shape.unSamples != 1 || !shape.IsSingleImage())
        return set;

    const gpu::TextureDesc_t textureDesc{
        .unWidth = desc.unWidth,
        .unHeight = desc.unHeight,
        .unMipLevels = 1,
        .unArraySize = 1,
        .eFormat = static_cast<gpu::EFormat>(desc.unFormat),
        .unSampleCount = 1,
        .unBindFlags = gpu::Bind_RenderTarget | gpu::Bind_ShaderResource,
        .unMiscFlags = gpu::Misc_Shared,
    };
    OvrSwapTextureSet_t* pSet = nullptr;
    // Called without the lock, so frame calls on another thread don't wait while the runtime
    // allocates.
    const OvrResult_t nResult = pApi->ovr_CreateSwapTextureSetD3D11(
        m_session, m_pDevice.Get(), &textureDesc,
        IsTypelessDxgiFormat(desc.unFormat) ? uint32_t{OvrLegacySwapTextureSet_Typeless} : 0u,
        &pSet);
    if (OvrFailed(nResult) || !pSet) {
        if (bNewProcess)
            DriverLogf("Unable to create texture set for pid %u: %s\n", unPid,
                       GetLegacyOvrErrorText().c_str());
        return set;
    }

    const std::lock_guard lock(m_mutex);
    // Looked up again, since DestroyAllSwapTextureSets may have removed the entry while the lock
    // was free; the subscript then makes a new one.
    Process_t& process = m_processes[unPid];
    // Bounded by both counts: extra runtime images are not handed out, and handles beyond the
    // runtime's count stay zero.
    const int32_t nImages =
        std::min<int32_t>(pSet->nTextureCount, vr::SharedTextureSet_t::k_unTextureCount);
    for (int32_t nImage = 0; nImage < nImages; ++nImage) {
        const vr::SharedTextureHandle_t ulImage = pSet->ppTextures[nImage]->GetSharedHandle();
        set.rulTextures[nImage] = ulImage;
        // Every image handed out leads to the same set, so any one of its handles can later stand
        // for the whole set.
        process.sets[ulImage] = pSet;
        m_owners[ulImage] = unPid;
    }
    process.order.push_back(pSet);
    return set;
}

// The caller holds the mutex. Drops all handles of the set from both tables: for a set with
// handles 10, 11 and 12, destroying it through 11 removes all three. The process keeps its entry
// even when no set is left.
void COculusLegacyDirect::ForgetSet(uint32_t unPid, OvrSwapTextureSet_t* pSet) {
    Process_t& process = m_processes[unPid];
    std::erase_if(process.sets, [&](const auto& entry) {
        if (entry.second != pSet)
            return false;
        m_owners.erase(entry.first);
        return true;
    });
    std::erase(process.order, pSet);
}

void COculusLegacyDirect::DestroySwapTextureSet(vr::SharedTextureHandle_t ulTexture) {
    OvrSwapTextureSet_t* pSet = nullptr;
    {
        const std::lock_guard lock(m_mutex);
        const auto owner = m_owners.find(ulTexture);
        if (owner == m_owners.end())
            return;
        const uint32_t unPid = owner->second;
        // The entry exists whenever m_owners has the handle, because both tables are filled and
        // cleared together under the lock.
        pSet = m_processes[unPid].sets[ulTexture];
        ForgetSet(unPid, pSet);
        // Destroyed under the lock, so that no frame submits it meanwhile.
        if (const LegacyOvrApi_t* pApi = LegacyOvrApi())
            pApi->ovr_DestroySwapTextureSet(m_session, pSet);
    }
}

void COculusLegacyDirect::DestroyAllSwapTextureSets(uint32_t unPid) {
    const std::lock_guard lock(m_mutex);
    const auto process = m_processes.find(unPid);
    if (process == m_processes.end())
        return;
    const LegacyOvrApi_t* pApi = LegacyOvrApi();
    // Walks the list of sets and not the handle map, which names a set once per image and would
    // destroy it several times.
    for (OvrSwapTextureSet_t* pSet : process->second.order) {
        if (pApi)
            pApi->ovr_DestroySwapTextureSet(m_session, pSet);
    }
    // With the entry gone, the next request from this process id counts as its first again.
    m_processes.erase(process);
    std::erase_if(m_owners, [unPid](const auto& entry) { return entry.second == unPid; });
}

OvrSwapTextureSet_t*
COculusLegacyDirect::FindSetAndMakeCurrent(vr::SharedTextureHandle_t ulTexture) {
    const auto owner = m_owners.find(ulTexture);
    if (owner == m_owners.end())
        return nullptr;
    OvrSwapTextureSet_t* pSet = m_processes[owner->second].sets[ulTexture];
    // The index has to follow the image the compositor names, since the runtime reads
    // nCurrentIndex at submission to know which image to show.
    for (int32_t nImage = 0; nImage < pSet->nTextureCount; ++nImage) {
        if (pSet->ppTextures[nImage]->GetSharedHandle() == ulTexture)
            pSet->nCurrentIndex = nImage;
    }
    return pSet;
}

// Looking up the handle also makes its image current, and the answer is the one after it, wrapping
// round. In a set of three with image 2 current, (2 + 1) % 3 gives 0. An unknown handle gives 0 as
// well.
void COculusLegacyDirect::GetNextSwapTextureSetIndex(
    const vr::SharedTextureHandle_t (&rulTextures)[2], uint32_t (&runIndices)[2]) {
    const std::lock_guard lock(m_mutex);
    for (size_t unEye = 0; unEye < 2; ++unEye) {
        runIndices[unEye] = 0;
        if (const OvrSwapTextureSet_t* pSet = FindSetAndMakeCurrent(rulTextures[unEye]))
            runIndices[unEye] =
                static_cast<uint32_t>((pSet->nCurrentIndex + 1) % pSet->nTextureCount);
    }
}

void COculusLegacyDirect::SubmitLayer(const vr::DriverDirectEye_t (&eyes)[2]) {
    const std::lock_guard lock(m_mutex);
    // Layers beyond k_unMaxLayers are dropped without an error until Present empties the slots.
    if (m_unLayerCount >= k_unMaxLayers)
        return;
    OvrLegacyLayerEyeFov_t& layer = m_layers[m_unLayerCount];
    for (int32_t nEye = 0; nEye < OvrEye_Count; ++nEye) {
        // If either eye's texture is unknown the count is not raised, so the half-filled slot is
        // not submitted and the next call writes over it.
        layer.colorTexture[nEye] = FindSetAndMakeCurrent(eyes[nEye].ulColorTexture);
        if (!layer.colorTexture[nEye])
            return;
    }
    // The left eye's head pose is used for both eyes.
    const OvrPosef_t renderPose = PoseFromMatrix(eyes[0].xfHeadPose);
    for (int32_t nEye = 0; nEye < OvrEye_Count; ++nEye) {
        const OvrSwapTextureSet_t& set = *layer.colorTexture[nEye];
        // The bounds are fractions of the image, so its real size is needed to turn them into a
        // pixel rectangle.
        const gpu::TextureDesc_t& image = set.ppTextures[set.nCurrentIndex]->GetDesc();
        const OvrEyeViewport_t viewport =
            BoundsToViewport(eyes[nEye].bounds, static_cast<int32_t>(image.unWidth),
                             static_cast<int32_t>(image.unHeight));
        layer.viewport[nEye] = viewport.rect;
        layer.header.unFlags =
            viewport.bOriginAtBottomLeft ? uint32_t{OvrLayerFlag_TextureOriginAtBottomLeft} : 0u;
        layer.renderPose[nEye] = renderPose;
    }
    m_layerPointers[m_unLayerCount] = &layer.header;
    ++m_unLayerCount;
}

// Only compares the pointer and doesn't follow it, so it can be asked about a set that has already
// been destroyed.
bool COculusLegacyDirect::IsLiveSet(const OvrSwapTextureSet_t* pSet) const {
    return std::ranges::any_of(m_processes, [pSet](const auto& entry) {
        return std::ranges::find(entry.second.order, pSet) != entry.second.order.end();
    });
}

// A set may be destroyed between SubmitLayer and Present, so layers are checked again and moved up
// over the gaps. If layer 0 is dead and layer 1 lives, layer 1 is copied to slot 0, the first
// pointer is aimed there, and 1 is returned.
uint32_t COculusLegacyDirect::KeepLayersOfLiveSets() {
    uint32_t unKept = 0;
    for (uint32_t unLayer = 0; unLayer < m_unLayerCount; ++unLayer) {
        const OvrLegacyLayerEyeFov_t& layer = m_layers[unLayer];
        if (!IsLiveSet(layer.colorTexture[0]) || !IsLiveSet(layer.colorTexture[1]))
            continue;
        if (unKept != unLayer)
            m_layers[unKept] = layer;
        m_layerPointers[unKept] = &m_layers[unKept].header;
        ++unKept;
    }
    return unKept;
}

bool COculusLegacyDirect::Present(vr::SharedTextureHandle_t ulSyncTexture) {
    bool bSubmitted = false;
    if (m_unLayerCount > 0)
        bSubmitted = SubmitFrame(ulSyncTexture);
    const std::lock_guard lock(m_mutex);
    // Cleared after a failed submission too, so a frame's layers are not carried into the next
    // one.
    m_unLayerCount = 0;
    return bSubmitted;
}

bool COculusLegacyDirect::SubmitFrame(vr::SharedTextureHandle_t ulSyncTexture) {
    const LegacyOvrApi_t* pApi = LegacyOvrApi();
    if (!pApi)
        return false;
    // If the texture can't be opened or has no keyed mutex, the frame is submitted without
    // synchronisation.
    gpu::ITexture* pSyncTexture = m_syncTexture.Open(*m_pDevice, ulSyncTexture);
    gpu::IKeyedMutex* pKeyedMutex = pSyncTexture ? pSyncTexture->GetKeyedMutex() : nullptr;
    bool bHeld = false;
    if (pKeyedMutex) {
        EtwWriteString("[OculusDirect] Begin AcquireSync");
        const gpu::EResult eAcquired = pKeyedMutex->AcquireSync(0, k_acquireTimeout);
        // Abandoned counts as held, so it is released below like a normal acquire. After a timeout
        // bHeld stays false, and the frame goes out with no release.
        bHeld = eAcquired == gpu::EResult::Ok || eAcquired == gpu::EResult::Abandoned;
        EtwWriteString("[OculusDirect] End AcquireSync");
    }

    OvrResult_t nResult;
    {
        // Taken only after the wait above, so texture calls on other threads aren't blocked by it.
        // The check for live sets and the submission share one lock, so no set can be destroyed
        // between them.
        const std::lock_guard lock(m_mutex);
        const uint32_t unLayers = KeepLayersOfLiveSets();
        EtwWriteString("[OculusDirect] ovr_SubmitFrame - Begin");
        nResult = pApi->ovr_SubmitFrame(m_session, 0, nullptr, m_layerPointers.data(), unLayers);
        EtwWriteString("[OculusDirect] ovr_SubmitFrame - End");
    }

    // Comes before the result is tested, so that a failed submission doesn't leave the compositor
    // locked out of its texture.
    if (bHeld) {
        EtwWriteString("[OculusDirect] Begin ReleaseSync");
        pKeyedMutex->ReleaseSync(0);
        EtwWriteString("[OculusDirect] End ReleaseSync");
    }
    if (OvrFailed(nResult)) {
        DriverLogf("ovr_SubmitFrame failed: %s\n", GetLegacyOvrErrorText().c_str());
        return false;
    }
    // Once a frame has gone through, the window thread is no longer needed. It is asked to stop
    // but not waited for here; later frames ask again until it is inactive and can be dropped.
    if (m_pWindowThread) {
        m_pWindowThread->RequestStop();
        if (!m_pWindowThread->IsActive())
            m_pWindowThread.reset();
    }
    return true;
}

void COculusLegacyDirect::Shutdown() {
    // Released before the device it was opened on.
    m_syncTexture.Release();
    m_pDevice = nullptr;
    if (m_pWindowThread) {
        m_pWindowThread->RequestStop();
        // Waits up to a second, unlike the check in SubmitFrame, because the object is deleted
        // right after.
        m_pWindowThread->Join(k_unWindowThreadJoinMs);
        m_pWindowThread.reset();
    }
}
