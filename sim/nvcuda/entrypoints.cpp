/*
 * Answers a set of CUDA driver calls from one global registry of contexts, graphics resources and
 * allocations, guarded by a mutex, plus a stack of current contexts for each thread. A caller goes
 * through cuInit, makes a context, registers and maps a texture, takes its array, allocates memory
 * and copies between the two with cuMemcpy2D_v2. Calls on resources and memory pass through
 * InCurrentContext, which takes the lock and refuses the call unless the context on top of the
 * thread's stack is still alive. Handles are raw pointers, so they are looked up in the registry
 * before they are read.
 */
#include "gpu/context.h"
#include "gpu/device.h"
#include "gpu/resource.h"
#include "motionmatch/lumapicture.h"
#include "outside/nvcuda.h"
#include "vendorcontrol/vendorcontrol.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <type_traits>
#include <vector>

// The compute driver's stand-in. Its device memory is the process's own. A registered texture is
// read back through its device's immediate context when it is copied from, so on the thread that
// owns that context. A test makes the driver find no device through the vendor control block.

struct CudaContext_t {
    CUdevice device;
};

// Lives inside its resource. The address of this member is the array handle that callers get, and
// cuMemcpy2D_v2 finds the resource again by comparing that address.
struct CudaArray_t {
    gpu::ITexture* pTexture;
};

// The mapped flag decides which calls are accepted: map flags can be changed while it is false,
// the array is given out and copied from while it is true.
struct CudaGraphicsResource_t {
    CudaArray_t array; ///< Kept alive by the caller while registered.
    uint32_t unMapFlags = 0;
    bool bMapped = false;
};

namespace {

// A bit in the control block's mask of failing engines, so 8 or 12 makes cuInit fail, while 2 or 4
// does not.
constexpr uint32_t k_unFailingCompute = 8;

// Holds each live handle, so membership alone tells whether a pointer from a caller may be read.
// The sets own their objects: whoever erases an entry also deletes it.
struct Driver_t {
    std::mutex mutex;
    bool bInitialized = false;
    std::set<CUcontext> contexts;
    std::set<CUgraphicsResource> resources;
    std::map<CUdeviceptr, std::vector<uint8_t>> allocations; ///< By address.
};

Driver_t& Driver() {
    // Never destroyed: a caller's own statics may still give back their contexts at exit.
    static Driver_t& s_driver = *new Driver_t;
    return s_driver;
}

/// The thread's stack of current contexts, the current one last.
thread_local std::vector<CUcontext> t_current;

/// Under the driver's mutex: a call may go on.
CUresult CheckCurrent(const Driver_t& driver) {
    if (!driver.bInitialized)
        return Cuda_NotInitialized;
    // The top of the stack is compared as a pointer and not read, since another thread may have
    // destroyed that context in the meantime.
    return !t_current.empty() && driver.contexts.contains(t_current.back()) ? Cuda_Success
                                                                            : Cuda_InvalidContext;
}

/// Runs the call under the driver's mutex, in a current context.
template <typename Call>
CUresult InCurrentContext(Call&& call) {
    Driver_t& driver = Driver();
    // Held until the call has returned, so the handles it checks can't be erased by another thread
    // halfway. The mutex isn't recursive: a call run in here must not enter another function that
    // locks it.
    const std::scoped_lock lock(driver.mutex);
    if (const CUresult nResult = CheckCurrent(driver))
        return nResult;
    return call(driver);
}

/// Under the driver's mutex: whether the resource is registered and mapped or not as asked.
CUresult CheckResource(const Driver_t& driver, CUgraphicsResource pResource, bool bMapped) {
    // Must come before the read of bMapped, because a pointer that isn't in the set may lead to
    // freed memory.
    if (!driver.resources.contains(pResource))
        return Cuda_InvalidHandle;
    if (pResource->bMapped != bMapped)
        return bMapped ? Cuda_NotMapped : Cuda_AlreadyMapped;
    return Cuda_Success;
}

/// Under the driver's mutex: the allocation that holds `unBytes` from `ulAddress` on.
uint8_t* FindMemory(Driver_t& driver, CUdeviceptr ulAddress, size_t unBytes) {
    // Finds the first allocation that starts after the address, so the one before it is the only
    // one that can hold the address. If there is none before it, the address lies below them all.
    auto it = driver.allocations.upper_bound(ulAddress);
    if (it == driver.allocations.begin())
        return nullptr;
    --it;
    // For an allocation of 500 bytes at 1000, address 1200 gives offset 200: 300 bytes end at 500
    // and fit, 301 do not. A range can't run on into a neighbouring allocation.
    const size_t unOffset = ulAddress - it->first;
    if (unOffset + unBytes > it->second.size())
        return nullptr;
    return it->second.data() + unOffset;
}

// Zero stands for a format that can't be copied, which CopyFromTexture turns into an error. Adding
// a format here is enough to let its textures through that test.
uint32_t BytesPerTexel(gpu::EFormat eFormat) {
    switch (eFormat) {
    case gpu::EFormat::R8G8B8A8_Typeless:
    case gpu::EFormat::R8G8B8A8_UNorm:
    case gpu::EFormat::R8G8B8A8_UNorm_sRGB:
    case gpu::EFormat::B8G8R8A8_Typeless:
    case gpu::EFormat::B8G8R8A8_UNorm:
    case gpu::EFormat::B8G8R8A8_UNorm_sRGB:
        return 4;
    default:
        return 0;
    }
}

/// Copies rows of a texture's first level out through a staging texture of its device.
CUresult CopyFromTexture(gpu::ITexture& texture, const CUDA_MEMCPY2D& copy, uint8_t* pDestination) {
    const gpu::TextureDesc_t& desc = texture.GetDesc();
    const uint32_t unTexelBytes = BytesPerTexel(desc.eFormat);
    // The horizontal values are in bytes and the vertical ones in rows. A texture 100 texels wide
    // at 4 bytes has rows of 400 bytes, so an x of 300 with a width of 100 just fits.
    if (unTexelBytes == 0 || desc.unSampleCount != 1 ||
        copy.srcXInBytes + copy.WidthInBytes > size_t{unTexelBytes} * desc.unWidth ||
        copy.srcY + copy.Height > desc.unHeight)
        return Cuda_InvalidValue;

    gpu::CRef<gpu::ITexture> pStaging;
    gpu::Mapped_t mapped;
    // A staging texture that was made but couldn't be mapped is reported as an invalid value; if
    // there is none at all, memory ran out.
    if (!MapThroughStaging(pStaging, texture, mapped))
        return pStaging ? Cuda_InvalidValue : Cuda_OutOfMemory;
    // Rows are copied one by one because the two pitches are independent: the mapped rows may be
    // padded, and the destination has the caller's own pitch.
    const auto* pRows = static_cast<const uint8_t*>(mapped.pData);
    for (size_t y = 0; y < copy.Height; ++y)
        std::memcpy(pDestination + y * copy.dstPitch,
                    pRows + (copy.srcY + y) * mapped.unRowPitch + copy.srcXInBytes,
                    copy.WidthInBytes);
    texture.GetDevice().GetImmediateContext().Unmap(*pStaging, 0);
    return Cuda_Success;
}

/// Maps or unmaps all of them, or none when one is unknown or already so.
CUresult SetMapped(uint32_t unCount, CUgraphicsResource* pResources, bool bMapped) {
    // An empty list, or a null pointer with any count, is an error and not a call that does
    // nothing.
    return InCurrentContext([&](Driver_t& driver) -> CUresult {
        const std::span<CUgraphicsResource> resources(pResources, pResources ? unCount : 0);
        if (resources.empty())
            return Cuda_InvalidValue;
        // All are checked before the first is changed, which is what makes the call all or
        // nothing. Mapping asks for unmapped resources and unmapping for mapped ones, hence the
        // negated flag. A resource listed twice passes both times and ends in the state asked for.
        for (CUgraphicsResource pResource : resources) {
            if (const CUresult nResult = CheckResource(driver, pResource, !bMapped))
                return nResult;
        }
        for (CUgraphicsResource pResource : resources)
            pResource->bMapped = bMapped;
        return Cuda_Success;
    });
}

} // namespace

#pragma GCC visibility push(default)
extern "C" {

CUresult cuInit(uint32_t unFlags) {
    if (unFlags != 0)
        return Cuda_InvalidValue;
    // Without a control block there is nothing that asks for a failure, and the driver
    // initialises.
    const std::optional<CVendorControl> control = CVendorControl::Open();
    if (control && ((*control)->unFailingEngines & k_unFailingCompute))
        return Cuda_NoDevice;
    const std::scoped_lock lock(Driver().mutex);
    Driver().bInitialized = true;
    return Cuda_Success;
}

// There is a single device, number 0, whichever adapter is given; the adapter is tested for null
// and not read. cuCtxCreate_v2 accepts that number and no other.
CUresult cuD3D11GetDevice(CUdevice* pDevice, const gpu::AdapterDesc_t* pAdapter) {
    const std::scoped_lock lock(Driver().mutex);
    if (!Driver().bInitialized)
        return Cuda_NotInitialized;
    if (!pDevice || !pAdapter)
        return Cuda_InvalidValue;
    *pDevice = 0;
    return Cuda_Success;
}

CUresult cuCtxCreate_v2(CUcontext* pContext, uint32_t unFlags, CUdevice device) {
    Driver_t& driver = Driver();
    const std::scoped_lock lock(driver.mutex);
    if (!driver.bInitialized)
        return Cuda_NotInitialized;
    // Flags may use the lowest three bits, so 7 passes and 8 is refused.
    if (!pContext || device != 0 || (unFlags & ~7u))
        return Cuda_InvalidValue;
    *pContext = *driver.contexts.insert(new CudaContext_t{device}).first;
    // A new context is current at once on the thread that made it, on top of whatever was current
    // there before.
    t_current.push_back(*pContext);
    return Cuda_Success;
}

/// Also where it is current on this thread; another thread's stack keeps a context that no call
/// accepts any more.
CUresult cuCtxDestroy_v2(CUcontext context) {
    Driver_t& driver = Driver();
    const std::scoped_lock lock(driver.mutex);
    // Erasing first makes a second destroy of the same context fail here, before anything is
    // deleted twice.
    if (!driver.contexts.erase(context))
        return Cuda_InvalidContext;
    // Removes every occurrence, as the same context may have been pushed more than once.
    std::erase(t_current, context);
    delete context;
    return Cuda_Success;
}

// Needs no test for cuInit: before it the set of contexts is empty, so the lookup fails anyway.
CUresult cuCtxPushCurrent_v2(CUcontext context) {
    const std::scoped_lock lock(Driver().mutex);
    if (!Driver().contexts.contains(context))
        return Cuda_InvalidContext;
    t_current.push_back(context);
    return Cuda_Success;
}

// Touches nothing but this thread's own stack, so it takes no lock. The context stays alive and
// can be pushed again; a caller that doesn't want it passes null.
CUresult cuCtxPopCurrent_v2(CUcontext* pContext) {
    if (t_current.empty())
        return Cuda_InvalidContext;
    if (pContext)
        *pContext = t_current.back();
    t_current.pop_back();
    return Cuda_Success;
}

// Takes no reference on the texture. Registering the same texture twice gives two independent
// resources, each with its own mapped state.
CUresult cuGraphicsD3D11RegisterResource(CUgraphicsResource* pResource, gpu::ITexture* pTexture,
                                         uint32_t unFlags) {
    return InCurrentContext([&](Driver_t& driver) -> CUresult {
        if (!pResource || !pTexture || unFlags != 0)
            return Cuda_InvalidValue;
        *pResource = *driver.resources.insert(new CudaGraphicsResource_t{{pTexture}}).first;
        return Cuda_Success;
    });
}

// Accepted only while the resource is unmapped. The flags are stored as given, without a test of
// their bits.
CUresult cuGraphicsResourceSetMapFlags_v2(CUgraphicsResource pResource, uint32_t unFlags) {
    return InCurrentContext([&](Driver_t& driver) -> CUresult {
        if (const CUresult nResult = CheckResource(driver, pResource, false))
            return nResult;
        pResource->unMapFlags = unFlags;
        return Cuda_Success;
    });
}

// Array handles taken from the resource end with it, since they point inside it.
CUresult cuGraphicsUnregisterResource(CUgraphicsResource pResource) {
    return InCurrentContext([&](Driver_t& driver) -> CUresult {
        if (!driver.resources.erase(pResource))
            return Cuda_InvalidHandle;
        delete pResource;
        return Cuda_Success;
    });
}

CUresult cuGraphicsMapResources(uint32_t unCount, CUgraphicsResource* pResources, CUstream) {
    return SetMapped(unCount, pResources, true);
}

CUresult cuGraphicsUnmapResources(uint32_t unCount, CUgraphicsResource* pResources, CUstream) {
    return SetMapped(unCount, pResources, false);
}

// The handle needs no release of its own. Index 0 and level 0 are the only ones offered, in line
// with CopyFromTexture, which reads the first level.
CUresult cuGraphicsSubResourceGetMappedArray(CUarray* pArray, CUgraphicsResource pResource,
                                             uint32_t unArrayIndex, uint32_t unMipLevel) {
    return InCurrentContext([&](Driver_t& driver) -> CUresult {
        if (const CUresult nResult = CheckResource(driver, pResource, true))
            return nResult;
        if (!pArray || unArrayIndex != 0 || unMipLevel != 0)
            return Cuda_InvalidValue;
        *pArray = &pResource->array;
        return Cuda_Success;
    });
}

CUresult cuMemAlloc_v2(CUdeviceptr* pMemory, size_t unBytes) {
    return InCurrentContext([&](Driver_t& driver) -> CUresult {
        if (!pMemory || unBytes == 0)
            return Cuda_InvalidValue;
        // The bytes start as zero. The address is taken before the vector is moved into the map;
        // moving hands over the same heap block, so the address stays good until the entry is
        // erased.
        std::vector<uint8_t> memory(unBytes);
        *pMemory = reinterpret_cast<CUdeviceptr>(memory.data());
        driver.allocations.emplace(*pMemory, std::move(memory));
        return Cuda_Success;
    });
}

// Takes exactly the address that cuMemAlloc_v2 gave. One further inside the allocation is not a
// key of the map and is refused, as is a second free.
CUresult cuMemFree_v2(CUdeviceptr ulMemory) {
    return InCurrentContext([&](Driver_t& driver) -> CUresult {
        return driver.allocations.erase(ulMemory) ? Cuda_Success : Cuda_InvalidValue;
    });
}

/// From a mapped texture's array into device memory, the one copy that the encoder's feed needs.
CUresult cuMemcpy2D_v2(const CUDA_MEMCPY2D* pCopy) {
    return InCurrentContext([&](Driver_t& driver) -> CUresult {
        // Height must be at least 1 because the size below is computed from Height - 1, which
        // would wrap around at zero. A pitch under the row width would make the rows overlap.
        if (!pCopy || pCopy->srcMemoryType != CudaMemory_Array ||
            pCopy->dstMemoryType != CudaMemory_Device || pCopy->Height == 0 ||
            pCopy->dstPitch < pCopy->WidthInBytes)
            return Cuda_InvalidValue;
        // Searches by address alone, without reading through the caller's handle, so a stale one
        // is simply not found.
        const auto it = std::ranges::find_if(driver.resources, [&](CUgraphicsResource pResource) {
            return &pResource->array == pCopy->srcArray;
        });
        if (it == driver.resources.end() || !(*it)->bMapped)
            return Cuda_InvalidHandle;
        // The last row needs only its width, not a full pitch: 3 rows of 100 bytes at pitch 256
        // take 2 * 256 + 100 = 612 bytes.
        uint8_t* pDestination = FindMemory(
            driver, pCopy->dstDevice + pCopy->dstY * pCopy->dstPitch + pCopy->dstXInBytes,
            (pCopy->Height - 1) * pCopy->dstPitch + pCopy->WidthInBytes);
        if (!pDestination)
            return Cuda_InvalidValue;
        const CUresult nResult = CopyFromTexture(*(*it)->array.pTexture, *pCopy, pDestination);
        // Only copies that succeeded are counted, and only where a control block exists.
        if (nResult == Cuda_Success)
            if (const std::optional<CVendorControl> control = CVendorControl::Open())
                ++(*control)->unComputeCopies;
        return nResult;
    });
}

} // extern "C"
#pragma GCC visibility pop

// These compare each function with the pointer type that callers declare for it, so a changed
// signature stops the build instead of breaking a call at run time.
static_assert(std::is_same_v<decltype(&cuInit), cuInit_t>);
static_assert(std::is_same_v<decltype(&cuD3D11GetDevice), cuD3D11GetDevice_t>);
static_assert(std::is_same_v<decltype(&cuCtxCreate_v2), cuCtxCreate_t>);
static_assert(std::is_same_v<decltype(&cuCtxDestroy_v2), cuCtxDestroy_t>);
static_assert(std::is_same_v<decltype(&cuCtxPopCurrent_v2), cuCtxPopCurrent_t>);
static_assert(std::is_same_v<decltype(&cuCtxPushCurrent_v2), cuCtxPushCurrent_t>);
static_assert(
    std::is_same_v<decltype(&cuGraphicsD3D11RegisterResource), cuGraphicsD3D11RegisterResource_t>);
static_assert(
    std::is_same_v<decltype(&cuGraphicsResourceSetMapFlags_v2), cuGraphicsResourceSetMapFlags_t>);
static_assert(
    std::is_same_v<decltype(&cuGraphicsUnregisterResource), cuGraphicsUnregisterResource_t>);
static_assert(std::is_same_v<decltype(&cuGraphicsMapResources), cuGraphicsMapResources_t>);
static_assert(std::is_same_v<decltype(&cuGraphicsSubResourceGetMappedArray),
                             cuGraphicsSubResourceGetMappedArray_t>);
static_assert(std::is_same_v<decltype(&cuGraphicsUnmapResources), cuGraphicsUnmapResources_t>);
static_assert(std::is_same_v<decltype(&cuMemAlloc_v2), cuMemAlloc_t>);
static_assert(std::is_same_v<decltype(&cuMemcpy2D_v2), cuMemcpy2D_t>);
static_assert(std::is_same_v<decltype(&cuMemFree_v2), cuMemFree_t>);
