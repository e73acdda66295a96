#pragma once

#include "appcore/system/systemcontext.h"

#include <mutex>
#include <optional>

/// The world scale of this process's application, which every pose query applies. It is read
/// again only when the server has rewritten the applications or the settings section of its key
/// has changed, so that a query takes no shared lock, searches no list and looks up no setting.
/// For any thread.
class CWorldScale {
public:
    explicit CWorldScale(const SystemContext_t& context) : m_context(context) {}

    /// What multiplies distances.
    float Get() const;

    /// For a new connection, whose list of applications counts its changes afresh.
    void Forget();

private:
    /// The scale, and what it was read from.
    struct Reading_t {
        uint32_t unListChanges;
        AppKeyBuffer_t key;
        uint32_t unSettingsChanges = 0;
        float flScale;
    };

    bool IsCurrent(const Reading_t& reading) const;
    /// Nothing while the list of applications is not open. Without an entry or a key in it, the
    /// process has no settings of its own, and the reading an empty key and a scale of 1.
    std::optional<Reading_t> Read() const;

    const SystemContext_t& m_context;

    mutable std::mutex m_mutex;
    mutable std::optional<Reading_t> m_reading; ///< Guarded by m_mutex.
};
