#pragma once

#include "appcore/compositor/textures/sharedtextureparams.h"
#include "vrcommon/sharedstate/scenetextureindex.h"

#include <memory>
#include <span>

namespace vr {
class IVRDriverDirectInternal;
class IVRSystem;
} // namespace vr

/// The points of a frame between which the application's GPU time is measured.
enum class ETimingEvent : uint32_t { Begin, Submit, End };

/// A view that its receiver frees with ReleaseNativeTextureHandle.
struct SharedTextureView_t {
    void* pView = nullptr; ///< A gpu::IShaderResourceView.
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;
    uint32_t unFormat = 0; ///< A DXGI format number.
};

/// Turns an application's textures (gpu layer, Vulkan, OpenGL) into shared ones that the compositor
/// can open, orders each frame's copies against the compositor's reads, and opens the compositor's
/// textures for the application. It loads no graphics library before it is handed a texture.
///
/// Any thread may call it, but a call uses the application's immediate context, Vulkan queue or
/// current OpenGL context. Preparing a texture may lock the overlay state and ask the server, so do
/// not hold a shared block's lock meanwhile.
class CSceneMixerSharedTextures {
public:
    static constexpr size_t k_unFrameInfoSize = 400;

    CSceneMixerSharedTextures();
    ~CSceneMixerSharedTextures();

    /// After each connect. With pDriverDirect, the driver makes the eyes' textures.
    void Init(vr::IVRSystem& system, uint64_t ulAdapterLuid,
              vr::IVRDriverDirectInternal* pDriverDirect);
    /// Frees everything, on the application's Vulkan devices too. It stays usable.
    void ReleaseAll();

    /// Copies the texture into a shared one. Unless the record gets a handle at its index, the
    /// texture was not valid.
    EPrepareResult PrepareSharedTexture(const SharedTextureParams& params,
                                        SharedHandleRecord* pRecord);
    /// Takes no lock.
    void OnServerConnectionLost();
    /// Drops the driver's textures when the number has changed.
    void CheckDriverDirectGeneration(uint32_t unGeneration);

    /// @name A frame
    /// These do nothing before the first eye texture.
    ///@{
    /// Waits for the compositor to let go of the sync texture.
    void AcquireSync();
    /// The same without a wait: the GPU work that follows is held back instead.
    void AcquireSyncOnGpu();
    /// Does not wait: the compositor gets the sync texture when the frame's copies have finished.
    void ReleaseSync();
    /// Orders the compositor's reads behind the work on this gpu-layer texture's device, for a
    /// texture that is passed on without a copy.
    void TouchSyncTexture(void* pNativeTexture);
    void SetSceneTextureIndex(const SceneTextureFrame_t& frame);
    vr::SharedTextureHandle_t GetSyncTextureHandle() const;
    vr::SharedTextureHandle_t GetTextureIndexHandle() const;

    /// Starts a copy of the compositor's frame information. The newest copy becomes the one before
    /// only where its frame was completed (bKeepNewest); a frame begun and never submitted has its
    /// copy replaced, since that copy may still wait on the GPU behind the mutex's return.
    void CopyFrameInfo(vr::SharedTextureHandle_t ulFrameInfo, bool bKeepNewest);
    /// Reads the newest copy, or the one before, which needs no waiting.
    bool ReadFrameInfo(std::span<std::byte, k_unFrameInfoSize> destination, bool bCurrent);

    void BeginFrameTiming();
    void MarkTimingEvent(ETimingEvent eEvent);
    void EndFrameTiming();
    /// Milliseconds from each event to the next, of the frame that ended last.
    void GetFrameTiming(std::span<float> gpuMs);

    void Flush();
    /// After the Begin event: sends it off, where the application's own work would not.
    void FinishVulkanFrame();
    ///@}

    /// @name Vulkan
    /// The lists are names between blanks. The result is the size that they need, or 0.
    ///@{
    uint32_t GetVulkanInstanceExtensionsRequired(char* pchValue, uint32_t unBufferSize);
    uint32_t GetVulkanDeviceExtensionsRequired(VkPhysicalDevice_T* pPhysicalDevice, char* pchValue,
                                               uint32_t unBufferSize);
    /// Makes what sharing a Vulkan application's images takes, which is slow, before the
    /// compositor is reached: a session that is about to wait for a starting compositor does so
    /// first. The sharing device is made on the adapter that the compositor is expected to name;
    /// Init drops it when the compositor names another.
    void PrepareVulkanSharing(uint64_t ulExpectedAdapterLuid);
    /// Announces a device ahead of its first texture.
    void SetVulkanDeviceData(const vr::VulkanDevice_t& device);
    ///@}

    /// @name The compositor's textures, for the application
    /// pDeviceOrResource is a gpu::IObject: a device, or anything that one made.
    ///@{
    /// An sRGB view, shared by all who ask with this handle and device, and counted.
    bool GetSharedTextureView(vr::SharedTextureHandle_t ulTexture, void* pDeviceOrResource,
                              void** ppView);
    bool ReleaseSharedTextureView(void* pView, vr::SharedTextureHandle_t* pulTexture);
    static bool CreateSharedTextureView(vr::SharedTextureHandle_t ulTexture,
                                        void* pDeviceOrResource, SharedTextureView_t& view);

    /// A texture in the current OpenGL context. Lock it while OpenGL reads it.
    bool OpenSharedTextureGL(vr::SharedTextureHandle_t ulTexture, uint32_t* punName,
                             void** ppInterop);
    bool ReleaseSharedTextureGL(uint32_t unName, void* pInterop,
                                vr::SharedTextureHandle_t* pulTexture);
    void LockGLSharedTexture(void* pInterop);
    void UnlockGLSharedTexture(void* pInterop);

    /// Tightly packed, in the texture's own format; compressed ones come as RGBA.
    bool ReadSharedTexturePixels(vr::SharedTextureHandle_t ulTexture,
                                 std::span<uint8_t> destination);
    /// Of a texture with four bytes to a pixel, which must hold the rectangle.
    bool ReadSharedTextureRows(vr::SharedTextureHandle_t ulTexture, uint32_t unX, uint32_t unY,
                               uint32_t unWidth, uint32_t unRows, std::span<uint8_t> destination);
    bool GetSharedTextureSize(vr::SharedTextureHandle_t ulTexture, uint32_t* punWidth,
                              uint32_t* punHeight);
    ///@}

private:
    struct Members_t;
    const std::unique_ptr<Members_t> m_p;
};

/// Drops one reference to a gpu::IObject.
bool ReleaseNativeTextureHandle(void* pNativeObject);

/// Describes a shared texture to an application. Only TextureType_DXGISharedHandle can be asked
/// for; any other type is logged and gives null.
std::unique_ptr<vr::Texture_t> GetVRTextureFromSharedTexuture(vr::SharedTextureHandle_t ulTexture,
                                                              vr::ETextureType eType,
                                                              vr::EColorSpace eColorSpace);
