#pragma once

#include "tandril/handles.h"

#include <atomic>

/// A fixed path whose handle is asked for on first use and then kept. For any thread.
///
///     constinit CLazyPathHandle g_leftHand("/user/hand/left");
class CLazyPathHandle {
public:
    /// The text must outlive the object.
    constexpr explicit CLazyPathHandle(const char* pchPath) : m_pchPath(pchPath) {}

    /// The invalid handle while the process has no path interface; the next call tries again.
    vr::PathHandle_t Get() const;
    const char* GetPath() const { return m_pchPath; }

    /// Makes every instance in this module ask again: another server hands out other handles.
    static void ForgetAll();

private:
    const char* m_pchPath;
    mutable std::atomic<vr::PathHandle_t> m_ulHandle = vr::k_ulInvalidPathHandle;
    mutable std::atomic<uint32_t> m_unEpoch = 0; ///< When the handle was learnt; 0 for never.
};
