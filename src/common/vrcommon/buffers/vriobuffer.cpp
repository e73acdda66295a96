/*
 * Gives out handles to cursors on shared rings and forwards reads and writes to them. Open derives
 * the ring's id from the path and enters a cursor under a new handle; the other calls look that
 * handle up. The mutex covers only the map, so copying data runs outside it.
 */
#include "vrcommon/buffers/vriobuffer.h"

#include "os/process.h"
#include "tandril/containerhandles.h"
#include "vrcommon/buffers/iobuffercursor.h"
#include "vrcore/encoding.h"

#include <atomic>
#include <cstring>

using namespace vr;

namespace {
// Leaves the top four bits of a handle clear once the id is shifted up by 32. Process 0x1234 with
// handle number 5 gives 0x0000123400000005.
constexpr uint32_t k_unProcessIdMask = 0x0FFFFFFF;
// Shared by all CVRIOBuffer objects in the process, as they have the same prefix and would
// otherwise give out equal handles.
std::atomic<uint32_t> g_unNextHandleNumber = 0;
} // namespace

CVRIOBuffer::CVRIOBuffer(IVRPropertiesInternal& properties)
    : m_properties(properties),
      m_ulHandlePrefix(uint64_t{os::GetCurrentProcessId() & k_unProcessIdMask} << 32) {}

std::shared_ptr<CIOBufferCursor> CVRIOBuffer::Find(IOBufferHandle_t ulBuffer) {
    const std::scoped_lock lock(m_mutex);
    const auto found = m_cursors.find(ulBuffer);
    return found != m_cursors.end() ? found->second : nullptr;
}

EIOBufferError CVRIOBuffer::Open(const char* pchPath, EIOBufferMode eMode, uint32_t unElementSize,
                                 uint32_t unElementCount, IOBufferHandle_t* pulBuffer) {
    // Set before any check, so that every later failure leaves the caller with an invalid handle.
    if (pulBuffer)
        *pulBuffer = k_ulInvalidIOBufferHandle;
    if (!pulBuffer || unElementSize == 0 || !pchPath || !*pchPath)
        return IOBuffer_InvalidArgument;

    // The id depends only on the bytes of the path, so processes agree on it without exchanging
    // anything. Paths that differ in case count as different.
    const PropertyContainerHandle_t ulBufferId =
        MakeContainerHandle(ContainerKind_IOBuffer, ComputeCRC32(0, pchPath, std::strlen(pchPath)));
    auto pCursor = std::make_shared<CIOBufferCursor>(ulBufferId, eMode);
    if (const EIOBufferError eError = pCursor->Open(unElementSize, unElementCount))
        return eError;
    m_properties.CreateSharedContainer(ulBufferId);

    *pulBuffer = m_ulHandlePrefix | g_unNextHandleNumber++;
    const std::scoped_lock lock(m_mutex);
    // Entered last, so a handle is in the map only once its ring is open.
    m_cursors.emplace(*pulBuffer, std::move(pCursor));
    return IOBuffer_Success;
}

EIOBufferError CVRIOBuffer::Close(IOBufferHandle_t ulBuffer) {
    std::unique_lock lock(m_mutex);
    // If another thread is still copying, its pointer from Find keeps the cursor alive, and the
    // cursor goes when that thread is done.
    const auto cursor = m_cursors.extract(ulBuffer);
    // The cursor takes the ring's mutex as it goes, which another process may keep for a while.
    lock.unlock();
    return cursor ? IOBuffer_Success : IOBuffer_InvalidHandle;
}

EIOBufferError CVRIOBuffer::Read(IOBufferHandle_t ulBuffer, void* pDestination, uint32_t unSize,
                                 uint32_t* punBytesRead) {
    // Cleared before the handle is looked up, so even a call with an invalid handle reports no
    // bytes.
    if (punBytesRead)
        *punBytesRead = 0;
    const auto pCursor = Find(ulBuffer);
    if (!pCursor)
        return IOBuffer_InvalidHandle;
    // A null destination is fine for a read of zero bytes, which still reaches the cursor.
    if (!punBytesRead || (!pDestination && unSize > 0))
        return IOBuffer_InvalidArgument;
    return pCursor->Read({static_cast<std::byte*>(pDestination), unSize}, punBytesRead);
}

EIOBufferError CVRIOBuffer::Write(IOBufferHandle_t ulBuffer, const void* pSource, uint32_t unSize) {
    const auto pCursor = Find(ulBuffer);
    if (!pCursor)
        return IOBuffer_InvalidHandle;
    if (!pSource && unSize > 0)
        return IOBuffer_InvalidArgument;
    return pCursor->Write({static_cast<const std::byte*>(pSource), unSize});
}

PropertyContainerHandle_t CVRIOBuffer::GetPropertyContainer(IOBufferHandle_t ulBuffer) {
    const auto pCursor = Find(ulBuffer);
    return pCursor ? pCursor->GetBufferId() : k_ulInvalidPropertyContainer;
}

bool CVRIOBuffer::HasReaders(IOBufferHandle_t ulBuffer) {
    const auto pCursor = Find(ulBuffer);
    return pCursor && pCursor->HasReaders();
}
