#pragma once

#include "gpu/sharing/sharedrecord.h"
#include "os/clock.h"
#include "os/socket.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace gpu {

/// Hands the memory of this process's shared resources to others who open them. Every holder of a
/// resource offers it, not only its creator, so a handle outlives the process that made it.
/// There is one broker in a process, for as long as it holds such a resource.
class CMemoryBroker {
public:
    /// Null, and a log line, when it cannot listen.
    static std::shared_ptr<CMemoryBroker> Acquire();
    ~CMemoryBroker();

    /// Calls nest. The first one enters this broker in the record, and the last one takes it out.
    void Offer(SharedHandle_t hShared, SharedRecord_t& record, os::CFileDescriptor memory);
    void Withdraw(SharedHandle_t hShared, SharedRecord_t& record);
    /// Enters this broker again where it offers the memory, and a record that another process
    /// cut short was made anew without it.
    void Reenter(SharedHandle_t hShared, SharedRecord_t& record);

    /// A descriptor of the memory, from this process or any holder that answers; else none.
    os::CFileDescriptor Fetch(SharedHandle_t hShared, const SharedRecord_t& record);

private:
    struct Offer_t {
        os::CFileDescriptor memory;
        uint32_t unCount = 0;
    };

    CMemoryBroker(uint64_t ulId, os::CLocalListener listener);
    void Enter(SharedRecord_t& record) const;
    os::CFileDescriptor CopyOffered(SharedHandle_t hShared);
    void Run();
    void Answer(os::CLocalSocket& socket);
    /// For the broker's thread: one line at first, then one each interval while refusals go on.
    void LogRefusal(std::optional<uint32_t> unUserId);

    const uint64_t m_ulId;
    os::CLocalListener m_listener;
    std::mutex m_mutex;
    std::map<SharedHandle_t, Offer_t> m_offers;
    os::CDeadline m_nextRefusalLine = os::CDeadline(std::chrono::seconds(0));
    uint32_t m_unRefusalsHeldBack = 0; ///< By the broker's thread alone.
    std::thread m_thread;
};

} // namespace gpu
