/*
 * Passes descriptors of shared memory between processes over local sockets. Offer keeps a
 * descriptor under its handle and enters the broker's id in the shared record. Fetch in another
 * process reads the ids from that record, connects to the socket named after an id and sends the
 * handle. There the broker's own thread accepts one connection at a time and answers from the same
 * map of offers, which m_mutex guards against the threads that offer and withdraw.
 */
#include "gpu/sharing/memorybroker.h"

#include "gpu/vulkan/report.h"
#include "os/process.h"

#include <algorithm>

namespace gpu {
namespace {

using namespace std::chrono_literals;

/// Either side may be stopped; neither waits longer than this for the other.
constexpr auto k_answerTimeout = 2s;
// One thread serves the peers in turn, so a silent one holds up the rest for this long at most.
constexpr auto k_requestTimeout = 1s;
constexpr auto k_pauseAfterFailedAccept = 50ms;
/// A stranger who keeps trying is one line in this time, with the count.
constexpr auto k_refusalLineInterval = 10s;

std::string GetSocketName(uint64_t ulBrokerId) {
    return "gpu-broker-" + std::to_string(ulBrokerId);
}

/// The request is the handle. The answer is one byte, with the descriptor if the broker has it.
os::CFileDescriptor Request(uint64_t ulBrokerId, SharedHandle_t hShared) {
    // One deadline covers connecting, sending and receiving together.
    const os::CDeadline deadline(k_answerTimeout);
    auto socket = os::CLocalSocket::Connect(GetSocketName(ulBrokerId), deadline);
    std::byte answer{};
    std::vector<os::CFileDescriptor> descriptors;
    if (!socket || !socket->Send(std::as_bytes(std::span(&hShared, 1)), deadline) ||
        !socket->ReceiveAll({&answer, 1}, deadline, &descriptors) || descriptors.empty())
        return {};
    return std::move(descriptors.front());
}

} // namespace

std::shared_ptr<CMemoryBroker> CMemoryBroker::Acquire() {
    static std::mutex s_mutex;
    // Weak, so the broker ends with its last holder; never freed, so the pointer outlasts static
    // destruction.
    static auto* const s_pCurrent = new std::weak_ptr<CMemoryBroker>;
    static uint32_t s_unCount = 0;

    const std::scoped_lock lock(s_mutex);
    if (auto pBroker = s_pCurrent->lock())
        return pBroker;
    // The count sets a later broker of this process apart from an earlier one, whose id may still
    // stand in a record.
    const uint64_t ulId = MakeProcessScopedId(os::GetCurrentProcessId(), ++s_unCount);
    auto listener = os::CLocalListener::Listen(GetSocketName(ulId));
    if (!listener) {
        Log(ELogLevel::Error, "Cannot offer shared resources: %s", listener.Error().Text().c_str());
        return nullptr;
    }
    std::shared_ptr<CMemoryBroker> pBroker(new CMemoryBroker(ulId, std::move(*listener)));
    *s_pCurrent = pBroker;
    return pBroker;
}

// Run starts inside the initializer list, so m_thread must stay the last member declared: the
// others are built by then.
CMemoryBroker::CMemoryBroker(uint64_t ulId, os::CLocalListener listener)
    : m_ulId(ulId), m_listener(std::move(listener)), m_thread([this] { Run(); }) {}

CMemoryBroker::~CMemoryBroker() {
    // Makes the pending Accept fail with ECANCELED, the only way out of Run; without it the join
    // would not return.
    m_listener.Shutdown();
    m_thread.join();
}

void CMemoryBroker::Offer(SharedHandle_t hShared, SharedRecord_t& record,
                          os::CFileDescriptor memory) {
    const std::scoped_lock lock(m_mutex);
    Offer_t& offer = m_offers[hShared];
    // Later offers only raise the count, and the first descriptor stays in use.
    if (offer.unCount++ > 0)
        return;
    offer.memory = std::move(memory);
    Enter(record);
}

void CMemoryBroker::Enter(SharedRecord_t& record) const {
    // The first pass takes empty places only; the second also takes over places whose process has
    // ended. If running processes hold them all, the record stays as it is.
    for (const bool bReplaceDead : {false, true}) {
        for (std::atomic<uint64_t>& place : record.brokers) {
            uint64_t ulOther = place;
            const bool bFree =
                ulOther == 0 || (bReplaceDead && !os::IsProcessRunning(GetProcessOf(ulOther)));
            if (bFree && place.compare_exchange_strong(ulOther, m_ulId))
                return;
        }
    }
}

void CMemoryBroker::Withdraw(SharedHandle_t hShared, SharedRecord_t& record) {
    const std::scoped_lock lock(m_mutex);
    // Needs an earlier Offer of this handle, since the lookup would insert an unknown one with a
    // count of 0 to lower.
    if (--m_offers[hShared].unCount > 0)
        return;
    m_offers.erase(hShared);
    for (std::atomic<uint64_t>& place : record.brokers) {
        uint64_t ulOurs = m_ulId;
        place.compare_exchange_strong(ulOurs, 0);
    }
}

void CMemoryBroker::Reenter(SharedHandle_t hShared, SharedRecord_t& record) {
    const std::scoped_lock lock(m_mutex);
    // Checked first so that the broker does not fill two places of one record.
    const bool bEntered = std::ranges::any_of(
        record.brokers, [&](const std::atomic<uint64_t>& place) { return place == m_ulId; });
    if (m_offers.contains(hShared) && !bEntered)
        Enter(record);
}

os::CFileDescriptor CMemoryBroker::CopyOffered(SharedHandle_t hShared) {
    const std::scoped_lock lock(m_mutex);
    const auto found = m_offers.find(hShared);
    if (found == m_offers.end())
        return {};
    // A duplicate stays valid after the lock is gone, even if a Withdraw then closes the original.
    auto copy = found->second.memory.Duplicate();
    return copy ? std::move(*copy) : os::CFileDescriptor();
}

os::CFileDescriptor CMemoryBroker::Fetch(SharedHandle_t hShared, const SharedRecord_t& record) {
    if (auto memory = CopyOffered(hShared))
        return memory;

    // A second round finds a holder that entered behind us while the one ahead was leaving.
    std::array<uint64_t, std::tuple_size_v<decltype(record.brokers)>> asked{};
    // The second round asks only where the id has changed. If the places read A, 0 at first and 0,
    // B later, A is asked once and then B.
    for (size_t unStep = 0; unStep < 2 * asked.size(); ++unStep) {
        const size_t i = unStep % asked.size();
        const uint64_t ulBroker = record.brokers[i];
        if (ulBroker == 0 || std::exchange(asked[i], ulBroker) == ulBroker)
            continue;
        if (auto memory = Request(ulBroker, hShared))
            return memory;
    }
    return {};
}

void CMemoryBroker::Run() {
    for (;;) {
        auto socket = m_listener.Accept(os::k_forever);
        if (socket)
            Answer(*socket);
        else if (socket.Error().Code() == ECANCELED)
            return;
        else
            os::SleepFor(k_pauseAfterFailedAccept);
    }
}

void CMemoryBroker::Answer(os::CLocalSocket& socket) {
    const os::CDeadline deadline(k_requestTimeout);
    const auto peer = socket.GetPeer();
    if (!peer || !peer->IsSameUser())
        return LogRefusal(peer ? std::optional(peer->unUserId) : std::nullopt);
    SharedHandle_t hShared = 0;
    if (!socket.ReceiveAll(std::as_writable_bytes(std::span(&hShared, 1)), deadline))
        return;

    // Must live until the send is over, which uses its bare number.
    const os::CFileDescriptor memory = CopyOffered(hShared);
    const int nDescriptor = memory.Get();
    const std::byte answer{};
    static_cast<void>(socket.Send({&answer, 1}, deadline, {&nDescriptor, memory ? 1u : 0u}));
}

void CMemoryBroker::LogRefusal(std::optional<uint32_t> unUserId) {
    // With refusals at 0, 3 and 12 seconds, the first is logged, the second counted, and the third
    // logged with "1 more".
    if (!m_nextRefusalLine.HasPassed()) {
        ++m_unRefusalsHeldBack;
        return;
    }
    const std::string sWho = unUserId
                                 ? "it belongs to another user (" + std::to_string(*unUserId) + ")"
                                 : "its user is not known";
    const std::string sHeldBack =
        m_unRefusalsHeldBack
            ? " (and " + std::to_string(m_unRefusalsHeldBack) + " more like it since the last)"
            : "";
    Log(ELogLevel::Warning, "Refused a peer of the GPU broker %s: %s%s",
        GetSocketName(m_ulId).c_str(), sWho.c_str(), sHeldBack.c_str());
    m_unRefusalsHeldBack = 0;
    m_nextRefusalLine = os::CDeadline(k_refusalLineInterval);
}

} // namespace gpu
