/*
 * Takes textures submitted through DirectX, Vulkan or OpenGL, copies them into sets of shared
 * textures and fills a record for whoever is to open them. PrepareSharedTexture sorts out what
 * needs no copy, Prepare wraps the rest by its API, and Share finds or makes a set, copies into
 * one of its textures and has the record filled. Sets are cached by key between submissions.
 * Submissions that need a copy run under one mutex and do nothing until Init has supplied the
 * system. Vulkan and OpenGL also need a sharing device, which is made on first use.
 */
#include "appcore/compositor/textures/scenemixersharedtextures.h"

#include "appcore/compositor/textures/opengl/submittedgltexture.h"
#include "appcore/compositor/textures/sharedtexturemembers.h"
#include "appcore/compositor/textures/submittedgputexture.h"
#include "appcore/compositor/textures/vulkan/submittedvulkanimage.h"
#include "os/process.h"
#include "tandril/internal/appcoreinternal.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/assert.h"

#include <algorithm>
#include <cinttypes>

namespace {

/// OpenGL's rows run upward. OpenXR counts its rectangles from the bottom too; others from the top.
void FlipBoundsForOpenGL(vr::VRTextureBounds_t& bounds) {
    vr::IAppCoreInternal* pCore = vr_internal::AppCoreInternal();
    // Both ways agree on the same region. The upper three quarters are 0 to 0.75 counted from the
    // top, which becomes 1 to 0.25; counted from the bottom they are 0.25 to 1, and the swap also
    // gives 1 to 0.25. Without a core the count is taken to be from the top.
    switch (pCore ? pCore->GetApplicationType() : vr::VRApplication_Scene) {
    case vr::VRApplication_OpenXRInstance:
    case vr::VRApplication_OpenXRScene:
    case vr::VRApplication_OpenXROverlay:
        std::swap(bounds.vMin, bounds.vMax);
        break;
    default:
        bounds.vMin = 1.0f - bounds.vMin;
        bounds.vMax = 1.0f - bounds.vMax;
    }
}

TextureSize_t GetSizeNeeded(const CSubmittedTexture& texture) {
    const TextureRect_t rect = texture.GetRect();
    return {rect.GetWidth(), rect.GetHeight()};
}

/// An eye that crops keeps a larger texture, so that a changing resolution makes none anew. Where
/// the bounds are to hold for depth too, or to be flipped, the size must be exact.
bool Fits(const CSubmittedTexture& texture, const SharedTextureData_t& element) {
    const SharedTextureParams& params = texture.GetParams();
    const TextureSize_t needed = GetSizeNeeded(texture);
    return params.nEye >= 0 && params.pBounds && texture.GetDescription().bCrops
               ? needed.FitsIn(element.size)
               : needed == element.size;
}

// The colour's size is left out, so that ProvideSet still finds the set after a change of
// resolution and can resize it. The depth's size and format are part of the key, so a change there
// leads to another set.
CTextureCacheKey BuildKey(const CSubmittedTexture& texture) {
    const SharedTextureParams& params = texture.GetParams();
    const CSubmittedTexture::Description_t& description = texture.GetDescription();
    return {.nEye = params.nEye,
            .unArrayIndex = params.unArrayIndex,
            .eType = params.pTexture->eType,
            .eFormat = description.eFormat,
            .eColorSpace = params.pTexture->eColorSpace,
            .pOwner = description.pOwner,
            .depth = description.depth};
}

} // namespace

CSceneMixerSharedTextures::CSceneMixerSharedTextures() : m_p(std::make_unique<Members_t>()) {}

CSceneMixerSharedTextures::~CSceneMixerSharedTextures() {
    ReleaseAll();
}

void CSceneMixerSharedTextures::Init(vr::IVRSystem& system, uint64_t ulAdapterLuid,
                                     vr::IVRDriverDirectInternal* pDriverDirect) {
    const std::scoped_lock lock(m_p->mutex);
    m_p->pSystem = &system;
    m_p->ulAdapterLuid = ulAdapterLuid;
    m_p->pDriverDirect = pDriverDirect;
    // One made ahead on the adapter that the server named is of no use on another. Nothing has
    // been made on it yet.
    if (m_p->pSharingDevice && !m_p->IsDeviceOnCompositorAdapter(*m_p->pSharingDevice))
        m_p->pSharingDevice = nullptr;
}

void CSceneMixerSharedTextures::ReleaseAll() {
    const std::scoped_lock lock(m_p->mutex);
    // The sets have to go before gl closes, since imported textures call OpenGL through its
    // functions as they are destroyed. The sharing device is made anew if a later submission needs
    // it.
    m_p->pSync = nullptr;
    m_p->views.clear();
    m_p->sets.Clear();
    m_p->filter.Release();
    m_p->gl.Close();
    // Its thread may still be watching a fence of the application's device.
    if (m_p->pSharingDevice)
        m_p->pSharingDevice->GetImmediateContext().WaitForIdle();
    m_p->vulkan.Release();
    m_p->pSharingDevice = nullptr;
    m_p->gpuLog.reset();
}

// Takes no lock, unlike its neighbours, so it asks for a purge and does not clear sets that a
// submission may be using.
void CSceneMixerSharedTextures::OnServerConnectionLost() {
    if (!m_p->pDriverDirect)
        return;
    LogWithLevel(LogLevel_Warning,
                 "Purging all shared textures because the connection to trackhub was lost\n");
    m_p->sets.RequestPurge();
}

void CSceneMixerSharedTextures::CheckDriverDirectGeneration(uint32_t unGeneration) {
    const std::scoped_lock lock(m_p->mutex);
    m_p->sets.CheckDriverDirectGeneration(unGeneration);
}

// Done does not promise a shared texture: with no texture, no handle or no Init, the record holds
// just the process id. Record and flag are reset first, so that an early exit leaves nothing of an
// earlier call in them.
EPrepareResult CSceneMixerSharedTextures::PrepareSharedTexture(const SharedTextureParams& params,
                                                               SharedHandleRecord* pRecord) {
    if (params.pbCreated)
        *params.pbCreated = false;
    if (pRecord)
        *pRecord = {.unProcessId = os::GetCurrentProcessId()};
    if (!params.pTexture)
        return EPrepareResult::Done;

    const vr::Texture_t& texture = *params.pTexture;
    // Has to precede the general test for a null handle, which is Unsupported when only Vulkan
    // will do and Done otherwise.
    if (texture.eType == vr::TextureType_DXGISharedHandle ||
        (params.bVulkanOnly && (texture.eType != vr::TextureType_Vulkan || !texture.pHandle)))
        return EPrepareResult::Unsupported;
    if (!texture.pHandle)
        return EPrepareResult::Done;

    if (texture.eType == vr::TextureType_SharedTextureSet) {
        // The application shares this set itself, so its record is passed on without a copy. The
        // index is wrapped, 4 becoming 1 with three textures, and the process id is replaced by
        // this process's own.
        if (pRecord) {
            *pRecord = *static_cast<const vr::SharedTextureSet_t*>(texture.pHandle);
            pRecord->unIndex %= vr::SharedTextureSet_t::k_unTextureCount;
            pRecord->unProcessId = os::GetCurrentProcessId();
        }
        return EPrepareResult::Done;
    }

    const std::scoped_lock lock(m_p->mutex);
    return m_p->pSystem ? m_p->Prepare(params, pRecord) : EPrepareResult::Done;
}

EPrepareResult CSceneMixerSharedTextures::Members_t::Prepare(const SharedTextureParams& params,
                                                             SharedHandleRecord* pRecord) {
    // Comes before any set is looked up, so that no pointer to a purged one is held. Share stamps
    // the same count on the set it uses.
    sets.PurgeIdleSets(++unSubmissions);

    switch (params.pTexture->eType) {
    case vr::TextureType_DirectX:
    case vr::TextureType_DirectX12: {
        CSubmittedGpuTexture texture(params, filter, *pSystem);
        return texture.IsValid() ? Share(texture, pRecord) : EPrepareResult::Done;
    }
    case vr::TextureType_Vulkan: {
        if (!GetSharingD3D11Device() || !vulkan.LoadVulkanLibrary())
            return EPrepareResult::Done;
        CSubmittedVulkanImage image(params, vulkan, *pSharingDevice, *pSystem);
        return image.IsValid() ? Share(image, pRecord) : EPrepareResult::Done;
    }
    case vr::TextureType_OpenGL: {
        if (!GetSharingD3D11Device() || !gl.Open())
            return EPrepareResult::Unsupported;
        CSubmittedGLTexture texture(params, gl.GetFunctions(), *pSharingDevice);
        const EPrepareResult eResult = Share(texture, pRecord);
        // Changes the caller's bounds in place, whatever Share returned. It must happen just once
        // per submission, as a second flip would undo the first.
        if (params.pBounds)
            FlipBoundsForOpenGL(*params.pBounds);
        return eResult;
    }
    default:
        return EPrepareResult::Done;
    }
}

// Expects the mutex to be held. A negative nEye stands for a texture that belongs to no eye, and
// such a one gets neither sync objects nor ordering.
EPrepareResult CSceneMixerSharedTextures::Members_t::Share(CSubmittedTexture& texture,
                                                           SharedHandleRecord* pRecord) {
    const SharedTextureParams& params = texture.GetParams();
    gpu::IDevice& device = *texture.GetDescription().pDevice;
    if (!IsDeviceOnCompositorAdapter(device))
        return EPrepareResult::WrongAdapter;
    const TextureSize_t needed = GetSizeNeeded(texture);
    if (texture.GetDescription().eSharedFormat == gpu::EFormat::Unknown || !needed.unWidth ||
        !needed.unHeight)
        return EPrepareResult::Unsupported;

    CSharedTextureSet* pSet = nullptr;
    // The pointer is tested and not the result, as ProvideSet sets it only on success.
    if (const EPrepareResult eResult = ProvideSet(texture, pSet); !pSet)
        return eResult;
    if (params.nEye >= 0 && !EnsureSyncObjects(device))
        return EPrepareResult::SharingFailed;
    pSet->SetLastUsed(unSubmissions);

    // A driver may have made fewer textures than three.
    SharedTextureData_t& target = pSet->GetTextureData(params.unSetIndex);
    if (!target.pColor)
        return EPrepareResult::Done;
    if (const EPrepareResult eResult = texture.CopyTo(target); eResult != EPrepareResult::Done)
        return eResult;
    if (params.nEye >= 0)
        OrderBeforeRelease(device);
    // Passed on last, so that after a failed copy the caller's record still holds just the process
    // id.
    pSet->GetTextureData(params.unSetIndex, pRecord);
    return EPrepareResult::Done;
}

// Reuses the cached set if its texture fits, resizes that one texture if it does not, and makes a
// new set if none is cached. On failure pSet is left as it was.
EPrepareResult CSceneMixerSharedTextures::Members_t::ProvideSet(CSubmittedTexture& texture,
                                                                CSharedTextureSet*& pSet) {
    const SharedTextureParams& params = texture.GetParams();
    const CTextureCacheKey key = BuildKey(texture);
    const auto isLost = [&](CSharedTextureSet& set) {
        return !texture.IsImportAlive(set.GetTextureData(0));
    };
    CSharedTextureSet* pCached = sets.FindCachedSet(key);
    if (!pCached || isLost(*pCached)) {
        // All at once, before new imports take the names that the lost ones had.
        sets.EraseOfOwner(key.pOwner, isLost);
        // The set may just have been destroyed, so the pointer must not be used again; what
        // follows makes a new one.
        pCached = nullptr;
    }
    // Only the texture about to be written is measured. After a change of resolution the others
    // keep their old size until their own index comes round.
    if (pCached && Fits(texture, pCached->GetTextureData(params.unSetIndex))) {
        pSet = pCached;
        return EPrepareResult::Done;
    }

    if (!gpuLog)
        gpuLog.emplace();
    if (const EPrepareResult eResult = texture.PrepareDevice(); eResult != EPrepareResult::Done)
        return eResult;
    const CSubmittedTexture::Description_t& description = texture.GetDescription();
    const SharedTextureCreateDesc desc{
        .sName = (pCached ? "Scene resize " : "Scene create ") + texture.GetName(),
        .device = *description.pDevice,
        .eFormat = description.eSharedFormat,
        .size = GetSizeNeeded(texture),
        .depth = description.depth,
        .import = [&](SharedTextureData_t& element) { return texture.Import(element); }};

    const bool bEye = params.nEye >= 0;
    CSharedTextureSet& set =
        pCached ? *pCached
                : sets.Insert(key, std::make_unique<CSharedTextureSet>(
                                       bEye ? vr::SharedTextureSet_t::k_unTextureCount : 1,
                                       bEye ? pDriverDirect.load() : nullptr));
    // A failed resize drops the whole set too, so the next submission starts afresh. The reference
    // must not be used after Erase.
    if (!(pCached ? set.ResizeTexture(desc, params.unSetIndex) : set.CreateTextures(desc))) {
        sets.Erase(key);
        return EPrepareResult::Unsupported;
    }
    if (params.pbCreated)
        *params.pbCreated = true;
    pSet = &set;
    return EPrepareResult::Done;
}

bool CSceneMixerSharedTextures::Members_t::IsDeviceOnCompositorAdapter(
    const gpu::IDevice& device) const {
    return device.GetAdapter().ulLuid == ulAdapterLuid;
}

// Makes the device on first use and keeps it; the pointer returned stays owned by pSharingDevice.
// A failure leaves that null, so the next call tries again.
gpu::IDevice* CSceneMixerSharedTextures::Members_t::GetSharingD3D11Device() {
    if (pSharingDevice)
        return pSharingDevice.Get();
    if (!gpuLog)
        gpuLog.emplace();

    const std::vector<gpu::AdapterDesc_t> adapters = gpu::EnumerateAdapters();
    const auto found = std::ranges::find(adapters, ulAdapterLuid, &gpu::AdapterDesc_t::ulLuid);
    gpu::DeviceDesc_t desc;
    // Without a match the description keeps its defaults. If that yields a device on another
    // adapter, Share answers OpenGL textures with WrongAdapter.
    if (found != adapters.end()) {
        LogInfo("Found IDXGIAdapter index %d which matches expected LUID 0x%" PRIx64 ".\n",
                int(found - adapters.begin()), ulAdapterLuid);
        desc.ulAdapterLuid = ulAdapterLuid;
    } else {
        LogInfo("Unable to find IDXGIAdapter with LUID 0x%" PRIx64 ".\n ", ulAdapterLuid);
    }
    pSharingDevice = gpu::CreateDevice(desc);
    if (!pSharingDevice)
        LogInfo("Failed to create D3D11 device to share with OpenGL!\n");
    return pSharingDevice.Get();
}

uint32_t CSceneMixerSharedTextures::GetVulkanInstanceExtensionsRequired(char* pchValue,
                                                                        uint32_t unBufferSize) {
    const std::scoped_lock lock(m_p->mutex);
    return m_p->vulkan.GetInstanceExtensions(pchValue, unBufferSize);
}

uint32_t CSceneMixerSharedTextures::GetVulkanDeviceExtensionsRequired(
    VkPhysicalDevice_T* pPhysicalDevice, char* pchValue, uint32_t unBufferSize) {
    const std::scoped_lock lock(m_p->mutex);
    return m_p->vulkan.GetDeviceExtensions(pPhysicalDevice, pchValue, unBufferSize);
}

// Can run ahead of Init, which drops the device again if it names another adapter. The LUID has to
// be stored first, because it picks the adapter; once a device exists, the argument is ignored.
void CSceneMixerSharedTextures::PrepareVulkanSharing(uint64_t ulExpectedAdapterLuid) {
    const std::scoped_lock lock(m_p->mutex);
    m_p->vulkan.LoadVulkanLibrary();
    if (!m_p->pSharingDevice) {
        m_p->ulAdapterLuid = ulExpectedAdapterLuid;
        m_p->GetSharingD3D11Device();
    }
}

// If there is no sharing device yet, the one asked for here goes on the adapter last named by Init
// or PrepareVulkanSharing, so one of them should have run before.
void CSceneMixerSharedTextures::SetVulkanDeviceData(const vr::VulkanDevice_t& device) {
    const std::scoped_lock lock(m_p->mutex);
    VR_ASSERT_MSG(m_p->vulkan.GetVulkanDeviceData(device, m_p->GetSharingD3D11Device()),
                  "GetVulkanDeviceData( &textureData )");
}
