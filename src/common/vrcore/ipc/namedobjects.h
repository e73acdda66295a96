#pragma once

#include "os/namedevent.h"
#include "os/namedmutex.h"
#include "os/sharedmemory.h"
#include "vrcore/ipc/syncobjects.h"

#include <memory>
#include <string_view>
#include <utility>

// Each Create opens the object of that name or creates it, and answers null, with a log line, on
// failure. *pbCreated tells whether this call created it; only then do the initial values apply.
namespace IPC {

/// Ends the name of every object of this layer.
inline constexpr std::string_view k_svWrapperSuffix = "-IPCWrapper";

class Win32Event final : public IEvent {
public:
    static std::unique_ptr<IEvent> Create(std::string_view sName, bool bManualReset,
                                          bool bInitialState, bool* pbCreated = nullptr);

    explicit Win32Event(os::CNamedEvent event) : m_event(std::move(event)) {}

    bool Wait(uint32_t unTimeoutMs) override;
    void Set() override { m_event.Set(); }
    void Reset() override { m_event.Reset(); }

private:
    os::CNamedEvent m_event;
};

class Win32Mutex final : public IMutex {
public:
    static std::unique_ptr<IMutex> Create(std::string_view sName, bool bInitialOwner,
                                          bool* pbCreated = nullptr);
    /// Null, quietly, when no process holds the name: creates nothing.
    static std::unique_ptr<IMutex> Open(std::string_view sName);
    static std::unique_ptr<IMutex> CreateFromHandle(const os::CFileDescriptor& handle);

    explicit Win32Mutex(os::CNamedMutex mutex) : m_mutex(std::move(mutex)) {}

    bool Wait(uint32_t unTimeoutMs) override;
    bool Release() override { return m_mutex.Unlock(); }
    os::CResult<os::CFileDescriptor> Export() const override { return m_mutex.Export(); }

private:
    os::CNamedMutex m_mutex;
};

class Win32SharedMemory final : public ISharedMem {
public:
    /// Both refuse an existing section that is smaller than unSize.
    static std::unique_ptr<ISharedMem> Create(std::string_view sName, uint32_t unSize,
                                              ESharedMemAccess eAccess, bool* pbCreated = nullptr);
    static std::unique_ptr<ISharedMem> CreateFromHandle(const os::CFileDescriptor& handle,
                                                        uint32_t unSize, ESharedMemAccess eAccess);
    /// Only a section that another process holds; null when there is none.
    static std::unique_ptr<ISharedMem> Open(std::string_view sName, uint32_t unSize,
                                            ESharedMemAccess eAccess);

    explicit Win32SharedMemory(os::CSharedMemory memory) : m_memory(std::move(memory)) {}

    void* GetPointer() const override { return m_memory.Data(); }
    size_t GetSize() const override { return m_memory.Size(); }
    std::unique_ptr<ISharedMem> OpenPart(std::string_view sName, uint32_t unSize,
                                         bool bCreate) const override;
    os::CResult<os::CFileDescriptor> Export() const override { return m_memory.Export(); }
    unsigned GetChangeCount() const override { return m_memory.ChangeCount(); }
    void SetRemake(os::BlockRemake_t remake) const override {
        m_memory.SetRemake(std::move(remake));
    }

private:
    os::CSharedMemory m_memory;
};

} // namespace IPC
