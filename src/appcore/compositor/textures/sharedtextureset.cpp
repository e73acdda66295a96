/*
 * Makes, replaces and hands out the textures of one shared set. With a driver interface the driver
 * is asked for whole swap sets, whose handles are then opened on the device; without one the
 * textures are created on the device and their handles read from them. Both ways finish an element
 * with the descriptor's import callback, which can still fail it. The driver's sets are remembered
 * by their first handle, so that a resize or the destructor can give them back. The choice of a
 * shared format stands apart and uses no state.
 */
#include "appcore/compositor/textures/sharedtextureset.h"

#include "tandril/internal/driverdirectinternal.h"
#include "vrcommon/vrrenderer/d3d11/sharedhandles.h"
#include "vrcore/log.h"

#include <algorithm>

using gpu::EFormat;

namespace {

// A failed creation leaves the pointer null and the handle 0, which is how an element without
// depth looks, so nothing needs to be reported back. The sample count is kept because Direct3D
// copies a multisampled texture only to one with the same count.
void CreateDepthTexture(SharedTextureData_t& element, const SharedTextureCreateDesc& desc) {
    const gpu::TextureDesc_t& depth = desc.depth;
    element.pDepth =
        desc.device.CreateTexture({.unWidth = depth.unWidth,
                                   .unHeight = depth.unHeight,
                                   .eFormat = depth.eFormat,
                                   .unSampleCount = depth.unSampleCount,
                                   .unBindFlags = gpu::Bind_ShaderResource | gpu::Bind_DepthStencil,
                                   .unMiscFlags = gpu::Misc_Shared});
    element.ulDepth = element.pDepth ? element.pDepth->GetSharedHandle() : 0;
    LogInfo(
        element.pDepth ? "Created depth texture '%s' %dx%d (Format=%d, SampleCount=%d)\n"
                       : "Error creating depth texture '%s' %dx%d (Format=%d, SampleCount=%d)\n",
        desc.sName.c_str(), depth.unWidth, depth.unHeight, int(depth.eFormat), depth.unSampleCount);
}

/// A depth texture that cannot be made is done without.
bool CreateSharedTextureD3D11(SharedTextureData_t& element, const SharedTextureCreateDesc& desc) {
    // Starting afresh drops the old textures, handles and import first, so a resize that fails
    // leaves none of them behind.
    element = {.size = desc.size};
    // Direct3D wants both bind flags on a texture whose mip levels it is to generate.
    element.pColor =
        desc.device.CreateTexture({.unWidth = desc.size.unWidth,
                                   .unHeight = desc.size.unHeight,
                                   .eFormat = desc.eFormat,
                                   .unBindFlags = gpu::Bind_ShaderResource | gpu::Bind_RenderTarget,
                                   .unMiscFlags = gpu::Misc_GenerateMips | gpu::Misc_Shared});
    LogInfo(element.pColor ? "Created shared texture '%s' %dx%d (%d mips)\n"
                           : "Error creating shared texture '%s' %dx%d (%d mips)\n",
            desc.sName.c_str(), desc.size.unWidth, desc.size.unHeight, 1);
    if (!element.pColor)
        return false;
    element.ulColor = element.pColor->GetSharedHandle();
    if (desc.depth.eFormat != EFormat::Unknown)
        CreateDepthTexture(element, desc);
    // This has to come last, since the import is given the finished element with its colour and
    // depth handles.
    return desc.import(element);
}

// The driver may return a larger texture than was asked for, such as 2048x2048 for 2000x2000, but
// one that cannot hold the size fails the set.
bool OpenDriverTextures(SharedTextureData_t& element, const SharedTextureCreateDesc& desc) {
    if (!OpenSharedResourceHandle(desc.device, element.ulColor, element.pColor) ||
        !desc.size.FitsIn(GetSize(element.pColor->GetDesc())))
        return false;
    // Depth that does not open is no failure. Its handle is cleared too, or GetTextureData would
    // pass on a depth handle that CopyTo never fills.
    if (!OpenSharedResourceHandle(desc.device, element.ulDepth, element.pDepth))
        element.DropDepth();
    return desc.import(element);
}

} // namespace

bool CSharedTextureSet::CreateTextures(const SharedTextureCreateDesc& desc) {
    if (m_pDriverDirect)
        return CreateDriverTextures(desc);
    // Stops at the first element that fails.
    return std::ranges::all_of(m_elements, [&](SharedTextureData_t& element) {
        return CreateSharedTextureD3D11(element, desc);
    });
}

bool CSharedTextureSet::CreateDriverTextures(const SharedTextureCreateDesc& desc) {
    // The struct starts zeroed, so a call that fills in nothing shows as a first handle of 0. A
    // set that was made is noted at once, so ReleaseTextures destroys it even if a later step
    // fails.
    const auto createSet = [&](TextureSize_t size, EFormat eFormat, uint32_t unSampleCount) {
        vr::SwapTextureSet_t set{};
        m_pDriverDirect->CreateSwapTextureSet(
            {size.unWidth, size.unHeight, uint32_t(eFormat), unSampleCount}, &set);
        if (set.rulTextures[0])
            m_driverSets.push_back(set.rulTextures[0]);
        return set;
    };

    const vr::SwapTextureSet_t color = createSet(desc.size, desc.eFormat, 1);
    if (!color.rulTextures[0])
        return false;
    // Stays zero when no depth is wanted or the driver makes none, and the elements then get depth
    // handle 0.
    vr::SwapTextureSet_t depth{};
    if (desc.depth.eFormat != EFormat::Unknown)
        depth = createSet(GetSize(desc.depth), desc.depth.eFormat, desc.depth.unSampleCount);

    // The elements share one driver set: three of them take its handles 0, 1 and 2, a single one
    // takes handle 0. An element whose colour handle is 0 is not opened and keeps no texture.
    for (size_t i = 0; SharedTextureData_t & element : m_elements) {
        element = {
            .ulColor = color.rulTextures[i], .ulDepth = depth.rulTextures[i], .size = desc.size};
        if (element.ulColor && !OpenDriverTextures(element, desc))
            return false;
        ++i;
    }
    return true;
}

bool CSharedTextureSet::ResizeTexture(const SharedTextureCreateDesc& desc, uint32_t unIndex) {
    if (!m_pDriverDirect)
        return CreateSharedTextureD3D11(GetTextureData(unIndex), desc);
    // A driver's set cannot be replaced in part, so the index plays no role here. Handles recorded
    // before this call are no longer valid after it.
    ReleaseTextures();
    return CreateDriverTextures(desc);
}

SharedTextureData_t& CSharedTextureSet::GetTextureData(uint32_t unIndex,
                                                       SharedHandleRecord* pRecord) {
    // Index 7 means element 1 in a set of three and element 0 in a set of one.
    unIndex %= m_elements.size();
    // Only the process id survives the assignment. The rest is reset, so a single texture does not
    // leave the handles of an earlier set of three in the record.
    if (pRecord) {
        *pRecord = {.unIndex = unIndex, .unProcessId = pRecord->unProcessId};
        for (size_t i = 0; i < m_elements.size(); ++i) {
            pRecord->rulColor[i] = m_elements[i].ulColor;
            pRecord->rulDepth[i] = m_elements[i].ulDepth;
        }
    }
    return m_elements[unIndex];
}

void CSharedTextureSet::ReleaseTextures() {
    // The list is emptied as it is taken, so the destructor does not destroy a set again after a
    // resize. Without a driver it is empty and the null pointer is not used.
    for (const vr::SharedTextureHandle_t ulFirst : std::exchange(m_driverSets, {}))
        m_pDriverDirect->DestroySwapTextureSet(ulFirst);
    for (SharedTextureData_t& element : m_elements)
        element = {};
}

// The variants of one layout map to a single typed format, because a typeless texture cannot be
// viewed without naming a type.
EFormat GetSharedTextureFormat(EFormat eFormat, vr::EColorSpace eColorSpace) {
    using enum EFormat;
    // For the eight-bit layouts, which are shared as sRGB: R8G8B8A8_UNorm becomes
    // R8G8B8A8_UNorm_sRGB under Auto or Gamma, and Unknown under any other colour space. The float
    // and ten-bit layouts ignore the colour space.
    const auto ifGamma = [&](EFormat eShared) {
        return eColorSpace == vr::ColorSpace_Auto || eColorSpace == vr::ColorSpace_Gamma ? eShared
                                                                                         : Unknown;
    };
    switch (eFormat) {
    case R32G32B32A32_Typeless:
    case R32G32B32A32_Float:
        return R32G32B32A32_Float;
    case R32G32B32_Typeless:
    case R32G32B32_Float:
        return R32G32B32_Float;
    case R16G16B16A16_Typeless:
    case R16G16B16A16_Float:
        return R16G16B16A16_Float;
    case R10G10B10A2_Typeless:
    case R10G10B10A2_UNorm:
        return R10G10B10A2_UNorm;
    case R8G8B8A8_Typeless:
    case R8G8B8A8_UNorm:
    case R8G8B8A8_UNorm_sRGB:
        return ifGamma(R8G8B8A8_UNorm_sRGB);
    case B8G8R8A8_Typeless:
    case B8G8R8A8_UNorm:
    case B8G8R8A8_UNorm_sRGB:
        return ifGamma(B8G8R8A8_UNorm_sRGB);
    case B8G8R8X8_Typeless:
    case B8G8R8X8_UNorm:
    case B8G8R8X8_UNorm_sRGB:
        return ifGamma(B8G8R8X8_UNorm_sRGB);
    default:
        return Unknown;
    }
}
