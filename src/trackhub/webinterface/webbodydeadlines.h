#pragma once

#include "os/clock.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

/// The request bodies that the web interface's workers are reading, each with the time by which it
/// must have come whole. The server's own time limit is for each read, and starts again with every
/// byte that comes, so a body that drips in would hold its worker for as long as its sender likes:
/// each pass of the web thread ends the reading of the bodies whose time is up.
class CWebBodyDeadlines {
public:
    static constexpr std::chrono::seconds k_bodyTime{5};

    /// Ends the reading of the connection from that address and port; false when it is gone.
    using EndReading_t = std::function<bool(const std::string& sAddress, uint16_t unPort)>;

    /// One body while a worker reads it.
    class CWatch {
    public:
        CWatch(CWebBodyDeadlines& deadlines, std::string sAddress, uint16_t unPort);
        ~CWatch();
        CWatch(const CWatch&) = delete;
        CWatch& operator=(const CWatch&) = delete;

        /// Whether its time ran out, so that its reading was ended.
        bool WasCut() const;

    private:
        CWebBodyDeadlines& m_deadlines;
        const uint64_t m_ulId;
    };

    /// For the web thread's pass. endReading is called under this object's lock.
    void CutOverdue(const EndReading_t& endReading);

private:
    struct Reader_t {
        std::string sAddress;
        uint16_t unPort = 0;
        os::CDeadline deadline;
        bool bCut = false;
    };

    mutable std::mutex m_mutex;
    std::map<uint64_t, Reader_t> m_readers;
    uint64_t m_ulNextId = 1;
};
