#pragma once

#include "os/event.h"
#include "os/sharedmemory.h"

namespace os {

/// An event that processes share by name. Its creator decides how it resets and how it starts.
class CNamedEvent {
public:
    static CResult<CNamedEvent> OpenOrCreate(std::string_view sName, EReset eReset = EReset::Auto,
                                             bool bInitiallySet = false);
    static CResult<CNamedEvent> Import(const CFileDescriptor& file);

    void Set();
    void Reset();

    /// False when the deadline passed.
    bool Wait(CDeadline deadline = k_forever);

    bool WasCreated() const { return m_memory.WasCreated(); }
    CResult<CFileDescriptor> Export() const { return m_memory.Export(); }

private:
    CNamedEvent(CSharedMemory memory, EReset eReset)
        : m_memory(std::move(memory)), m_eReset(eReset) {}
    static CResult<CNamedEvent> Wrap(CResult<CSharedMemory> memory);
    CEvent& Event() { return *static_cast<CEvent*>(m_memory.Data()); }

    CSharedMemory m_memory;
    /// As its creator made it. Read once: a block cut short reads as zero, and zero is Auto.
    EReset m_eReset;
};

} // namespace os
