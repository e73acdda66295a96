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
    // Larger where another process has grown the file: the event is at its start all the same.
    if (memory->Size() < sizeof(CEvent))
        return CError(EINVAL);
    const EReset eReset = static_cast<const CEvent*>(memory->Data())->GetReset() == EReset::Manual
                              ? EReset::Manual
                              : EReset::Auto;
    // Made anew as set: a Set lost with the cut would leave its waiter asleep. So is a Set that
    // went to the pages that stood in for the block, where the block was remade before it.
    memory->SetRemake({
        .initialize = [eReset](void* pMemory) { new (pMemory) CEvent(eReset, true); },
        .wake = [](void* pMemory) { static_cast<const CEvent*>(pMemory)->WakeAll(); },
        .carryOver =
            [eReset](void* pStandIn, void* pBlock) {
                const auto& standIn = *static_cast<const CEvent*>(pStandIn);
                auto& block = *static_cast<CEvent*>(pBlock);
                if (standIn.IsSetAs(eReset))
                    eReset == EReset::Auto ? block.SetAuto() : block.SetManual();
                standIn.WakeAll();
            },
    });
    return CNamedEvent(*std::move(memory), eReset);
}

void CNamedEvent::Set() {
    m_eReset == EReset::Auto ? Event().SetAuto() : Event().SetManual();
}

void CNamedEvent::Reset() {
    m_eReset == EReset::Auto ? Event().ResetAuto() : Event().ResetManual();
}

bool CNamedEvent::Wait(CDeadline deadline) {
    return m_eReset == EReset::Auto ? Event().WaitAuto(deadline) : Event().WaitManual(deadline);
}

} // namespace os
