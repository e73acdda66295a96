#pragma once

#include "drivers/halden/playarea/haldensession.h"
#include "outside/libovr.h"

#include "tandril/initerror.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>

/// The session status and the result of the call that read it.
struct OculusSessionStatus_t {
    OvrSessionStatus_t status;
    OvrResult_t nResult;
};

/// The driver's one session with the runtime, the adapter it asked for, and a copy of the headset
/// description. Its flags tell every part of the driver whether it may use the session; the
/// provider re-creates it when it fails.
///
/// Any thread may read the flags. A thread calls the runtime with the session only through a
/// CSessionUse, which holds the shared lock, so that DestroySession waits for the call to end.
class COculusState final : public IHaldenSession {
public:
    /// The session for the length of one use; null when there is none.
    class CSessionUse {
    public:
        explicit CSessionUse(const COculusState& state)
            : m_lock(state.m_sessionMutex), m_session(state.m_session) {}
        OvrSession_t Get() const { return m_session; }
        explicit operator bool() const { return m_session != nullptr; }

    private:
        std::shared_lock<std::shared_mutex> m_lock;
        OvrSession_t m_session;
    };

    COculusState();
    ~COculusState();
    COculusState(const COculusState&) = delete;
    COculusState& operator=(const COculusState&) = delete;

    /// 0, VRInitError_Init_BadLuid when the new session is on another adapter than the first
    /// session, on which the driver's devices were made (it is kept all the same),
    /// VRInitError_Init_HmdNotFound without a headset, else VRInitError_Driver_Failed.
    vr::EVRInitError CreateSession();
    /// Waits for every use of the session to end.
    void DestroySession();

    CSessionUse UseSession() const { return CSessionUse(*this); }
    bool UseSession(const Use& use) const override;
    /// For a caller that only asks whether there is one.
    bool HasSession() const;

    void MarkFailed();
    bool IsSessionReady() const override;
    uint64_t GetAdapterLuid() const { return m_ulAdapterLuid; }
    OvrHmdDesc_t GetHmdDesc() const;

    void MarkQuitRequested();
    bool IsQuitRequested() const { return m_bQuitRequested; }
    void MarkReconnectRequested() { m_bReconnectRequested = true; }
    bool IsReconnectRequested() const { return m_bReconnectRequested; }
    bool IsDisplayLost() const { return m_bDisplayLost; }

    OculusSessionStatus_t UpdateSessionStatus();
    /// Since the session first failed; 0 while it works.
    int64_t GetFailedDurationMs() const;

private:
    void StopFailureClock() { m_bFailureClockRunning = false; }

    mutable std::shared_mutex m_sessionMutex; ///< Shared for each use, exclusive to change it.
    OvrSession_t m_session = nullptr;
    std::atomic<uint64_t> m_ulAdapterLuid = 0; ///< The last session's.
    uint64_t m_ulFirstAdapterLuid = 0;         ///< Only CreateSession uses it.

    bool m_bCreatedBefore = false; ///< Only CreateSession, on one thread at a time, uses it.
    std::atomic<bool> m_bQuitRequested = false;
    std::atomic<bool> m_bReconnectRequested = false;
    std::atomic<bool> m_bDisplayLost = false;
    std::atomic<bool> m_bValid = false;
    std::atomic<bool> m_bFailureClockRunning = false;
    std::atomic<int64_t> m_nFailureStartTicks;

    mutable std::mutex m_descMutex;
    OvrHmdDesc_t m_hmdDesc{};
};
