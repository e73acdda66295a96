#include "gpu/sharing/sharedobject.h"

#include "gpu/sharing/memorybroker.h"
#include "gpu/vulkan/report.h"

#include <algorithm>
#include <cerrno>

namespace gpu {
namespace {

/// Some interfaces carry a handle as a signed number.
constexpr uint32_t k_unHandleCount = INT32_MAX;
constexpr int64_t k_nTicksPerHandle = 100'000;

/// Handles follow the clock, so one comes round again only after two and a half days, even if all
/// processes of the system have ended in between.
SharedHandle_t ProposeHandle() {
    static std::mutex s_mutex;
    static int64_t s_nLast = 0;
    const std::scoped_lock lock(s_mutex);
    s_nLast = std::max(s_nLast + 1, os::GetTicks() / k_nTicksPerHandle);
    return static_cast<SharedHandle_t>(s_nLast % k_unHandleCount) + 1;
}

} // namespace

CSharedObject::CSharedObject(SharedHandle_t hShared, os::CSharedMemory record)
    : m_hShared(hShared), m_record(std::move(record)), m_description(GetRecord().description) {
    // Every holder knows what the record describes, so whichever makes it anew after another
    // process cut it short writes that again, and the handle opens as before.
    m_record.SetRemake({.initialize = [description = m_description](void* pData) {
        new (pData) SharedRecord_t{.description = description};
    }});
}

CSharedObject::~CSharedObject() {
    if (m_pBroker)
        m_pBroker->Withdraw(m_hShared, GetRecord());
}

std::shared_ptr<CSharedObject> CSharedObject::Create(const SharedDescription_t& description,
                                                     os::CFileDescriptor memory) {
    for (;;) {
        const SharedHandle_t hShared = ProposeHandle();
        auto record = os::CSharedMemory::OpenOrCreate(
            GetRecordName(hShared), sizeof(SharedRecord_t), os::EAccess::ReadWrite,
            [&](void* pData) { new (pData) SharedRecord_t{.description = description}; });
        if (!record) {
            Log(ELogLevel::Error, "Cannot make a shared handle: %s", record.Error().Text().c_str());
            return nullptr;
        }
        if (!record->WasCreated())
            continue;
        std::shared_ptr<CSharedObject> pObject(new CSharedObject(hShared, std::move(*record)));
        if (pObject->OfferMemory(std::move(memory)))
            return pObject;
        Log(ELogLevel::Error, "Cannot share the memory of shared handle 0x%x", hShared);
        return nullptr;
    }
}

std::shared_ptr<CSharedObject> CSharedObject::Open(SharedHandle_t hShared, ESharedKind eKind,
                                                   os::CRepeatedProblems& problems) {
    auto record = os::CSharedMemory::Open(GetRecordName(hShared));
    if (!record && record.Error().Code() == EACCES) {
        problems.Report(hShared, "Shared handle 0x%x belongs to another user", hShared);
        return nullptr;
    }
    if (!record || record->Size() < sizeof(SharedRecord_t)) {
        problems.Report(hShared, "Shared handle 0x%x is not held by any process", hShared);
        return nullptr;
    }
    std::shared_ptr<CSharedObject> pObject(new CSharedObject(hShared, std::move(*record)));
    if (pObject->m_description.eKind != eKind) {
        problems.Report(hShared, "Shared handle 0x%x is of another kind of object", hShared);
        return nullptr;
    }
    if (!pObject->OfferMemory({})) {
        problems.Report(hShared, "No holder of shared handle 0x%x answers", hShared);
        return nullptr;
    }
    problems.Pass(hShared);
    return pObject;
}

/// Without memory, fetches it from a holder.
bool CSharedObject::OfferMemory(os::CFileDescriptor memory) {
    if (m_description.eKind == ESharedKind::Fence)
        return true;
    auto pBroker = CMemoryBroker::Acquire();
    if (!pBroker)
        return false;
    if (!memory)
        memory = pBroker->Fetch(m_hShared, GetRecord());
    if (!memory)
        return false;
    pBroker->Offer(m_hShared, GetRecord(), std::move(memory));
    m_pBroker = std::move(pBroker);
    return true;
}

os::CFileDescriptor CSharedObject::CopyMemory() const {
    return m_pBroker->Fetch(m_hShared, GetRecord());
}

} // namespace gpu
