#include "os/namedevent.h"

#include <new>

namespace os {

CResult<CNamedEvent> CNamedEvent::OpenOrCreate(std::string_view sName, EReset eReset,
                                               bool bInitiallySet) {
    return Wrap(CSharedMemory::OpenOrCreate(
        std::string(sName) + ".event", sizeof(CEvent), EAccess::ReadWrite,
        [&](void* pMemory) { new (pMemory) CEvent(eReset, bInitiallySet); }));
}

CResult<CNamedEvent> CNamedEvent::Import(const CFileDescriptor& file) {
    return Wrap(CSharedMemory::Import(file));
}

CResult<CNamedEvent> CNamedEvent::Wrap(CResult<CSharedMemory> memory) {
    if (!memory)
        return memory.Error();
    if (memory->Size() != sizeof(CEvent))
        return CError(EINVAL);
    return CNamedEvent(*std::move(memory));
}

} // namespace os
