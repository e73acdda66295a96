#pragma once

#include <cstdint>
#include <mutex>
#include <span>

namespace os {

/// A hint that is set just before SDL's subsystems start, when SDL reads most of them.
struct SdlHint_t {
    const char* pchName;
    const char* pchValue;
    /// A default gives way to a value that another part of the process set; a normal one does not.
    /// Either gives way to the environment.
    bool bDefault = false;
};

/// A hold on some of SDL's subsystems (SDL_INIT_* flags), from its making to its end.
///
/// SDL counts the holds on each subsystem and on the event loop below them, but locks neither
/// the counts nor its hints, and a server loads several drivers that start SDL on threads of
/// their own. So every start and end of a subsystem in a process, with the hints that go with
/// it, takes one lock that all of our libraries in the process share.
///
/// The video subsystem reads its window system's events on the thread that pumps them: whoever
/// starts it pumps it on that thread, and nobody else calls SDL_PumpEvents in that process.
/// Another part reads its own devices' events with its subsystem's update call.
class CSdlSubsystems {
public:
    explicit CSdlSubsystems(uint32_t unSubsystems, std::span<const SdlHint_t> hints = {});
    CSdlSubsystems(const CSdlSubsystems&) = delete;
    CSdlSubsystems& operator=(const CSdlSubsystems&) = delete;
    ~CSdlSubsystems();

    bool IsStarted() const { return m_bStarted; }

    /// The same lock, for a thread whose SDL calls use what another thread's start made, as the
    /// event queue's locks and watchers that a later start adds: a pass of such calls holds it, so
    /// that it sees them whole. Never held while a hold is made or ended.
    [[nodiscard]] static std::unique_lock<std::mutex> LockStarts();

private:
    uint32_t m_unSubsystems;
    bool m_bStarted = false;
};

} // namespace os
