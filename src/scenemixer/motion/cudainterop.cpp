/*
 * Copies Direct3D 11 textures into CUDA memory. Load binds the driver's entry points and creates a
 * context on the CUDA device that belongs to the given adapter. Register ties a texture to a block
 * of device memory, CopyToMemory fills that block, and Unregister gives both back. These three
 * make the context current just for their own scope, through CCurrent.
 */
#include "scenemixer/motion/cudainterop.h"

#include "gpu/device.h"
#include "outside/outsidelibrary.h"
#include "vrcore/log.h"

#include <string>

namespace {

/// The newer version of an entry point where the driver has one, else the first.
template <typename Function>
bool BindNewest(const os::CLibrary& library, const char* pchName, Function*& pFunction) {
    // For cuMemAlloc this tries cuMemAlloc_v2 first and the plain name only if that fails.
    return library.Bind((std::string(pchName) + "_v2").c_str(), pFunction) ||
           library.Bind(pchName, pFunction);
}

} // namespace

std::optional<CCudaInterop::EntryPoints_t> CCudaInterop::Bind(const os::CLibrary& library) {
    EntryPoints_t cuda;
// Expanded for each entry point in the list, the name serving both as the text to look up and as
// the member to fill. One missing entry point fails the whole, so a returned table is complete.
#define LUMETRA_CUDA_BIND(name)                                                                    \
    if (!BindNewest(library, #name, cuda.name)) {                                                  \
        LogInfo("Failed to load CUDA method: " #name "\n");                                        \
        return std::nullopt;                                                                       \
    }
    LUMETRA_CUDA_ENTRY_POINTS(LUMETRA_CUDA_BIND)
#undef LUMETRA_CUDA_BIND
    return cuda;
}

std::unique_ptr<CCudaInterop> CCudaInterop::Load(gpu::IDevice& device) {
    std::optional<os::CLibrary> library = LoadSystemLibrary("nvcuda.so");
    if (!library)
        return nullptr;
    const std::optional<EntryPoints_t> entryPoints = Bind(*library);
    if (!entryPoints)
        return nullptr;
    // The library moves into the object along with the entry points, which can be called only
    // while it is loaded.
    std::unique_ptr<CCudaInterop> pInterop(new CCudaInterop(*std::move(library), *entryPoints));
    const EntryPoints_t& cuda = pInterop->m_cuda;
    // The order matters: cuInit has to precede other CUDA calls, and the context needs the device
    // found from the adapter. The first failure skips the rest.
    if (cuda.cuInit(0) != Cuda_Success ||
        cuda.cuD3D11GetDevice(&pInterop->m_device, &device.GetAdapter()) != Cuda_Success ||
        cuda.cuCtxCreate(&pInterop->m_pContext, CudaContext_BlockingSync, pInterop->m_device) !=
            Cuda_Success) {
        // Keeps the destructor from destroying a context that was not created.
        pInterop->m_pContext = nullptr;
        return nullptr;
    }
    // A new context is current on this thread; it is made current again wherever it is used.
    CUcontext pPopped = nullptr;
    cuda.cuCtxPopCurrent(&pPopped);
    return pInterop;
}

CCudaInterop::~CCudaInterop() {
    if (m_pContext)
        m_cuda.cuCtxDestroy(m_pContext);
    m_library.Leak();
}

// Remembers whether the push worked, so that the destructor pops only what was pushed here and
// leaves a context of the caller's in place.
CCudaInterop::CCurrent::CCurrent(const CCudaInterop& interop)
    : m_interop(interop),
      m_bPushed(interop.m_cuda.cuCtxPushCurrent(interop.m_pContext) == Cuda_Success) {}

CCudaInterop::CCurrent::~CCurrent() {
    CUcontext pPopped = nullptr;
    if (m_bPushed)
        m_interop.m_cuda.cuCtxPopCurrent(&pPopped);
}

std::optional<CCudaInterop::Registration_t> CCudaInterop::Register(gpu::ITexture& texture,
                                                                   size_t unBytes) {
    const CCurrent current(*this);
    if (!current)
        return std::nullopt;
    Registration_t registration;
    if (m_cuda.cuGraphicsD3D11RegisterResource(&registration.pResource, &texture, 0) !=
        Cuda_Success)
        return std::nullopt;
    // CUDA only reads the texture, as the copy goes from it into ulMemory.
    if (m_cuda.cuGraphicsResourceSetMapFlags(registration.pResource, CudaMap_ReadOnly) !=
            Cuda_Success ||
        m_cuda.cuMemAlloc(&registration.ulMemory, unBytes) != Cuda_Success) {
        // Undoes the registration, so a failed call leaves the caller nothing to release.
        m_cuda.cuGraphicsUnregisterResource(registration.pResource);
        return std::nullopt;
    }
    return registration;
}

void CCudaInterop::Unregister(Registration_t& registration) {
    const CCurrent current(*this);
    if (registration.pResource)
        m_cuda.cuGraphicsUnregisterResource(registration.pResource);
    if (registration.ulMemory)
        m_cuda.cuMemFree(registration.ulMemory);
    // Cleared so that a second call finds nothing to release.
    registration = {};
}

// The memory sized in Register must hold unRowBytes times unRows: 128 rows of 256 bytes need
// 32768.
bool CCudaInterop::CopyToMemory(const Registration_t& registration, size_t unRowBytes,
                                uint32_t unRows) {
    const CCurrent current(*this);
    CUgraphicsResource pResource = registration.pResource;
    if (!current || m_cuda.cuGraphicsMapResources(1, &pResource, nullptr) != Cuda_Success)
        return false;
    CUarray pArray = nullptr;
    bool bCopied =
        m_cuda.cuGraphicsSubResourceGetMappedArray(&pArray, pResource, 0, 0) == Cuda_Success;
    if (bCopied) {
        // The pitch equals the row's width, so the rows lie without gaps: at 256 bytes each, row 2
        // starts at byte 512.
        const CUDA_MEMCPY2D copy{.srcMemoryType = CudaMemory_Array,
                                 .srcArray = pArray,
                                 .dstMemoryType = CudaMemory_Device,
                                 .dstDevice = registration.ulMemory,
                                 .dstPitch = unRowBytes,
                                 .WidthInBytes = unRowBytes,
                                 .Height = unRows};
        bCopied = m_cuda.cuMemcpy2D(&copy) == Cuda_Success;
    }
    // Also runs after a failed copy, since Direct3D must not use the texture while it is mapped.
    m_cuda.cuGraphicsUnmapResources(1, &pResource, nullptr);
    return bCopied;
}
