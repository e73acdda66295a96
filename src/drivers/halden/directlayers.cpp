#include "drivers/halden/directlayers.h"

#include "drivers/haldenshared/eyeviewport.h"

#include "vrcommon/math/matrix44.h"
#include "vrcommon/math/quaternion.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

struct FormatMapping_t {
    uint32_t unDxgiFormat;
    EOvrTextureFormat eFormat;
};

constexpr FormatMapping_t k_formats[] = {
    {10, OvrFormat_R16G16B16A16_Float},
    {19, OvrFormat_D32_Float_S8X24_Uint},
    {20, OvrFormat_D32_Float_S8X24_Uint},
    {21, OvrFormat_D32_Float},
    {40, OvrFormat_D32_Float},
    {28, OvrFormat_R8G8B8A8_Unorm},
    {29, OvrFormat_R8G8B8A8_Unorm_Srgb},
    {44, OvrFormat_D24_Unorm_S8_Uint},
    {45, OvrFormat_D24_Unorm_S8_Uint},
    {55, OvrFormat_D16_Unorm},
    {87, OvrFormat_B8G8R8A8_Unorm},
    {88, OvrFormat_B8G8R8X8_Unorm},
    {91, OvrFormat_B8G8R8A8_Unorm_Srgb},
    {93, OvrFormat_B8G8R8X8_Unorm_Srgb},
};

constexpr uint32_t k_depthFormats[] = {19, 20, 21, 39, 40, 44, 45, 53, 55};

template <size_t N>
constexpr bool Contains(const uint32_t (&table)[N], uint32_t unValue) {
    return std::ranges::find(table, unValue) != std::end(table);
}

EOvrTextureFormat ToOvrFormat(uint32_t unDxgiFormat) {
    const auto found = std::ranges::find(k_formats, unDxgiFormat, &FormatMapping_t::unDxgiFormat);
    return found == std::end(k_formats) ? OvrFormat_Unknown : found->eFormat;
}

/// The tangent x / -z of the view direction that lands on a point of the projection's image.
vr::HmdVector2_t ViewTangents(const vr::HmdMatrix44_t& matInverse, float flX, float flY) {
    const vr::HmdVector4_t view = Matrix44_Transform(matInverse, {{flX, flY, 0.5f, 1}});
    return {{view.v[0] / -view.v[2], view.v[1] / -view.v[2]}};
}

} // namespace

std::optional<OvrTextureSwapChainDesc_t> ToOvrSwapChainDesc(const vr::SwapTextureSetDesc_t& desc) {
    const SwapTextureSetShape_t shape = GetSwapTextureSetShape(desc);
    if (shape.unSamples == 0 || !shape.IsSingleImage())
        return std::nullopt;
    const uint32_t unSamples = shape.unSamples;
    return OvrTextureSwapChainDesc_t{
        .nType = OvrTexture_2D,
        .nFormat = ToOvrFormat(desc.unFormat),
        .nArraySize = 1,
        .nWidth = static_cast<int32_t>(desc.unWidth),
        .nHeight = static_cast<int32_t>(desc.unHeight),
        .nMipLevels = 1,
        .nSampleCount = static_cast<int32_t>(unSamples),
        .bStaticImage = false,
        .unMiscFlags =
            IsTypelessDxgiFormat(desc.unFormat) ? uint32_t{OvrTextureMisc_DX_Typeless} : 0u,
        .unBindFlags = Contains(k_depthFormats, desc.unFormat)
                           ? uint32_t{OvrTextureBind_DX_DepthStencil}
                           : uint32_t{OvrTextureBind_DX_RenderTarget},
    };
}

OvrFovPort_t ProjectionToFovPort(const vr::HmdMatrix44_t& matProjection,
                                 const OvrFovPort_t& fallback) {
    const std::optional<vr::HmdMatrix44_t> inverse = Matrix44_Invert(matProjection);
    if (!inverse)
        return fallback;
    // The image's edge at y = -1 is the one that the system calls top: the lower one in view.
    const float flLeft = ViewTangents(*inverse, -1, 0).v[0];
    const float flRight = ViewTangents(*inverse, 1, 0).v[0];
    const float flTop = ViewTangents(*inverse, 0, -1).v[1];
    const float flBottom = ViewTangents(*inverse, 0, 1).v[1];
    return {.flUpTan = flBottom, .flDownTan = -flTop, .flLeftTan = -flLeft, .flRightTan = flRight};
}

OvrPosef_t ComposeEyePose(const vr::HmdMatrix34_t& xfHead, const OvrPosef_t& hmdToEye) {
    const vr::HmdQuaternion_t qHead = Quaternion_FromMatrix34(xfHead);
    const vr::HmdQuaternion_t qEye{hmdToEye.orientation.w, hmdToEye.orientation.x,
                                   hmdToEye.orientation.y, hmdToEye.orientation.z};
    const vr::HmdQuaternion_t qRender = qHead * qEye;
    const OvrVector3f_t& eye = hmdToEye.position;
    const auto Row = [&](int nRow) {
        return xfHead.m[nRow][0] * eye.x + xfHead.m[nRow][1] * eye.y + xfHead.m[nRow][2] * eye.z +
               xfHead.m[nRow][3];
    };
    return {{static_cast<float>(qRender.x), static_cast<float>(qRender.y),
             static_cast<float>(qRender.z), static_cast<float>(qRender.w)},
            {Row(0), Row(1), Row(2)}};
}
