#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct pa_context;
struct pa_sink_input_info;
struct pa_threaded_mainloop;

namespace os {

/// A stream that a program plays into the sound server.
struct SoundSession_t {
    uint32_t unIndex = 0;
    uint32_t unProcessId = 0; ///< 0 when the program did not say.
};

/// Watches the user's sound server for programs that start to play, on a main loop thread of its
/// own that lives as long as the watcher. Destroying it ends that thread before it returns.
class CSoundSessionWatcher {
public:
    /// Called on the watcher's thread for each new session, and once for every session that
    /// plays already at the start. A volume returned (0 to 1) is set on that session.
    using OnSessionCreated_t = std::function<std::optional<float>(const SoundSession_t&)>;

    /// Null when no server runs. None is started.
    static std::unique_ptr<CSoundSessionWatcher> Start(const char* pchClientName,
                                                       OnSessionCreated_t onSessionCreated);
    ~CSoundSessionWatcher();

    /// Calls the callback once more for every session that plays now, on the watcher's thread:
    /// a program that began to play before its caller was ready to take it is seen too. Not from
    /// the callback.
    void InspectAll();

    CSoundSessionWatcher(const CSoundSessionWatcher&) = delete;
    CSoundSessionWatcher& operator=(const CSoundSessionWatcher&) = delete;

private:
    CSoundSessionWatcher() = default;

    // These run on the loop's thread or under its lock.
    bool Open(const char* pchClientName);
    void Inspect(uint32_t unIndex);
    static void OnInfo(pa_context* pContext, const pa_sink_input_info* pInfo, int nEndOfList,
                       void* pThis);

    pa_threaded_mainloop* m_pLoop = nullptr;
    pa_context* m_pContext = nullptr;
    OnSessionCreated_t m_onSessionCreated;
};

} // namespace os
