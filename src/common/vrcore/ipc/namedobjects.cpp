/*
 * Wraps the operating system's named events, mutexes and shared memory in the IPC interfaces,
 * turning error results into null pointers. The functions that take a name for a new or existing
 * object add a common suffix, call the os layer and log failures, while imports work from a
 * descriptor. Shared memory also passes through a size check before it is wrapped, whichever way
 * it was obtained.
 */
#include "vrcore/ipc/namedobjects.h"

#include "vrcore/assert.h"

namespace IPC {
namespace {

// Create and Open must both build the name here, or they would reach different kernel objects for
// the same sName.
std::string GetKernelName(std::string_view sName) {
    return std::string(sName).append(k_svWrapperSuffix);
}

void ReportCreated(bool* pbCreated, bool bCreated) {
    if (pbCreated)
        *pbCreated = bCreated;
}

void LogOpenFailure(const char* pchKind, const std::string& sKernelName, os::CError error) {
    if (error.IsAccessDenied()) {
        LogInfo("[IPC] Failed to open %s %s because access was denied\n", pchKind,
                sKernelName.c_str());
    } else {
        LogInfo("[IPC] Failed creating %s %s: %s\n", pchKind, sKernelName.c_str(),
                error.Text().c_str());
    }
}

// The switch has no default, so a compiler can warn about an enumerator without a case. A value
// cast from outside the enum falls through to the log line and yields nullopt, which callers turn
// into null.
std::optional<os::EAccess> ToOsAccess(ESharedMemAccess eAccess) {
    switch (eAccess) {
    case ESharedMemAccess::ReadOnly:
        return os::EAccess::ReadOnly;
    case ESharedMemAccess::ReadWrite:
        return os::EAccess::ReadWrite;
    }
    LogInfo("[IPC] SharedMem access invalid: %x\n", static_cast<uint32_t>(eAccess));
    return std::nullopt;
}

// An object found under the name keeps the size it was made with, which may differ from the
// request. Asking for 4096 bytes accepts a mapping of 8192 but refuses one of 2048, as users would
// run past its end. The mapping is owned by the parameter, so a refusal drops it.
std::unique_ptr<ISharedMem> WrapIfLargeEnough(os::CSharedMemory memory, uint32_t unSize,
                                              const std::string& sName) {
    if (memory.Size() < unSize) {
        // The first number is the size asked for, the second the size found.
        LogInfo("[IPC] Warning, existing file mapping for %s (%u) is too small (%zu)\n",
                sName.c_str(), unSize, memory.Size());
        VR_ASSERT_FAILED("nExistingSize >= nSize");
        return nullptr;
    }
    return std::make_unique<Win32SharedMemory>(std::move(memory));
}

} // namespace

std::unique_ptr<IEvent> Win32Event::Create(std::string_view sName, bool bManualReset,
                                           bool bInitialState, bool* pbCreated) {
    const std::string sKernelName = GetKernelName(sName);
    auto event = os::CNamedEvent::OpenOrCreate(
        sKernelName, bManualReset ? os::EReset::Manual : os::EReset::Auto, bInitialState);
    // Comes before the failure check so that the caller's flag is written on failure too; the &&
    // keeps WasCreated from being read from an empty result.
    ReportCreated(pbCreated, event && event->WasCreated());
    if (!event) {
        LogOpenFailure("event", sKernelName, event.Error());
        return nullptr;
    }
    return std::make_unique<Win32Event>(*std::move(event));
}

bool Win32Event::Wait(uint32_t unTimeoutMs) {
    return m_event.Wait(os::TimeoutFromMilliseconds(unTimeoutMs));
}

// bInitialOwner counts only when this call made the mutex. A caller that finds an existing one
// gets it unlocked by this call, and needs pbCreated to tell the cases apart.
std::unique_ptr<IMutex> Win32Mutex::Create(std::string_view sName, bool bInitialOwner,
                                           bool* pbCreated) {
    const std::string sKernelName = GetKernelName(sName);
    auto mutex = os::CNamedMutex::OpenOrCreate(sKernelName);
    const bool bCreated = mutex && mutex->WasCreated();
    ReportCreated(pbCreated, bCreated);
    if (!mutex) {
        LogOpenFailure("mutex", sKernelName, mutex.Error());
        return nullptr;
    }
    auto pMutex = std::make_unique<Win32Mutex>(*std::move(mutex));
    if (bCreated && bInitialOwner)
        pMutex->lock();
    return pMutex;
}

std::unique_ptr<IMutex> Win32Mutex::Open(std::string_view sName) {
    const std::string sKernelName = GetKernelName(sName);
    auto mutex = os::CNamedMutex::Open(sKernelName);
    if (!mutex) {
        // A missing mutex is an ordinary answer to Open and stays out of the log; other errors are
        // logged. Both return null.
        if (!mutex.Error().IsNotFound())
            LogOpenFailure("mutex", sKernelName, mutex.Error());
        return nullptr;
    }
    return std::make_unique<Win32Mutex>(*std::move(mutex));
}

// Logs nothing itself: a caller has to report the null, as CVRIPCSharedState::InitFromHandles
// does.
std::unique_ptr<IMutex> Win32Mutex::CreateFromHandle(const os::CFileDescriptor& handle) {
    auto mutex = os::CNamedMutex::Import(handle);
    return mutex ? std::make_unique<Win32Mutex>(*std::move(mutex)) : nullptr;
}

bool Win32Mutex::Wait(uint32_t unTimeoutMs) {
    // A deadline long past only tries, so that a free mutex costs no reading of the clock. A busy
    // one is looked at for a holder that has gone before any wait: a block that was cut and made
    // anew, or whose holder died, is taken at once.
    if (os::IsLocked(m_mutex.Lock(os::CDeadline::AtTicks(0))))
        return true;
    // Wait(0) ends after the single try above, while Wait(250) makes that try and then a second
    // call that may block for up to 250 ms.
    return unTimeoutMs != 0 && os::IsLocked(m_mutex.Lock(os::TimeoutFromMilliseconds(unTimeoutMs)));
}

std::unique_ptr<ISharedMem> Win32SharedMemory::Create(std::string_view sName, uint32_t unSize,
                                                      ESharedMemAccess eAccess, bool* pbCreated) {
    // Gives the flag a value for the early returns below; it is written again once the mapping is
    // open.
    ReportCreated(pbCreated, false);
    const auto eOsAccess = ToOsAccess(eAccess);
    if (!eOsAccess)
        return nullptr;

    const std::string sKernelName = GetKernelName(sName);
    auto memory = os::CSharedMemory::OpenOrCreate(sKernelName, unSize, *eOsAccess);
    if (!memory) {
        LogOpenFailure("file mapping", sKernelName, memory.Error());
        return nullptr;
    }
    // Set before the size check, so a null result can still come with the flag true or false
    // according to what was opened.
    ReportCreated(pbCreated, memory->WasCreated());
    // Only callers that passed pbCreated get this line.
    if (pbCreated && !*pbCreated)
        LogInfo("[IPC] Existing file mapping for %s was found\n", sKernelName.c_str());
    return WrapIfLargeEnough(*std::move(memory), unSize, sKernelName);
}

// Never creates the section; unSize only sets the least size accepted. Unlike Win32Mutex::Open, it
// also logs when nothing has the name.
std::unique_ptr<ISharedMem> Win32SharedMemory::Open(std::string_view sName, uint32_t unSize,
                                                    ESharedMemAccess eAccess) {
    const auto eOsAccess = ToOsAccess(eAccess);
    if (!eOsAccess)
        return nullptr;
    const std::string sKernelName = GetKernelName(sName);
    auto memory = os::CSharedMemory::Open(sKernelName, *eOsAccess);
    if (!memory) {
        LogOpenFailure("file mapping", sKernelName, memory.Error());
        return nullptr;
    }
    return WrapIfLargeEnough(*std::move(memory), unSize, sKernelName);
}

std::unique_ptr<ISharedMem> Win32SharedMemory::CreateFromHandle(const os::CFileDescriptor& handle,
                                                                uint32_t unSize,
                                                                ESharedMemAccess eAccess) {
    const auto eOsAccess = ToOsAccess(eAccess);
    if (!eOsAccess)
        return nullptr;

    auto memory = os::CSharedMemory::Import(handle, *eOsAccess);
    if (!memory) {
        LogInfo("[IPC] Failed mapping view\n");
        return nullptr;
    }
    // An import has no name, so this text stands in for one in the size warning.
    return WrapIfLargeEnough(*std::move(memory), unSize, "an imported handle");
}

// The name goes to the open memory object as given, without the kernel suffix, and no access mode
// is passed. The part gets the same size check as a whole section, also when bCreate is set.
std::unique_ptr<ISharedMem> Win32SharedMemory::OpenPart(std::string_view sName, uint32_t unSize,
                                                        bool bCreate) const {
    auto part = m_memory.OpenPart(sName, unSize, bCreate);
    if (!part) {
        LogOpenFailure("file mapping", std::string(sName), part.Error());
        return nullptr;
    }
    return WrapIfLargeEnough(*std::move(part), unSize, std::string(sName));
}

} // namespace IPC
