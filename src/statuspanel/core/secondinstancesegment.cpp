#include "statuspanel/core/secondinstancesegment.h"

#include "statuspanel/core/secondinstancerecords.h"
#include "vrcore/log.h"

#include <atomic>
#include <cstdio>
#include <span>
#include <utility>

namespace {

/// A second start waits this long for an instance that is busy with the list; a stopped instance
/// must not hold it for ever.
constexpr auto k_forwardWait = std::chrono::seconds(5);
/// The instance tries again at its next poll.
constexpr auto k_executeWait = std::chrono::milliseconds(50);

std::span<uint8_t> Bytes(const os::CSharedMemory& memory) {
    return {static_cast<uint8_t*>(memory.Data()), memory.Size()};
}

/// Holds the segment's mutex for a scope.
class CSegmentLock {
public:
    CSegmentLock(os::CNamedMutex& mutex, std::chrono::milliseconds wait)
        : m_mutex(mutex), m_bLocked(os::IsLocked(mutex.Lock(os::CDeadline(wait)))) {}
    ~CSegmentLock() {
        if (m_bLocked)
            m_mutex.Unlock();
    }
    explicit operator bool() const { return m_bLocked; }

private:
    os::CNamedMutex& m_mutex;
    bool m_bLocked;
};

} // namespace

CSecondInstanceSegment::CSecondInstanceSegment() = default;

CSecondInstanceSegment::~CSecondInstanceSegment() = default;

bool CSecondInstanceSegment::Create() {
    auto mutex = os::CNamedMutex::OpenOrCreate(k_pchMutexName);
    auto memory = mutex ? os::CSharedMemory::OpenOrCreate(k_pchName, k_unSize) : mutex.Error();
    if (!memory || memory->Size() < k_unSize) {
        LogInfo("[System] Unable to create the second instance segment: %s\n",
                memory ? "it is too small" : memory.Error().Text().c_str());
        return false;
    }
    m_mutex.emplace(*std::move(mutex));
    m_memory.emplace(*std::move(memory));
    if (const CSegmentLock lock(*m_mutex, k_forwardWait); lock)
        Bytes(*m_memory)[0] = 0;
    return true;
}

bool CSecondInstanceSegment::Forward(std::string_view svCommandLine) {
    // A second start opens no log of its own, so it tells its standard error.
    auto memory = os::CSharedMemory::Open(k_pchName);
    auto mutex = memory ? os::CNamedMutex::Open(k_pchMutexName) : memory.Error();
    if (!mutex) {
        if (mutex.Error().IsNotFound())
            std::fprintf(stderr, "statuspanel: no running instance takes command lines yet\n");
        else
            std::fprintf(stderr, "statuspanel: the running instance's segment is refused: %s\n",
                         mutex.Error().Text().c_str());
        return false;
    }
    EAppendRecord eResult = EAppendRecord::NoRoom;
    if (const CSegmentLock lock(*mutex, k_forwardWait); lock)
        eResult = AppendSecondInstanceRecord(Bytes(*memory), svCommandLine);
    if (eResult != EAppendRecord::Appended) {
        std::fprintf(stderr, "statuspanel: command line not forwarded (%s): %.*s\n",
                     AppendRecordResultName(eResult), static_cast<int>(svCommandLine.size()),
                     svCommandLine.data());
        return false;
    }
    return true;
}

void CSecondInstanceSegment::ExecuteRecords(
    const std::function<void(const std::string&)>& execute) {
    if (m_bExecuting || !m_memory)
        return;
    const std::span<uint8_t> bytes = Bytes(*m_memory);
    // A look without the lock first: writers set the first length byte last, so an empty list
    // costs no lock, and a process that is stopped while it polls holds none.
    if (std::atomic_ref<uint8_t>(bytes[0]).load(std::memory_order_acquire) == 0)
        return;
    const CSegmentLock lock(*m_mutex, k_executeWait);
    if (!lock || bytes[0] == 0)
        return;
    m_bExecuting = true;
    for (const std::string& sRecord : ReadSecondInstanceRecords(bytes))
        execute(sRecord);
    bytes[0] = 0;
    m_bExecuting = false;
}
