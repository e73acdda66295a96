#pragma once

// The descriptions that IVRRenderer takes, and the resource objects that it hands out.

#include "vrcommon/vrrenderer/shaderids.h"

#include <array>
#include <cstdint>

enum ETextureFormat : uint32_t {
    TextureFormat_R8 = 0,
    TextureFormat_R8G8 = 1,
    TextureFormat_R8G8B8A8 = 2,
    TextureFormat_R8G8B8A8_SRGB = 3,
    TextureFormat_B8G8R8A8 = 4,
    TextureFormat_B8G8R8A8_SRGB = 5,
    TextureFormat_A8B8G8R8 = 6,      ///< Vulkan only
    TextureFormat_A8B8G8R8_SRGB = 7, ///< Vulkan only
    TextureFormat_R10G10B10A2 = 8,
    TextureFormat_B10G10R10A2 = 9, ///< Vulkan only
    TextureFormat_R32G32_Float = 10,
    TextureFormat_R16G16_SInt = 11,
    TextureFormat_R16G16B16A16_SInt = 12,
    TextureFormat_R16G16B16A16_Float = 13,
    TextureFormat_R32G32B32_Float = 14,
    TextureFormat_R32G32B32A32_Float = 15,
    TextureFormat_BC2 = 16,
    TextureFormat_BC4 = 17,      ///< Vulkan only
    TextureFormat_BC7 = 18,      ///< Vulkan only
    TextureFormat_BC7_SRGB = 19, ///< Vulkan only
    TextureFormat_NV12 = 20,
    TextureFormat_YUY2 = 21, ///< D3D11 only
    TextureFormat_R16 = 22,  ///< D3D11 only
    TextureFormat_D32_Float = 23,
    TextureFormat_D16 = 24,
    TextureFormat_D24S8 = 25,
    TextureFormat_D32_Float_S8 = 26,
    TextureFormat_P010 = 27, ///< Vulkan only

    /// Of a wrapped D3D11 texture whose native format, a typeless one say, is none of the above.
    TextureFormat_Unknown = 0xFFFFFFFF,
};

struct TextureFlags_t {
    bool bShareable : 1 = false; ///< D3D11 only; excludes bSharedKeyedMutex
    bool bRenderable : 1 = false;
    bool bCPURead : 1 = false;  ///< a staging texture, which has no views
    bool bCPUWrite : 1 = false; ///< written through MapTexture
    bool bDepthStencil : 1 = false;
    bool bUnorderedAccess : 1 = false;
    bool bMutableFormat : 1 = false;      ///< Vulkan only: may be viewed in other formats
    bool bConcurrentQueues : 1 = false;   ///< Vulkan only
    bool bTypedFormat : 1 = false;        ///< D3D11 only: not created in its typeless family
    bool bFragmentDensityMap : 1 = false; ///< Vulkan only
    bool bSharedNTHandle : 1 = false;     ///< D3D11 only
    bool bSharedKeyedMutex : 1 = false;   ///< D3D11 only
};

struct TextureCreateInfo {
    ETextureFormat eFormat = TextureFormat_R8G8B8A8;
    uint32_t unSampleCount = 1;
    uint32_t unArraySize = 1;
    uint32_t unMipLevels = 1;
    TextureFlags_t flags;
    const char* pchDebugName = nullptr;   ///< read during creation only
    uint32_t unExtraImageCreateFlags = 0; ///< VkImageCreateFlags
    uint32_t unExtraImageUsageFlags = 0;  ///< VkImageUsageFlags
};

constexpr uint32_t GetMipSize(uint32_t unTopLevelSize, uint32_t unMipLevel) {
    return unTopLevelSize >> unMipLevel ? unTopLevelSize >> unMipLevel : 1;
}

enum EFilter : uint32_t {
    Filter_Linear = 0, ///< within the nearest mip level
    Filter_Trilinear = 1,
    Filter_Point = 2,
    Filter_Anisotropic = 3, ///< 16x
};

enum EAddressMode : uint32_t {
    AddressMode_Clamp = 0,
    AddressMode_Wrap = 1,
    AddressMode_Border = 2
};

enum EBorderColor : uint32_t { BorderColor_TransparentBlack = 0, BorderColor_OpaqueBlack = 1 };

struct SamplerDesc {
    static constexpr uint32_t k_unMaxAnisotropy = 16;

    EFilter eFilter = Filter_Linear;
    EAddressMode eAddressU = AddressMode_Clamp;
    EAddressMode eAddressV = AddressMode_Clamp;
    EBorderColor eBorderColor = BorderColor_TransparentBlack;
    float flMaxLOD = 16.0f;
    float flLODBias = 0.0f;
};

enum EBlendFactor : uint32_t {
    BlendFactor_Zero = 0,
    BlendFactor_One = 1,
    BlendFactor_SrcAlpha = 2,
    BlendFactor_InvSrcAlpha = 3,
    BlendFactor_DstAlpha = 4,
    BlendFactor_InvDstAlpha = 5,
};

/// Any other value writes nothing.
enum EColorWriteMask : uint32_t {
    ColorWriteMask_All = 0,
    ColorWriteMask_RGB = 1,
    ColorWriteMask_None = 2,
    ColorWriteMask_R = 4,
    ColorWriteMask_G = 5,
    ColorWriteMask_B = 6,
    ColorWriteMask_A = 7,
};

/// Source and destination are always added.
struct BlendDesc {
    bool bBlendEnable = false;
    EBlendFactor eSrcColor = BlendFactor_One;
    EBlendFactor eDstColor = BlendFactor_Zero;
    EBlendFactor eSrcAlpha = BlendFactor_One;
    EBlendFactor eDstAlpha = BlendFactor_Zero;
    EColorWriteMask eWriteMask = ColorWriteMask_All;

    bool operator==(const BlendDesc&) const = default;
};

enum ECullMode : uint32_t { CullMode_None = 0, CullMode_Back = 1, CullMode_Front = 2 };
enum EFrontFace : uint32_t { FrontFace_Clockwise = 0, FrontFace_CounterClockwise = 1 };
enum EFillMode : uint32_t { FillMode_Solid = 0, FillMode_Wireframe = 1 };

struct RasterizerDesc {
    ECullMode eCullMode = CullMode_None;
    EFrontFace eFrontFace = FrontFace_Clockwise;
    EFillMode eFillMode = FillMode_Solid; ///< the Vulkan renderer always fills

    bool operator==(const RasterizerDesc&) const = default;
};

/// The test is less-or-equal; there is no stencil test.
struct DepthStencilDesc {
    bool bDepthEnable = false;
    bool bDepthWrite = false;

    bool operator==(const DepthStencilDesc&) const = default;
};

enum EPrimitiveTopology : uint32_t {
    PrimitiveTopology_TriangleList = 0,
    PrimitiveTopology_TriangleStrip = 1,
    PrimitiveTopology_LineList = 2,
    PrimitiveTopology_LineStrip = 3,
    PrimitiveTopology_PointList = 4,
};

enum EBufferUsage : uint32_t {
    BufferUsage_Default = 0,
    BufferUsage_Dynamic = 1, ///< written through MapConstantBuffer
    BufferUsage_Staging = 2, ///< for copies and CPU reads; cannot be bound
};

enum ECPUAccess : uint32_t {
    CPUAccess_None = 0,
    CPUAccess_Write = 1,
    CPUAccess_Read = 2,
    CPUAccess_ReadWrite = CPUAccess_Write | CPUAccess_Read,
};

enum EMapType : uint32_t {
    MapType_Read = 0,
    MapType_Write = 1,
    MapType_ReadWrite = 2,
    MapType_WriteDiscard = 3,
    MapType_WriteNoOverwrite = 4,
};

/// The values are those of VkImageLayout.
enum ETextureLayout : uint32_t {
    TextureLayout_Undefined = 0,
    TextureLayout_General = 1,
    TextureLayout_ColorAttachment = 2,
    TextureLayout_DepthStencilAttachment = 3,
    TextureLayout_DepthStencilReadOnly = 4,
    TextureLayout_ShaderReadOnly = 5,
    TextureLayout_TransferSrc = 6,
    TextureLayout_TransferDst = 7,
};

/// Only the Vulkan renderer has more than one queue.
enum EQueueIndex : int32_t { Queue_Graphics = 0, Queue_Compute = 1 };

/// Who owns an image after a layout change.
enum EQueueMode : int32_t { QueueMode_Graphics = 0, QueueMode_Compute = 1, QueueMode_External = 3 };

/// In pixels, from the target's top left corner.
struct Viewport_t {
    float flX = 0.0f;
    float flY = 0.0f;
    float flWidth = 0.0f;
    float flHeight = 0.0f;
};

// A resource belongs to the renderer that made it: only that renderer uses and destroys it.
// AsD3D11 and AsVulkan give the concrete object, or assert and give null for the other kind.
#define VR_RENDERER_RESOURCES(X)                                                                   \
    X(VertexBuffer)                                                                                \
    X(IndexBuffer)                                                                                 \
    X(ConstantBuffer)                                                                              \
    X(Texture)                                                                                     \
    X(Sampler)                                                                                     \
    X(RasterizerState)                                                                             \
    X(BlendState)                                                                                  \
    X(DepthStencilState)                                                                           \
    X(EventQuery)                                                                                  \
    X(GPUCountingSemaphore)                                                                        \
    X(GPUSemaphore)

#define VR_DECLARE_RESOURCE(Kind) struct Kind;
namespace D3D11VRRenderer {
VR_RENDERER_RESOURCES(VR_DECLARE_RESOURCE)
}
namespace VulkanVRRenderer {
VR_RENDERER_RESOURCES(VR_DECLARE_RESOURCE)
}
#undef VR_DECLARE_RESOURCE

namespace VRRenderer {

void AssertNotD3D11Object();
void AssertNotVulkanObject();

template <class TD3D11, class TVulkan>
struct Resource {
    virtual ~Resource() = default;

    virtual TD3D11* AsD3D11() {
        AssertNotD3D11Object();
        return nullptr;
    }
    virtual TVulkan* AsVulkan() {
        AssertNotVulkanObject();
        return nullptr;
    }
};

#define VR_RESOURCE_BASE(Kind) Resource<D3D11VRRenderer::Kind, VulkanVRRenderer::Kind>

struct VertexBufferBase : VR_RESOURCE_BASE(VertexBuffer) {
    uint32_t unSize = 0; ///< bytes
};
struct IndexBufferBase : VR_RESOURCE_BASE(IndexBuffer) {
    uint32_t unSize = 0; ///< bytes
};
struct ConstantBufferBase : VR_RESOURCE_BASE(ConstantBuffer) {
    uint32_t unSize = 0; ///< bytes
};
struct TextureBase : VR_RESOURCE_BASE(Texture) {
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;
    TextureCreateInfo createInfo;
};
struct SamplerBase : VR_RESOURCE_BASE(Sampler) {};
struct RasterizerStateBase : VR_RESOURCE_BASE(RasterizerState) {};
struct BlendStateBase : VR_RESOURCE_BASE(BlendState) {};
struct DepthStencilStateBase : VR_RESOURCE_BASE(DepthStencilState) {};
struct EventQueryBase : VR_RESOURCE_BASE(EventQuery) {};
struct GPUCountingSemaphoreBase : VR_RESOURCE_BASE(GPUCountingSemaphore) {};
struct GPUSemaphoreBase : VR_RESOURCE_BASE(GPUSemaphore) {};

#undef VR_RESOURCE_BASE

/// A GPU object as the IPC resource manager registers it. Neither renderer makes these: the D3D11
/// one shares by handle, the Vulkan one does not share.
class ISharedResource;

constexpr uint32_t k_unMaxRenderTargets = 4;

} // namespace VRRenderer

/// The whole pipeline state of one draw. Null slots are unbound.
struct DrawDesc {
    EPrimitiveTopology ePrimitiveTopology = PrimitiveTopology_TriangleList;
    VRRenderer::BlendStateBase* pBlendState = nullptr;
    VRRenderer::RasterizerStateBase* pRasterizerState = nullptr;
    VRRenderer::DepthStencilStateBase* pDepthStencilState = nullptr;
    EVertexShader eVertexShader{}; ///< also selects the vertex layout
    EPixelShader ePixelShader{};
    std::array<VRRenderer::ConstantBufferBase*, 4> pVSConstantBuffers{};
    std::array<VRRenderer::ConstantBufferBase*, 4> pPSConstantBuffers{};
    std::array<VRRenderer::TextureBase*, 16> pTextures{};
    std::array<VRRenderer::SamplerBase*, 4> pSamplers{};
    VRRenderer::VertexBufferBase* pVertexBuffer = nullptr; ///< null: the previous one stays bound
    VRRenderer::IndexBufferBase* pIndexBuffer = nullptr;   ///< null: not indexed
    uint32_t unVertexStride = 0;
    uint32_t unCount = 0;      ///< indices, or vertices without an index buffer
    uint32_t unFirstIndex = 0; ///< with an index buffer
    bool b32BitIndices = false;
    bool bVertexShaderResources = false; ///< the vertex shader also reads textures and samplers
};

struct DispatchDesc {
    EComputeShader eComputeShader{};
    std::array<VRRenderer::ConstantBufferBase*, 5> pConstantBuffers{};
    std::array<VRRenderer::TextureBase*, 16> pTextures{};
    std::array<VRRenderer::SamplerBase*, 4> pSamplers{};
    std::array<VRRenderer::TextureBase*, 16> pUAVTextures{}; ///< D3D11 binds the first four
    uint32_t unGroupsX = 1;
    uint32_t unGroupsY = 1;
    uint32_t unGroupsZ = 1;
};
