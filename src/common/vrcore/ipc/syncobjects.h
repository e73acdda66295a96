#pragma once

#include "os/blockguard/guardedblocks.h"
#include "os/filedescriptor.h"
#include "vrcore/thread.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

/// What the objects that processes share can do. Each is open from its making to its destruction,
/// and may be used from any thread. sharedresourcenamespace.h makes them.
namespace IPC {

using ::k_unWaitForever;

class ISyncObject {
public:
    virtual ~ISyncObject() = default;

    /// True when the event was signalled, or the mutex taken, within the time.
    virtual bool Wait(uint32_t unTimeoutMs) = 0;
};

class IEvent : public ISyncObject {
public:
    virtual void Set() = 0;
    virtual void Reset() = 0;
};

/// A recursive mutex. When its holder dies, it passes to the next waiter.
class IMutex : public ISyncObject {
public:
    /// False when the calling thread does not hold the mutex.
    virtual bool Release() = 0;

    /// A descriptor by which another process can open it: see CIPCPipe::ExportHandle.
    virtual os::CResult<os::CFileDescriptor> Export() const = 0;

    // The spelling that the standard scoped locks need.
    void lock() { Wait(k_unWaitForever); }
    void unlock() { Release(); }
};

enum class ESharedMemAccess : uint32_t {
    ReadOnly = 1,
    ReadWrite = 2,
};

/// A mapped section, zero-filled when it is new.
class ISharedMem {
public:
    virtual ~ISharedMem() = default;

    virtual void* GetPointer() const = 0;

    /// The mapped size: that of the whole section, which may be more than was asked for.
    virtual size_t GetSize() const = 0;

    /// A further read-write section that lives as long as this one, whoever maps it. Null on
    /// failure, and without bCreate also when it does not exist.
    virtual std::unique_ptr<ISharedMem> OpenPart(std::string_view sName, uint32_t unSize,
                                                 bool bCreate) const = 0;

    /// A descriptor by which another process can open it: see CIPCPipe::ExportHandle.
    virtual os::CResult<os::CFileDescriptor> Export() const = 0;

    /// Moves each time another process cut the section short or grew it, once it is whole again,
    /// which leaves it zero: whoever publishes in it then writes that again.
    virtual unsigned GetChangeCount() const = 0;

    /// How the section is made anew, and written again in each holder, after another process cut
    /// it short: see os::BlockRemake_t. Set empty before the hooks' objects go.
    virtual void SetRemake(os::BlockRemake_t remake) const = 0;
};

} // namespace IPC
