#pragma once

#include "tandril/geometry.h"
#include "tandril/handles.h"

#include <cstdint>

// Vulkan's own handle types, so that this header needs none of Vulkan's.
struct VkDevice_T;
struct VkInstance_T;
struct VkPhysicalDevice_T;
struct VkQueue_T;

namespace vr {

/// What `Texture_t::pHandle` is.
enum ETextureType : int32_t {
    TextureType_Invalid = -1,
    TextureType_DirectX = 0,             ///< A texture of the Direct3D 11 device model.
    TextureType_OpenGL = 1,              ///< A texture or render buffer name, cast to a pointer.
    TextureType_Vulkan = 2,              ///< Points to a `VulkanTextureData_t`.
    TextureType_DirectX12 = 4,           ///< Points to a `D3D12TextureData_t`.
    TextureType_DXGISharedHandle = 5,    ///< A shared handle, cast to a pointer.
    TextureType_SharedTextureSet = 7,    ///< Points to a `SharedTextureSet_t`.
    TextureType_SharedTextureHandle = 8, ///< Points to a `SharedTextureHandle_t`.
};

enum EColorSpace : int32_t {
    ColorSpace_Auto = 0, ///< Gamma for 8-bit formats, else linear.
    ColorSpace_Gamma = 1,
    ColorSpace_Linear = 2,
};

/// Bits that say how to read a submitted texture.
enum EVRSubmitFlags : uint32_t {
    Submit_Default = 0,
    Submit_LensDistortionAlreadyApplied = 0x01,
    Submit_GlRenderBuffer = 0x02,
    Submit_TextureWithPose = 0x08,
    Submit_TextureWithDepth = 0x10,
    Submit_FrameDiscontinuity = 0x20,
    Submit_VulkanTextureWithArrayData = 0x40,
    Submit_GlArrayTexture = 0x80,
    Submit_TextureWithExtendedValues = 0x8000, ///< Counts only together with a pose.
};

constexpr EVRSubmitFlags operator|(EVRSubmitFlags eLeft, EVRSubmitFlags eRight) {
    return EVRSubmitFlags(uint32_t{eLeft} | uint32_t{eRight});
}

struct Texture_t {
    void* pHandle;
    ETextureType eType;
    EColorSpace eColorSpace;
};
static_assert(sizeof(Texture_t) == 16);

/// The part of a texture to use. A minimum above its maximum flips that axis.
struct VRTextureBounds_t {
    float uMin, vMin;
    float uMax, vMax;

    bool operator==(const VRTextureBounds_t&) const = default;
};

inline constexpr VRTextureBounds_t k_fullTextureBounds = {0, 0, 1, 1};

/// The depth buffer that goes with a colour texture, in the same graphics API.
struct TextureDepth_t {
    void* pHandle;
    HmdMatrix44_t matProjection;
    HmdVector2_t vRange; ///< The least and the greatest depth value in use.
};

/// Submitted with `Submit_TextureWithPose`.
struct TextureWithPose_t : Texture_t {
    HmdMatrix34_t xfDeviceToAbsoluteTracking; ///< The head pose that it was rendered with.
};
static_assert(sizeof(TextureWithPose_t) == 64);

/// Submitted with `Submit_TextureWithDepth`.
struct TextureWithDepth_t : Texture_t {
    TextureDepth_t depth;
};

/// Submitted with both of those flags.
struct TextureWithPoseAndDepth_t : TextureWithPose_t {
    TextureDepth_t depth;
};
static_assert(sizeof(TextureWithPoseAndDepth_t) == 144);

/// Submitted with `Submit_TextureWithExtendedValues`. The values go on to the distortion pass.
struct TextureWithExtendedValues_t : TextureWithPoseAndDepth_t {
    HmdVector4_t vExtraA;
    HmdVector4_t vExtraB;
    bool bExtraFlag;
};
static_assert(sizeof(TextureWithExtendedValues_t) == 184);

struct VulkanDevice_t {
    VkInstance_T* pInstance;
    VkPhysicalDevice_T* pPhysicalDevice;
    VkDevice_T* pDevice;
    VkQueue_T* pQueue;
    uint32_t unQueueFamilyIndex;
};

/// An application's graphics device.
struct NativeDevice_t {
    void* pHandle; ///< For Vulkan, points to a `VulkanDevice_t`.
    ETextureType eType;
};

struct VulkanTextureData_t {
    uint64_t ulImage; ///< A `VkImage`.
    VkDevice_T* pDevice;
    VkPhysicalDevice_T* pPhysicalDevice;
    VkInstance_T* pInstance;
    VkQueue_T* pQueue;
    uint32_t unQueueFamilyIndex;
    uint32_t unWidth;
    uint32_t unHeight;
    uint32_t unFormat; ///< A `VkFormat`.
    uint32_t unSampleCount;
};
static_assert(sizeof(VulkanTextureData_t) == 64);

/// Submitted with `Submit_VulkanTextureWithArrayData`.
struct VulkanTextureArrayData_t {
    VulkanTextureData_t texture;
    uint32_t unArrayIndex;
    uint32_t unArraySize;
};
static_assert(sizeof(VulkanTextureArrayData_t) == 72);

struct D3D12TextureData_t {
    void* pResource;
    void* pCommandQueue;
    uint32_t unNodeMask;
};

/// Textures that are shared already, and so are passed on without a copy.
struct SharedTextureSet_t {
    static constexpr uint32_t k_unTextureCount = 3;

    SharedTextureHandle_t rulColor[k_unTextureCount];
    SharedTextureHandle_t rulDepth[k_unTextureCount];
    uint32_t unIndex;     ///< Which of them holds this frame.
    uint32_t unProcessId; ///< Of the application; filled in by the runtime.
};
static_assert(sizeof(SharedTextureSet_t) == 56);

} // namespace vr
