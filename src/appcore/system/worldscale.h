#pragma once

#include "appcore/system/systemcontext.h"

#include <mutex>
#include <optional>

/// The world scale of this process's application, which every pose query applies. It is read
/// again only when the process's entry among the applications or the settings section of its key
/// has changed, so that a query neither searches the applications nor looks up a setting.
/// For any thread.
class CWorldScale {
public:
    explicit CWorldScale(const SystemContext_t& context) : m_context(context) {}

    /// What multiplies distances.
    float Get() const;

private:
    /// The scale, and what it was read from.
    struct Reading_t {
        uint32_t unApplicationIndex;
        AppKeyBuffer_t key;
        uint32_t unSettingsChanges;
        float flScale;
    };

    bool IsCurrent(const Reading_t& reading) const;
    /// Nothing while the process has no key, and so no settings of its own.
    std::optional<Reading_t> Read() const;

    const SystemContext_t& m_context;

    mutable std::mutex m_mutex;
    mutable std::optional<Reading_t> m_reading; ///< Guarded by m_mutex.
};
