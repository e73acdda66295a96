/*
 * Keeps the state of the system's one panel in shared memory: who owns it, who has claimed it, its
 * description and its clock. Changes go through CWrite, which locks the named mutex, works on a
 * private copy and publishes that as it ends. Questions go through ReadState, which takes no named
 * mutex unless an owner or claimant has to restore a memory that was changed, and falls back on
 * the last state seen. A plug count tells one panel from the next, so that an old connector
 * neither reports nor alters a later panel.
 */
#include "rtpanel/panel/panelconnector.h"

#include "os/process.h"
#include "rtpanel/panel/publishedrecord.h"
#include "vrcore/log.h"

#include <algorithm>
#include <atomic>
#include <cstring>

/// The shared memory. Only writers take the mutex, so no process that holds it, or that was
/// stopped while it did, can hold up the presents and vsyncs that read the state.
struct CPanelConnector::Shared_t {
    CPublishedRecord<State_t> state;
};

/// The state for a writer, for as long as the mutex is held; false when it could not be taken.
/// What it changed is published as the lock ends, and so is a record that a writer left
/// unfinished, as it died in the middle of a write.
class CPanelConnector::CWrite {
public:
    // Test the object before using it: without the lock the state is all zeros, and nothing done
    // to it is published.
    explicit CWrite(const CPanelConnector& connector)
        : m_connector(connector), m_bLocked(connector.LockForWrite()) {
        if (!m_bLocked)
            return;
        const CPublishedRecord<State_t>& record = connector.GetShared().state;
        m_bUnfinished = record.IsUnfinished();
        // Keeps a second copy, by which the destructor tells whether anything changed.
        m_original = m_state = record.ReadAsWritten();
    }
    CWrite(const CWrite&) = delete;
    ~CWrite() {
        if (!m_bLocked)
            return;
        // A caller that returns early without a change therefore publishes nothing. Publishing
        // comes before the unlock, so the next writer starts from this state.
        if (m_bUnfinished || std::memcmp(&m_state, &m_original, sizeof(State_t)) != 0)
            m_connector.Publish(m_state);
        m_connector.m_mutex.Unlock();
    }

    explicit operator bool() const { return m_bLocked; }
    State_t* operator->() { return &m_state; }

private:
    const CPanelConnector& m_connector;
    const bool m_bLocked;
    bool m_bUnfinished = false;
    State_t m_original{};
    State_t m_state{};
};

namespace {

// Zero stands for no process. An id left behind by a process that died counts as not alive, so it
// blocks nobody.
bool IsAlive(uint32_t unProcess) {
    return unProcess != 0 && os::IsProcessRunning(unProcess);
}

/// Another process kept the writers' lock, as this one last found.
std::atomic<bool> g_bStalled = false;

} // namespace

bool CPanelConnector::LockForWrite() const {
    const bool bStalled = g_bStalled.load(std::memory_order_relaxed);
    // The flag is shared by all connectors of this process: after one of them has waited the full
    // second in vain, the others try without waiting.
    const os::ELockResult eResult =
        m_mutex.Lock(bStalled ? os::Duration::zero() : os::Duration(k_stallTimeout));
    if (os::IsLocked(eResult)) {
        // The next time-out after this gets the full wait, and is logged again.
        g_bStalled.store(false, std::memory_order_relaxed);
        return true;
    }
    // exchange gives back the old value, so of several threads that time out together just one
    // logs.
    if (eResult == os::ELockResult::TimedOut && !g_bStalled.exchange(true)) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(k_stallTimeout);
        LogWithLevel(LogLevel_Error,
                     "%.*s has been held by another process for over %lld ms; the panel does not "
                     "change until it is free\n",
                     static_cast<int>(k_sWriterMutexName.size()), k_sWriterMutexName.data(),
                     static_cast<long long>(ms.count()));
    }
    return false;
}

bool PanelDescription_t::IsSound() const {
    // The first rate must be there because GetClock falls back on it. The limits themselves are
    // allowed: a side of 8192 is sound, 8193 is not.
    return unWidth > 0 && unWidth <= k_unMaxSide && unHeight > 0 && unHeight <= k_unMaxSide &&
           rates[0] != 0 && std::ranges::max(rates) <= k_unMaxRate;
}

bool PanelDescription_t::HasRate(uint32_t unRate) const {
    // Unused places hold 0, so without the first test 0 would pass as a rate of any panel with
    // fewer than eight.
    return unRate != 0 && std::ranges::find(rates, unRate) != rates.end();
}

std::unique_ptr<CPanelConnector> CPanelConnector::PlugIn(const PanelDescription_t& description,
                                                         uint32_t unRate) {
    auto pConnector = description.IsSound() && description.HasRate(unRate) ? Open() : nullptr;
    if (!pConnector)
        return nullptr;

    // Declared after pConnector, so it is destroyed first: the state is published and the mutex
    // unlocked while the connector still exists.
    CWrite state(*pConnector);
    if (!state || IsAlive(state->unOwnerProcess))
        return nullptr;
    // Raising the count, say from 3 to 4, cuts off the connectors that still hold 3: for them
    // IsPluggedIn turns false and SetRate fails.
    pConnector->m_unPlugCount = ++state->unPlugCount;
    pConnector->m_description = state->description = description;
    pConnector->m_bOwnsPanel = true;
    state->clock = CVsyncClock({.nTicks = os::GetTicks()}, unRate);
    // A claim on the panel before does not carry over to this one.
    state->unClaimingProcess = 0;
    state->unOwnerProcess = os::GetCurrentProcessId();
    return pConnector;
}

std::unique_ptr<CPanelConnector> CPanelConnector::Find() {
    auto pConnector = Open();
    if (!pConnector)
        return nullptr;

    const State_t state = pConnector->ReadState();
    pConnector->m_unPlugCount = state.unPlugCount;
    pConnector->m_description = state.description;
    // The description comes from shared memory, so it is checked here as well as in PlugIn. Memory
    // that no panel was ever plugged into has owner 0 and ends here too.
    if (!IsAlive(state.unOwnerProcess) || !pConnector->m_description.IsSound())
        return nullptr;
    return pConnector;
}

std::unique_ptr<CPanelConnector> CPanelConnector::Open() {
    auto memory = os::CSharedMemory::OpenOrCreate("PanelConnector", sizeof(Shared_t));
    auto mutex = os::CNamedMutex::OpenOrCreate(k_sWriterMutexName);
    // A block smaller than Shared_t is refused, as GetShared reads it without a check.
    if (!memory || !mutex || memory->Size() < sizeof(Shared_t))
        return nullptr;
    return std::unique_ptr<CPanelConnector>(
        new CPanelConnector(*std::move(memory), *std::move(mutex)));
}

CPanelConnector::CPanelConnector(os::CSharedMemory memory, os::CNamedMutex mutex)
    : m_memory(std::move(memory)), m_mutex(std::move(mutex)) {}

CPanelConnector::~CPanelConnector() {
    // A connector that only looked on has nothing to give back, so it does not wait for the lock.
    if (!m_bOwnsClaim && !m_bOwnsPanel)
        return;
    CWrite state(*this);
    // With another count the entries belong to a later panel and must stay as they are.
    if (!state || state->unPlugCount != m_unPlugCount)
        return;
    if (m_bOwnsClaim)
        state->unClaimingProcess = 0;
    if (m_bOwnsPanel)
        state->unOwnerProcess = 0;
}

CPanelConnector::Shared_t& CPanelConnector::GetShared() const {
    // Every process maps these same bytes, so the layout is pinned: 8 bytes of the record's own
    // and 88 of state.
    static_assert(sizeof(State_t) == 88 && sizeof(Shared_t) == 8 + sizeof(State_t));
    return *static_cast<Shared_t*>(m_memory.Data());
}

CPanelConnector::State_t CPanelConnector::ReadState() const {
    // Comes first, so that an owner or claimant puts its part back before the state is read.
    RestoreAfterChange();
    const std::optional<State_t> state = GetShared().state.Read();
    const std::scoped_lock lock(m_seenMutex);
    // Every panel that was ever plugged in has a count.
    if (state && state->unPlugCount != 0)
        m_seen = *state;
    return m_seen;
}

void CPanelConnector::RestoreAfterChange() const {
    const unsigned unChanges = m_memory.ChangeCount();
    // The usual case: the memory is as it was, and the question costs one comparison.
    if (unChanges == m_unChangesSeen.load(std::memory_order_relaxed))
        return;
    if (m_bOwnsPanel || m_bOwnsClaim) {
        CWrite state(*this);
        if (!state)
            return; // Again at the next question.
        // m_seenMutex is let go at the end of the lambda. Publish takes it again when the CWrite
        // above ends, and a std::mutex must not be locked twice by one thread.
        const State_t seen = [this] {
            const std::scoped_lock lock(m_seenMutex);
            return m_seen;
        }();
        // Memory made anew has count 0, which differs from the owner's. Count and description come
        // from this object, but the clock from the last state seen, since another process may have
        // set the rate.
        if (m_bOwnsPanel && state->unPlugCount != m_unPlugCount) {
            state->unPlugCount = m_unPlugCount;
            state->unOwnerProcess = os::GetCurrentProcessId();
            state->description = m_description;
            state->clock = seen.clock;
        }
        if (m_bOwnsClaim && state->unClaimingProcess == 0)
            state->unClaimingProcess = os::GetCurrentProcessId();
    }
    // Stored only now, so that a failed lock leaves the old number and the next question tries
    // again. A change that came in meanwhile has a newer number and is noticed then.
    m_unChangesSeen.store(unChanges, std::memory_order_relaxed);
}

// The caller must hold the writers' mutex; CWrite's destructor does. Updating m_seen makes this
// state the one that later reads fall back on.
void CPanelConnector::Publish(const State_t& state) const {
    GetShared().state.Write(state);
    const std::scoped_lock lock(m_seenMutex);
    m_seen = state;
}

bool CPanelConnector::CProcessWatch::IsRunning(uint32_t unProcess) const {
    if (unProcess == 0)
        return false;
    const std::scoped_lock lock(m_mutex);
    // The open process settles the question, not the bare id, which the system may give to another
    // process later.
    if (unProcess == m_unProcess && m_process && !m_process->HasExited())
        return true;
    // Another process, or the one watched has gone and its id may now name a new one.
    m_unProcess = unProcess;
    auto process = os::CProcess::Open(unProcess);
    // If it cannot be opened, nothing is kept, and the next question tries again.
    m_process = process ? std::optional(*std::move(process)) : std::nullopt;
    return m_process && !m_process->HasExited();
}

bool CPanelConnector::IsPluggedIn() const {
    const State_t state = ReadState();
    // Once another panel has the socket the counts differ, and 0 is asked about, which is false at
    // once.
    return m_owner.IsRunning(state.unPlugCount == m_unPlugCount ? state.unOwnerProcess : 0);
}

CVsyncClock CPanelConnector::GetClock() const {
    const CVsyncClock clock = ReadState().clock;
    // The clock may be another panel's or all zeros. One whose rate this panel lacks is replaced
    // by a clock at its first rate, which IsSound has made sure is not 0.
    return m_description.HasRate(clock.GetRate()) ? clock : CVsyncClock({}, m_description.rates[0]);
}

bool CPanelConnector::SetRate(uint32_t unRate) {
    CWrite state(*this);
    // The count is compared so that an old connector cannot change the rate of the panel that
    // followed its own.
    if (!state || state->unPlugCount != m_unPlugCount || !m_description.HasRate(unRate))
        return false;
    state->clock = GetClock().WithRate(unRate);
    return true;
}

bool CPanelConnector::Claim() {
    // Held over both the test and the change, so two processes cannot each find the panel free and
    // claim it.
    CWrite state(*this);
    if (!state || !IsPluggedIn() || IsClaimed())
        return false;
    state->unClaimingProcess = os::GetCurrentProcessId();
    // Has the destructor give the claim back, and RestoreAfterChange write it again if the memory
    // is lost.
    m_bOwnsClaim = true;
    return true;
}

bool CPanelConnector::IsClaimed() const {
    // A claimant that died without letting go counts as none, so the panel can be claimed again.
    return m_claimant.IsRunning(ReadState().unClaimingProcess);
}
