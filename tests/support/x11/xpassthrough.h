#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace support {

/// A display number of its own whose connections it passes through, byte for byte, to the X
/// server that DISPLAY named when it was made. On request it has the server refuse chosen requests
/// of an extension: it sends each on with a minor opcode that no extension has, so that the server
/// answers it with a BadRequest error in place of its reply, in the request's own sequence.
class CXPassThrough {
public:
    /// Throws when no display number is free or the server cannot be reached.
    CXPassThrough();
    ~CXPassThrough();
    CXPassThrough(const CXPassThrough&) = delete;
    CXPassThrough& operator=(const CXPassThrough&) = delete;

    /// The display to name in DISPLAY, ":N".
    const std::string& GetDisplay() const { return m_sDisplay; }

    /// From now on the server refuses those requests of the extension ("XFIXES"); none refused
    /// with an empty list. Throws when the server lacks the extension.
    void RefuseRequests(std::string_view svExtension, std::vector<uint8_t> minorOpcodes);
    /// How many requests were refused so far.
    size_t GetRefusedCount() const { return m_unRefused.load(); }

private:
    struct Connection_t;

    void Run();
    /// Moves the whole requests that the client sent so far to the server's queue.
    void PassRequests(Connection_t& connection);

    std::string m_sUpstream;
    std::string m_sDisplay;
    std::string m_sLockPath;
    int m_nListener = -1;
    int m_nWake = -1; ///< An eventfd that ends the thread.

    std::mutex m_refusalMutex;
    uint8_t m_unRefusedMajor = 0;
    std::vector<uint8_t> m_refusedMinors;
    std::atomic<size_t> m_unRefused = 0;

    std::thread m_thread;
};

} // namespace support
