// The camera's frames for any process that reads the IO buffers: a header, then the pixels.

#include "scenemixer/camera/cameraroomview.h"

#include "tandril/iobuffer.h"
#include "tandril/system.h"
#include "tandril/tandril_api.h"
#include "vrcommon/math/matrix34.h"
#include "vrcore/log.h"
#include "vrcore/tracing.h"

#include <cstring>

using namespace vr;

namespace {

// Reads a slot's decoded and undistorted pictures back from the GPU and writes each, behind a
// CameraFrameHeader_t, to a named IO buffer of its own. The buffers are sized once at opening from
// the camera's width and height, and each write fills that same size, so both places must agree on
// the bytes per pixel. A handle of 0 marks a buffer that is not open, which writing and closing
// pass over.
constexpr char k_pchDistortedPath[] = "/user/head/camera/distorted";
constexpr char k_pchUndistortedPath[] = "/user/head/camera/undistorted";
constexpr EIOBufferMode k_eWriteMode = IOBufferMode_Write | IOBufferMode_Create;

} // namespace

// Needs m_shape to be set. The undistorted buffer is tried only once the distorted one has opened;
// if the second then fails, the first stays open until CloseIOBuffers.
bool CCameraRoomView::OpenIOBuffers() {
    m_pIOBuffers = static_cast<IVRIOBuffer*>(VR_GetGenericInterface(IVRIOBuffer_Version, nullptr));
    const uint32_t unPixels = m_unWidth * m_unHeight;
    // For 640 x 480 at 2 bytes a pixel the distorted buffer holds 614400 bytes plus the header, at
    // 4 bytes 1228800.
    const uint32_t unDistortedBytes = m_shape->unDirectBytesPerPixel == 2 ? 2 : 4;
    const auto open = [this](const char* pchPath, uint32_t unSize, uint64_t& ulBuffer,
                             const char* pchFailure) {
        const EIOBufferError eError =
            m_pIOBuffers ? m_pIOBuffers->Open(pchPath, k_eWriteMode, unSize, 1, &ulBuffer)
                         : IOBuffer_InvalidHandle;
        if (eError != IOBuffer_Success) {
            LogInfo(pchFailure, eError);
            ulBuffer = 0;
        }
        return eError == IOBuffer_Success;
    };
    const uint32_t unHeader = sizeof(CameraFrameHeader_t);
    return open(k_pchDistortedPath, unPixels * unDistortedBytes + unHeader, m_ulDistortedBuffer,
                "Failed to create Distorted Frames IOBuffer (%d)\n") &&
           open(k_pchUndistortedPath, unPixels * 4 + unHeader, m_ulUndistortedBuffer,
                "Failed to create Undistorted Frames IOBuffer (%d)\n");
}

// Zeroing the handles makes a second call do nothing.
void CCameraRoomView::CloseIOBuffers() {
    for (uint64_t* pulBuffer : {&m_ulDistortedBuffer, &m_ulUndistortedBuffer}) {
        if (*pulBuffer && m_pIOBuffers)
            m_pIOBuffers->Close(*pulBuffer);
        *pulBuffer = 0;
    }
}

/// Written only where somebody reads. The undistorted picture is the larger, and is cut to the
/// buffer's size.
void CCameraRoomView::WriteIOBuffers(const Slot_t& slot) {
    if (!m_pIOBuffers)
        return;
    CameraFrameHeader_t header{.unWidth = m_unWidth,
                               .unHeight = m_unHeight,
                               .unFrameSequence = slot.record.unFrameSequence,
                               .pose = slot.record.pose,
                               .ulServerTimeTicks = slot.record.ulServerTimeTicks};
    // Moves the pose from the raw tracking space to the standing one. Only the header's copy
    // changes; the slot's record keeps the raw pose. An invalid pose is passed on untouched.
    if (header.pose.bPoseIsValid) {
        header.pose.xfDeviceToAbsoluteTracking =
            m_pSystem->GetRawZeroPoseToStandingAbsoluteTrackingPose() *
            header.pose.xfDeviceToAbsoluteTracking;
    }
    const int nSequence = static_cast<int>(slot.record.unFrameSequence);
    EtwWriteStringF("[Compositor] Camera IOBuffer Begin (%d)", nSequence);
    struct Target_t {
        uint64_t ulBuffer;
        IVRRenderer::Texture* pTexture;
        ECameraFrameType eType;
        uint32_t unBytesPerPixel;
    };
    const Target_t targets[] = {
        {m_ulDistortedBuffer, slot.decoded, CameraFrameType_Distorted,
         m_shape->unDirectBytesPerPixel == 2 ? 2u : 4u},
        {m_ulUndistortedBuffer, slot.undistorted, CameraFrameType_UndistortedCropped, 4},
    };
    for (const Target_t& target : targets) {
        // Asked before the readback, so a picture nobody reads costs no copy from the GPU.
        if (!target.ulBuffer || !m_pIOBuffers->HasReaders(target.ulBuffer))
            continue;
        header.eFrameType = target.eType;
        header.unBytesPerPixel = target.unBytesPerPixel;
        const size_t unPixelBytes = size_t{m_unWidth} * m_unHeight * target.unBytesPerPixel;
        // Zeroed at full size, so a picture smaller than the buffer leaves zeros behind it and no
        // bytes of an earlier frame.
        m_ioBufferBytes.assign(sizeof(header) + unPixelBytes, 0);
        std::memcpy(m_ioBufferBytes.data(), &header, sizeof(header));
        // Sized by the texture rather than the camera, because the whole texture is read back
        // before the cut.
        std::vector<uint8_t> pixels(size_t{target.pTexture->unWidth} * target.pTexture->unHeight *
                                    target.unBytesPerPixel);
        m_renderer.ReadTexture(target.pTexture, pixels.data(), pixels.size());
        // The smaller length bounds both sides: a 640 x 480 buffer takes 1228800 bytes of an 800 x
        // 600 texture's 1920000.
        std::copy_n(pixels.begin(), std::min(pixels.size(), unPixelBytes),
                    m_ioBufferBytes.begin() + sizeof(header));
        m_pIOBuffers->Write(target.ulBuffer, m_ioBufferBytes.data(),
                            static_cast<uint32_t>(m_ioBufferBytes.size()));
    }
    EtwWriteStringF("[Compositor] Camera IOBuffer End (%d)", nSequence);
}
