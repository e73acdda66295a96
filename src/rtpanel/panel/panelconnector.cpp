#include "rtpanel/panel/panelconnector.h"

#include "os/process.h"

#include <algorithm>

struct CPanelConnector::State_t {
    uint32_t unPlugCount;
    uint32_t unOwnerProcess;
    uint32_t unClaimingProcess;
    PanelDescription_t description;
    CVsyncClock clock;
};

/// The shared state, for as long as the mutex is held.
class CPanelConnector::CLock {
public:
    explicit CLock(const CPanelConnector& connector) : m_connector(connector) {
        m_connector.m_mutex.Lock();
    }
    CLock(const CLock&) = delete;
    ~CLock() { m_connector.m_mutex.Unlock(); }

    State_t* operator->() const { return static_cast<State_t*>(m_connector.m_memory.Data()); }

private:
    const CPanelConnector& m_connector;
};

namespace {

bool IsAlive(uint32_t unProcess) {
    return unProcess != 0 && os::IsProcessRunning(unProcess);
}

} // namespace

bool PanelDescription_t::IsSound() const {
    return unWidth > 0 && unWidth <= k_unMaxSide && unHeight > 0 && unHeight <= k_unMaxSide &&
           rates[0] != 0 && std::ranges::max(rates) <= k_unMaxRate;
}

bool PanelDescription_t::HasRate(uint32_t unRate) const {
    return unRate != 0 && std::ranges::find(rates, unRate) != rates.end();
}

std::unique_ptr<CPanelConnector> CPanelConnector::PlugIn(const PanelDescription_t& description,
                                                         uint32_t unRate) {
    auto pConnector = description.IsSound() && description.HasRate(unRate) ? Open() : nullptr;
    if (!pConnector)
        return nullptr;

    const CLock state(*pConnector);
    if (IsAlive(state->unOwnerProcess))
        return nullptr;
    pConnector->m_unPlugCount = ++state->unPlugCount;
    pConnector->m_description = state->description = description;
    pConnector->m_bOwnsPanel = true;
    state->clock = CVsyncClock({.nTicks = os::GetTicks()}, unRate);
    state->unClaimingProcess = 0;
    state->unOwnerProcess = os::GetCurrentProcessId();
    return pConnector;
}

std::unique_ptr<CPanelConnector> CPanelConnector::Find() {
    auto pConnector = Open();
    if (!pConnector)
        return nullptr;

    const CLock state(*pConnector);
    pConnector->m_unPlugCount = state->unPlugCount;
    pConnector->m_description = state->description;
    if (!IsAlive(state->unOwnerProcess) || !pConnector->m_description.IsSound())
        return nullptr;
    return pConnector;
}

std::unique_ptr<CPanelConnector> CPanelConnector::Open() {
    auto memory = os::CSharedMemory::OpenOrCreate("PanelConnector", sizeof(State_t));
    auto mutex = os::CNamedMutex::OpenOrCreate("PanelConnectorMutex");
    if (!memory || !mutex || memory->Size() < sizeof(State_t))
        return nullptr;
    return std::unique_ptr<CPanelConnector>(
        new CPanelConnector(*std::move(memory), *std::move(mutex)));
}

CPanelConnector::CPanelConnector(os::CSharedMemory memory, os::CNamedMutex mutex)
    : m_memory(std::move(memory)), m_mutex(std::move(mutex)) {}

CPanelConnector::~CPanelConnector() {
    const CLock state(*this);
    if (state->unPlugCount != m_unPlugCount)
        return;
    if (m_bOwnsClaim)
        state->unClaimingProcess = 0;
    if (m_bOwnsPanel)
        state->unOwnerProcess = 0;
}

bool CPanelConnector::CProcessWatch::IsRunning(uint32_t unProcess) const {
    if (unProcess == 0)
        return false;
    const std::scoped_lock lock(m_mutex);
    if (unProcess == m_unProcess && m_process && !m_process->HasExited())
        return true;
    // Another process, or the one watched has gone and its id may now name a new one.
    m_unProcess = unProcess;
    auto process = os::CProcess::Open(unProcess);
    m_process = process ? std::optional(*std::move(process)) : std::nullopt;
    return m_process && !m_process->HasExited();
}

bool CPanelConnector::IsPluggedIn() const {
    uint32_t unOwner = 0;
    if (const CLock state(*this); state->unPlugCount == m_unPlugCount)
        unOwner = state->unOwnerProcess;
    return m_owner.IsRunning(unOwner);
}

CVsyncClock CPanelConnector::GetClock() const {
    const CVsyncClock clock = CLock(*this)->clock;
    return m_description.HasRate(clock.GetRate()) ? clock : CVsyncClock({}, m_description.rates[0]);
}

bool CPanelConnector::SetRate(uint32_t unRate) {
    const CLock state(*this);
    if (state->unPlugCount != m_unPlugCount || !m_description.HasRate(unRate))
        return false;
    state->clock = GetClock().WithRate(unRate);
    return true;
}

bool CPanelConnector::Claim() {
    const CLock state(*this);
    if (!IsPluggedIn() || IsClaimed())
        return false;
    state->unClaimingProcess = os::GetCurrentProcessId();
    m_bOwnsClaim = true;
    return true;
}

bool CPanelConnector::IsClaimed() const {
    return m_claimant.IsRunning(CLock(*this)->unClaimingProcess);
}
