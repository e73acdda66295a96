#pragma once

#include "os/library.h"
#include "outside/nvcuda.h"

#include <memory>
#include <optional>

namespace gpu {
class IDevice;
class ITexture;
} // namespace gpu

// The compute driver's entry points that the video encoder's input is copied with.
#define LUMETRA_CUDA_ENTRY_POINTS(X)                                                               \
    X(cuInit)                                                                                      \
    X(cuD3D11GetDevice)                                                                            \
    X(cuCtxCreate)                                                                                 \
    X(cuCtxDestroy)                                                                                \
    X(cuCtxPopCurrent)                                                                             \
    X(cuCtxPushCurrent)                                                                            \
    X(cuGraphicsD3D11RegisterResource)                                                             \
    X(cuGraphicsResourceSetMapFlags)                                                               \
    X(cuGraphicsUnregisterResource)                                                                \
    X(cuGraphicsMapResources)                                                                      \
    X(cuGraphicsSubResourceGetMappedArray)                                                         \
    X(cuGraphicsUnmapResources)                                                                    \
    X(cuMemAlloc)                                                                                  \
    X(cuMemcpy2D)                                                                                  \
    X(cuMemFree)

/// A compute context on the GPU of a Direct3D 11 device, through which a texture is copied into
/// device memory for an encoder that cannot read the texture itself. Used from one thread at a
/// time; each call makes the context current for its own duration.
class CCudaInterop {
public:
    /// A texture registered with the driver and the device memory that it is copied into.
    struct Registration_t {
        CUgraphicsResource pResource = nullptr;
        CUdeviceptr ulMemory = 0;
    };

    /// Loads the library, takes each entry point by its "_v2" name where it has one, and makes a
    /// context on the device's GPU. Null when any of it fails; a missing entry point is logged.
    static std::unique_ptr<CCudaInterop> Load(gpu::IDevice& device);

    /// Registers the texture for reading and allocates `unBytes` of device memory for it.
    std::optional<Registration_t> Register(gpu::ITexture& texture, size_t unBytes);
    void Unregister(Registration_t& registration);
    /// Copies the texture's first `unRows` rows of `unRowBytes` into its memory, rows packed.
    bool CopyToMemory(const Registration_t& registration, size_t unRowBytes, uint32_t unRows);

    CUcontext GetContext() const { return m_pContext; }

    /// The context goes with the interop. The driver, once initialised, stays loaded, since
    /// graphics drivers take unloading badly.
    ~CCudaInterop();

private:
    struct EntryPoints_t {
#define LUMETRA_CUDA_ENTRY_POINT(name) name##_t name = nullptr;
        LUMETRA_CUDA_ENTRY_POINTS(LUMETRA_CUDA_ENTRY_POINT)
#undef LUMETRA_CUDA_ENTRY_POINT
    };

    /// Makes the context current for as long as it lives.
    class CCurrent {
    public:
        explicit CCurrent(const CCudaInterop& interop);
        ~CCurrent();
        explicit operator bool() const { return m_bPushed; }

    private:
        const CCudaInterop& m_interop;
        bool m_bPushed;
    };

    CCudaInterop(os::CLibrary library, const EntryPoints_t& entryPoints)
        : m_library(std::move(library)), m_cuda(entryPoints) {}
    static std::optional<EntryPoints_t> Bind(const os::CLibrary& library);

    os::CLibrary m_library;
    EntryPoints_t m_cuda;
    CUdevice m_device = 0;
    CUcontext m_pContext = nullptr;
};
