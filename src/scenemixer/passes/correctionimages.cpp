/*
 * Loads a headset's ghost table and mura image and turns them, with its offsets and scales, into
 * the textures and constants of a distortion draw. InitGhostCorrection also makes two
 * display-sized frames, which trade the roles of this frame and last frame by a parity index.
 * LoadMCImage may run again and replaces the mura image. Prepare picks what is both loaded and
 * enabled for a draw, and otherwise gives constants that leave the picture alone. Missing images
 * only switch a correction off; failing to make the two frames is an initialization error.
 */
#include "scenemixer/passes/correctionimages.h"

#include "scenemixer/passes/passsupport.h"
#include "scenemixer/passes/resourcefile.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "tandril/system.h"
#include "vrcommon/images/image.h"
#include "vrcore/strings.h"

#include <algorithm>

using namespace vr;
using vr_internal::VRSystem;

namespace {

enum ECorrectionType : int32_t { CorrectionType_None = 0, CorrectionType_Image = 1 };

// A headset without the property reads as 0, which is CorrectionType_None.
int32_t ReadCorrectionType(ETrackedDeviceProperty eProperty) {
    return VRSystem()->GetInt32TrackedDeviceProperty(k_unTrackedDeviceIndex_Hmd, eProperty);
}

// The default matters for scales: a failed read gives 0, which would silence the correction where
// 1 is meant.
float ReadFloat(ETrackedDeviceProperty eProperty, float flDefault) {
    ETrackedPropertyError eError{};
    const float flValue =
        VRSystem()->GetFloatTrackedDeviceProperty(k_unTrackedDeviceIndex_Hmd, eProperty, &eError);
    return eError == TrackedProp_Success ? flValue : flDefault;
}

/// 1 at and beyond the outer edges, 0 between the inner ones.
float GetFeatherWeight(float flAt, float flOuterLow, float flInnerLow, float flInnerHigh,
                       float flOuterHigh) {
    // Tested first, so that equal outer and inner edges never reach a division by zero.
    if (flAt <= flOuterLow || flAt >= flOuterHigh)
        return 1;
    // With outer edge 10 and inner edge 20, position 15 gives (15 - 20) / (10 - 20) = 0.5.
    if (flAt < flInnerLow)
        return (flAt - flInnerLow) / (flOuterLow - flInnerLow);
    return flAt > flInnerHigh ? (flAt - flInnerHigh) / (flOuterHigh - flInnerHigh) : 0;
}

} // namespace

// Works in place on rows of one byte per pixel. The width must not be zero unless there are no
// pixels.
void FeatherMuraImage(std::span<uint8_t> pixels, uint32_t unWidth, const MuraFeather_t& feather,
                      float flOffset) {
    for (size_t i = 0; i < pixels.size(); ++i) {
        const size_t x = i % unWidth;
        // Each half is measured from its own outer side, so the two eyes mirror each other. In a
        // row 8 wide, x = 3 and x = 4 both give 3, and x = 7 gives 0. The right edges of the
        // feather thus lie towards the middle.
        const size_t unFromSide = x < unWidth / 2 ? x : unWidth - 1 - x;
        // The stronger of the two weights wins, so a pixel beyond either outer edge gets 1.
        const float flWeight =
            std::max(GetFeatherWeight(i / unWidth, feather.nOuterTop, feather.nInnerTop,
                                      feather.nInnerBottom, feather.nOuterBottom),
                     GetFeatherWeight(unFromSide, feather.nOuterLeft, feather.nInnerLeft,
                                      feather.nInnerRight, feather.nOuterRight));
        // Weighs the correction around its neutral level, not the raw byte. With an offset of
        // -0.5, a byte of 255 at weight 0.5 becomes 0.75, stored as 191; weight 0 gives the
        // neutral 128, and weight 1 keeps the byte.
        const float flValue = (pixels[i] / 255.0f + flOffset) * flWeight - flOffset;
        pixels[i] = static_cast<uint8_t>(std::clamp(std::lround(flValue * 255), 0L, 255L));
    }
}

EVRInitError CCorrectionImages::InitGhostCorrection() {
    const int32_t nType = ReadCorrectionType(Prop_DisplayGCType_Int32);
    if (nType > CorrectionType_Image)
        LogInfo("Unknown Ghost Correction Mode Prop_DisplayGCType %d (supported values {0,1}\n",
                nType);
    // The image is read only for the type that uses one. If that fails, startup goes on and the
    // frames stay empty, which Prepare takes as no ghost correction.
    if (nType != CorrectionType_Image || !LoadGCImage())
        return VRInitError_None;

    for (COwnedTexture& frame : m_lastFrames) {
        frame = MakeTexture(m_renderer, m_unDisplayWidth, m_unDisplayHeight,
                            {.flags = {.bRenderable = true}, .pchDebugName = "TextureGC"});
        if (!frame)
            return FailInit(VRInitError_Compositor_CreateLastFrameRenderTexture,
                            "Failed to create lastFrame render texture (compositor)!\n");
    }
    // New textures have no defined contents, and the first frame would read one of them as the
    // frame before it.
    ClearLastFrames();
    m_flGhostOffset = ReadFloat(Prop_DisplayGCOffset_Float, 0);
    m_flGhostScale = ReadFloat(Prop_DisplayGCScale_Float, 1);
    m_flGhostPrescale = ReadFloat(Prop_DisplayGCPrescale_Float, 1);
    return VRInitError_None;
}

void CCorrectionImages::ClearLastFrames() {
    for (COwnedTexture& frame : m_lastFrames) {
        if (frame)
            m_renderer.ClearTexture(frame, nullptr);
    }
}

bool CCorrectionImages::LoadGCImage() {
    LogInfo("Loading GC resources\n");
    std::array<char, 4096> rchName{};
    VRSystem()->GetStringTrackedDeviceProperty(
        k_unTrackedDeviceIndex_Hmd, Prop_DisplayGCImage_String, rchName.data(), rchName.size());
    // No name counts as success: the frames are still made, and Prepare then sets the table's
    // scale to 0.
    if (!rchName[0])
        return true;
    std::ranges::replace(rchName, '\\', '/');

    const std::vector<uint8_t> file = ReadResourceFile(rchName.data());
    if (file.empty()) {
        LogInfo("LoadGCImage: Unable to load file %s\n", rchName.data());
        return false;
    }
    if (const std::optional<Image_t> image = DecodeImage(file)) {
        m_ghostTable = MakeTexture(m_renderer, image->unWidth, image->unHeight,
                                   {.pchDebugName = "TextureGC"}, image->pixels.data());
    }
    // Catches both a file that does not decode and a texture that cannot be made.
    if (!m_ghostTable) {
        LogInfo("Error! Unable to parse %s texture\n", rchName.data());
        return false;
    }
    LogInfo("Successfully loaded GC image: %s\n", rchName.data());
    return true;
}

bool CCorrectionImages::LoadMCImage(const MuraFeather_t& feather, std::string* psError) {
    LogInfo("Loading MC resources\n");
    // Dropped first, so that a failed load leaves no mura image rather than the previous one.
    m_mura.Reset();
    const int32_t nType = ReadCorrectionType(Prop_DisplayMCType_Int32);
    if (nType == CorrectionType_None)
        return true;

    // An empty text stands for success from here on.
    const std::string sError =
        nType == CorrectionType_Image
            ? CreateMuraTexture(feather)
            : FormatString("Unknown DisplayMCType '%d' (supported: {0,1})", nType);
    if (psError && !sError.empty())
        *psError = sError;
    return sError.empty();
}

std::string CCorrectionImages::CreateMuraTexture(const MuraFeather_t& feather) {
    uint32_t unWidth = 0, unHeight = 0, unChannels = 0;
    const auto read = [&](void* pBuffer, uint32_t unSize) {
        return vr_internal::SceneMixerSystemInternal()->ReadMotionCompensationData(
            &unWidth, &unHeight, &unChannels, pBuffer, unSize);
    };
    // The first call has no buffer and only asks for the size; the second fills the pixels. Both
    // may set the dimensions checked below.
    const uint32_t unSize = read(nullptr, 0);
    if (unSize == 0)
        return "LoadMCImage: Error querying image";
    std::vector<uint8_t> pixels(unSize);
    if (const uint32_t unRead = read(pixels.data(), unSize); unRead != unSize)
        return FormatString("LoadMCImage: Did not read expected number of bytes, %u (read %u)",
                            unSize, unRead);
    if (unChannels != 1)
        return FormatString(
            "LoadMCImage: Only single-channel images currently supported, provided (channels=%u)",
            unChannels);
    if (unWidth != m_unDisplayWidth || unHeight != m_unDisplayHeight)
        return FormatString(
            "LoadMCImage: image size %u %u does not match expected display resolution %d %d",
            unWidth, unHeight, m_unDisplayWidth, m_unDisplayHeight);
    // The texture holds one byte per pixel, so the bytes read must cover exactly width times
    // height.
    if (unWidth * unHeight != unSize)
        return FormatString("LoadMCImage: image data len %u does not match expected size %u",
                            unSize, unWidth * unHeight);

    // Read before the feathering, which needs the offset to find the neutral level.
    m_flMuraOffset = ReadFloat(Prop_DisplayMCOffset_Float, 0);
    m_flMuraScale = ReadFloat(Prop_DisplayMCScale_Float, 1);
    if (feather.bEnabled)
        FeatherMuraImage(pixels, unWidth, feather, m_flMuraOffset);
    m_mura = MakeTexture(m_renderer, unWidth, unHeight,
                         {.eFormat = TextureFormat_R8, .pchDebugName = "TextureMC"}, pixels.data());
    return m_mura ? "" : "LoadMCImage: Failed to create texture";
}

CCorrectionImages::Textures_t CCorrectionImages::Prepare(const DistortParams_t& params,
                                                         DistortConstants_t& constants) const {
    Textures_t textures{.pMura = params.bMuraCorrection ? m_mura.Get() : nullptr};
    constants.vMura = {{m_flMuraOffset, textures.pMura ? m_flMuraScale : 0, 1.0f / m_unDisplayWidth,
                        1.0f / m_unDisplayHeight}};
    // Neutral values: no offset, no table scale, a prescale of 1 and no black clamp.
    constants.vGhost = {{0, 0, 1, 0}};
    // The first frame speaks for both, as they are made together.
    if (!params.bGhostCorrection || !m_lastFrames[0])
        return textures;

    textures.pGhostTable = m_ghostTable;
    // At parity 0, frame 0 is this frame and frame 1 the last; at parity 1 they trade places.
    textures.pThisFrame = m_lastFrames[m_unGhostParity];
    textures.pLastFrame = m_lastFrames[m_unGhostParity ^ 1];
    const float flScale = m_ghostTable ? m_flGhostScale * params.flGhostCorrectionAmount : 0;
    constants.vGhost = {{m_flGhostOffset, flScale, m_flGhostPrescale, params.flBlackClamp}};
    if (m_ghostTable) {
        // A scale and a bias that map 0 to 1 onto the centres of the first and last texels. For a
        // table 256 wide, 0 becomes 1/512 and 1 becomes 255/256 + 1/512 = 511/512.
        const float flTexelWidth = 1.0f / m_ghostTable->unWidth;
        const float flTexelHeight = 1.0f / m_ghostTable->unHeight;
        constants.vGhostTable = {
            {1 - flTexelWidth, 1 - flTexelHeight, flTexelWidth / 2, flTexelHeight / 2}};
    }
    return textures;
}
