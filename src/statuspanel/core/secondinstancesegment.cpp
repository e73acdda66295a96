#include "statuspanel/core/secondinstancesegment.h"

#include "os/runfolder.h"
#include "statuspanel/core/secondinstancerecords.h"
#include "vrcore/log.h"

#include <atomic>
#include <cstdio>
#include <span>
#include <utility>

namespace {

std::span<uint8_t> Bytes(QSharedMemory& memory) {
    const auto unSize = static_cast<size_t>(std::min<qsizetype>(memory.size(), 0x7fffffff));
    return {static_cast<uint8_t*>(memory.data()), unSize};
}

/// Holds the segment's lock for a scope.
class CSegmentLock {
public:
    explicit CSegmentLock(QSharedMemory& memory) : m_memory(memory), m_bLocked(memory.lock()) {}
    ~CSegmentLock() {
        if (m_bLocked)
            m_memory.unlock();
    }
    explicit operator bool() const { return m_bLocked; }

private:
    QSharedMemory& m_memory;
    bool m_bLocked;
};

} // namespace

CSecondInstanceSegment::CSecondInstanceSegment() {
    m_memory.setKey(Key());
}

CSecondInstanceSegment::~CSecondInstanceSegment() = default;

QString CSecondInstanceSegment::Key() {
    const auto folder = os::GetRunFolder();
    return QStringLiteral("statuspanel_secondinstance:") +
           QString::fromStdString(folder ? *folder : std::string{});
}

bool CSecondInstanceSegment::Create() {
    if (!m_memory.create(k_nSize) && m_memory.error() == QSharedMemory::AlreadyExists) {
        // Only one instance runs, so nobody uses a segment that is there already but a second start
        // that is just writing to it, or nobody at all when an instance was killed: then the last
        // one to let go of it removes it.
        if (m_memory.attach()) {
            m_memory.detach();
            LogWithLevel(LogLevel_Warning, "Reaped dangling shared memory segment\n");
        }
        if (!m_memory.create(k_nSize) && !m_memory.attach()) {
            LogInfo("[System] Unable to create the second instance segment: %s\n",
                    qPrintable(m_memory.errorString()));
            return false;
        }
    } else if (!m_memory.isAttached()) {
        LogInfo("[System] Unable to create the second instance segment: %s\n",
                qPrintable(m_memory.errorString()));
        return false;
    }
    if (const CSegmentLock lock(m_memory); lock)
        Bytes(m_memory)[0] = 0;
    return true;
}

bool CSecondInstanceSegment::Forward(std::string_view svCommandLine) {
    // A second start opens no log of its own, so it tells its standard error.
    QSharedMemory memory(Key());
    if (!memory.attach(QSharedMemory::ReadWrite)) {
        std::fprintf(stderr, "statuspanel: no running instance takes command lines yet\n");
        return false;
    }
    EAppendRecord eResult = EAppendRecord::NoRoom;
    if (const CSegmentLock lock(memory); lock)
        eResult = AppendSecondInstanceRecord(Bytes(memory), svCommandLine);
    memory.detach();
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
    if (m_bExecuting || !m_memory.isAttached())
        return;
    // A look without the lock first: writers set the first length byte last, so an empty list
    // costs no lock, and a process that is stopped while it polls holds none.
    if (std::atomic_ref<uint8_t>(Bytes(m_memory)[0]).load(std::memory_order_acquire) == 0)
        return;
    const CSegmentLock lock(m_memory);
    if (!lock)
        return;
    const std::span<uint8_t> bytes = Bytes(m_memory);
    if (bytes[0] == 0)
        return;
    m_bExecuting = true;
    for (const std::string& sRecord : ReadSecondInstanceRecords(bytes))
        execute(sRecord);
    bytes[0] = 0;
    m_bExecuting = false;
}
