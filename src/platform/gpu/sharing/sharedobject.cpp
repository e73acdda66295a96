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
    : m_hShared(hShared), m_record(std::move(record)), m_description(GetRecord().description) {}

CSharedObject::~CSharedObject() {
    // Returns once the watcher is done with this object, which it calls no more.
    m_record.SetRemake({});
    if (m_pBroker)
        m_pBroker->Withdraw(m_hShared, GetRecord());
}

void CSharedObject::KeepRecord() {
    m_record.SetRemake({
        .initialize = [this](void* pData) { Remake(*new (pData) SharedRecord_t{}); },
        // Whoever slept on the pages that stood in looks again, at the record.
        .carryOver = [](void* pStandIn,
                        void*) { static_cast<SharedRecord_t*>(pStandIn)->sync.Announce(); },
        .republish = [this](void* pData) { Republish(*static_cast<SharedRecord_t*>(pData)); },
    });
}

// Every holder knows what the record describes, so whichever makes it anew writes that again, and
// the handle opens as before. Who held the mutex only the holder knows: until it writes that again,
// the mutex reads as abandoned, so that a waiter for a key that nobody will give takes it.
void CSharedObject::Remake(SharedRecord_t& record) const {
    record.description = m_description;
    if (m_description.eKind != ESharedKind::Fence)
        record.sync.ulOwner = SyncState_t::k_ulAbandoned;
}

void CSharedObject::Republish(SharedRecord_t& record) const {
    if (m_pBroker)
        m_pBroker->Reenter(m_hShared, record);
    if (m_description.eKind == ESharedKind::Fence) {
        const uint64_t ulKept = m_ulFenceValue;
        uint64_t ulFound = record.sync.ulValue;
        while (ulFound < ulKept && !record.sync.ulValue.compare_exchange_weak(ulFound, ulKept)) {
        }
        if (ulFound < ulKept)
            record.sync.Announce();
        return;
    }
    const std::scoped_lock lock(m_holdMutex);
    uint64_t ulOwner = SyncState_t::k_ulAbandoned;
    if (m_hold.ulOwner == SyncState_t::k_ulFree ||
        !record.sync.ulOwner.compare_exchange_strong(ulOwner, m_hold.ulOwner))
        return;
    record.sync.ulValue = m_hold.ulKey;
    record.sync.Announce();
}

void CSharedObject::KeepMutexHold(uint64_t ulOwner, uint64_t ulKey) {
    const std::scoped_lock lock(m_holdMutex);
    m_hold = {.ulOwner = ulOwner, .ulKey = ulKey};
}

void CSharedObject::DropMutexHold(uint64_t ulOwner) {
    const std::scoped_lock lock(m_holdMutex);
    if (m_hold.ulOwner == ulOwner)
        m_hold = {};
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
        if (pObject->OfferMemory(std::move(memory))) {
            pObject->KeepRecord();
            return pObject;
        }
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
    pObject->KeepRecord();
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
