#pragma once

#include "tandril/internal/camerapassthroughinternal.h"
#include "vrcommon/sharedstate/camerapassthroughstate.h"

#include <array>

namespace vr {

class IAppCoreInternal;

/// The passthrough state that the server keeps, for the processes that show the room. Setting up
/// a stream is not offered here, so the stream operations find none set up.
class CVRCameraPassthroughInternal final : public IVRCameraPassthroughInternal {
public:
    /// Once; later calls succeed without doing anything.
    EVRInitError Init(IAppCoreInternal& root);

    EPassthroughError SetGraphicsDevice(const NativeDevice_t* pDevice) override;
    EPassthroughError SetUpStream() override { return PassthroughError_NotProvided; }
    EPassthroughError GetStreamExclusiveUse(uint32_t unStream, bool* pbExclusive) override;
    EPassthroughError GetStreamImageStates(uint32_t unStream, EVREye eEye,
                                           EPassthroughImageState* peStates,
                                           uint32_t unBufferSize) override;
    EPassthroughError SetStreamImageInUse(uint32_t unStream, EVREye eEye,
                                          uint32_t unImage) override;
    EPassthroughError SetStreamImageData(uint32_t unStream, EVREye eEye, uint32_t unImage,
                                         const PassthroughImageData_t* pData) override;
    EPassthroughError GetStreamInfo(uint32_t unStream, PassthroughStreamInfo_t* pInfo) override;
    EPassthroughError GetStreamImageHandle(uint32_t unStream, EVREye eEye, uint32_t unImage,
                                           uint64_t* pulImage) override;
    EPassthroughError TearDownStream() override { return PassthroughError_NotProvided; }
    EPassthroughError GetCameraFrameFileDescriptor(uint32_t unStream, EVREye eEye, uint32_t unImage,
                                                   int32_t* pnDescriptor) override;

    EPassthroughError GetRoomViewActive(bool* pbActive) override;
    void SetRoomViewActive(bool bActive) override;
    bool GetPassthroughSettings(PassthroughSettings_t* pSettings) override;
    void SetPassthroughSettings(const PassthroughSettings_t* pSettings) override;
    uint8_t GetPassthroughState() override;
    void SetPassthroughState(uint8_t ucState) override;
    EPassthroughError GetPassthroughStatus(int32_t* pnStatus) override;
    void ClearStreamRequests() override;
    EVRInitError ChangeApplicationType(EVRApplicationType eType) override;
    void GetPublishedRecords(double* pflTime, uint64_t* pulCount, FloorDetectionPoint_t* pPoints,
                             uint64_t ulBufferSize) override;

private:
    /// What this process knows of a stream that it has set up.
    struct StreamContext_t {
        static constexpr int32_t k_nNoIndex = -1;
        struct Image_t {
            uint64_t ulImage = 0;
            int32_t nIndex = k_nNoIndex;
        };

        bool bSetUp = false;
        PassthroughStreamInfo_t info{};
        std::array<std::array<Image_t, PassthroughStreamRegion_t::k_unMaxImages>, 2> eyeImages{};
    };

    /// The application's Vulkan device, kept for the streams.
    struct GraphicsDevice_t {
        VulkanDevice_t device{};
        bool bSet = false;
    };

    const StreamContext_t& GetContext(uint32_t unStream) const {
        return m_streams[unStream != 0 ? 1 : 0];
    }
    /// The block's region of a set-up stream, and the image of that eye; null for a bad argument.
    PassthroughImageRecord_t* FindImage(PassthroughStreamRegion_t& region, EVREye eEye,
                                        uint32_t unImage) const;

    bool m_bInitialised = false;
    IAppCoreInternal* m_pRoot = nullptr;
    CSharedBlock<CameraPassthroughState_t> m_block;
    GraphicsDevice_t m_graphics;
    std::array<StreamContext_t, 2> m_streams;
};

} // namespace vr
