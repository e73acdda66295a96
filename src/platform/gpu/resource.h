#pragma once

#include "gpu/format.h"

#include <string_view>

namespace gpu {

enum class EUsage : uint32_t {
    Default = 0, ///< Written by updates, copies and the GPU.
    Dynamic = 2, ///< Also written through a map.
    Staging = 3, ///< Lives in the CPU's memory, for copies and maps; it cannot be bound.
};

enum EBindFlags : uint32_t {
    Bind_VertexBuffer = 0x1,
    Bind_IndexBuffer = 0x2,
    Bind_ConstantBuffer = 0x4,
    Bind_ShaderResource = 0x8,
    Bind_RenderTarget = 0x20,
    Bind_DepthStencil = 0x40,
    Bind_UnorderedAccess = 0x80,
};

enum ECpuAccessFlags : uint32_t {
    CpuAccess_Write = 0x10000,
    CpuAccess_Read = 0x20000,
};

enum EMiscFlags : uint32_t {
    Misc_GenerateMips = 0x1,
    Misc_Shared = 0x2,
    Misc_SharedKeyedMutex = 0x100, ///< Shared, with a keyed mutex. Excludes Misc_Shared.
    Misc_SharedNTHandle = 0x800,   ///< Only remembered: there is one kind of handle.
};

struct BufferDesc_t {
    uint32_t unSize = 0;
    EUsage eUsage = EUsage::Default;
    uint32_t unBindFlags = 0;
    uint32_t unCpuAccessFlags = 0;
    uint32_t unMiscFlags = 0;

    bool operator==(const BufferDesc_t&) const = default;
};

struct TextureDesc_t {
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;
    uint32_t unMipLevels = 1; ///< Zero asks for the whole chain.
    uint32_t unArraySize = 1;
    EFormat eFormat = EFormat::Unknown;
    uint32_t unSampleCount = 1; ///< Lowered to a count that the device has.
    EUsage eUsage = EUsage::Default;
    uint32_t unBindFlags = 0;
    uint32_t unCpuAccessFlags = 0;
    uint32_t unMiscFlags = 0;

    bool operator==(const TextureDesc_t&) const = default;
};

constexpr uint32_t GetSubresource(uint32_t unMip, uint32_t unSlice, uint32_t unMipLevels) {
    return unMip + unSlice * unMipLevels;
}

/// Orders the use of a shared resource between devices. It is owned by a device, not by a thread,
/// and starts free with key 0.
class GPU_API IKeyedMutex : public IObject {
public:
    /// Waits on the CPU until the mutex is released with this key. After Ok and after Abandoned
    /// the device owns it. Otherwise Timeout, or InvalidCall if the device owns it already.
    virtual EResult AcquireSync(uint64_t ulKey, Timeout_t timeout) = 0;

    /// Flushes the immediate context, so it belongs on that context's thread. It does not wait:
    /// the mutex comes free when the device's earlier work has finished.
    /// InvalidCall, and no change, if the device is not the owner.
    virtual EResult ReleaseSync(uint64_t ulKey) = 0;
};

/// A buffer or texture. It starts filled with zeros.
class GPU_API IResource : public IDeviceChild {
public:
    /// Zero unless it is shared. The handle opens for as long as any process holds the resource.
    virtual SharedHandle_t GetSharedHandle() const = 0;

    /// Null without Misc_SharedKeyedMutex. A reference to the mutex is one to the resource.
    virtual IKeyedMutex* GetKeyedMutex() = 0;

    virtual void SetDebugName(std::string_view sName) = 0;
};

class GPU_API IBuffer : public IResource {
public:
    virtual const BufferDesc_t& GetDesc() const = 0;
};

class GPU_API ITexture : public IResource {
public:
    /// As it was made: with the true numbers of mips and samples.
    virtual const TextureDesc_t& GetDesc() const = 0;
};

/// A part of a texture, and the format to see it in. There is no dimension: a shader that declares
/// a plain texture sees the first slice, and one that declares an array sees them all.
struct ViewDesc_t {
    static constexpr uint32_t k_unAll = ~0u;

    EFormat eFormat = EFormat::Unknown; ///< A typed member of the family; Unknown is the texture's.
    uint32_t unFirstMip = 0;
    uint32_t unMipCount = k_unAll; ///< Always one, except in a shader-resource view.
    uint32_t unFirstSlice = 0;
    uint32_t unSliceCount = k_unAll;

    bool operator==(const ViewDesc_t&) const = default;
};

/// Views are cheap: making one in every frame makes nothing on the GPU.
class GPU_API IView : public IDeviceChild {
public:
    virtual ITexture& GetTexture() const = 0;

    /// With the format and the counts filled in.
    virtual const ViewDesc_t& GetDesc() const = 0;
};

class GPU_API IShaderResourceView : public IView {};
class GPU_API IRenderTargetView : public IView {};
class GPU_API IDepthStencilView : public IView {};
class GPU_API IUnorderedAccessView : public IView {};

} // namespace gpu
