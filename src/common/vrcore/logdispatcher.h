#pragma once

#include "vrcore/listenerlist.h"
#include "vrcore/log.h"

#include <functional>

class CLogListenerRegistration;

/// Formats each message once and hands the line to every listener, whatever its level.
/// All listeners see the lines in one order. A listener may log from inside its callback.
class CLogDispatcher {
public:
    /// The size of a line, with its newline and terminator.
    static constexpr size_t k_unMaxLineSize = 4096;

    void Dispatch(ELogLevel eLevel, const char* pchFormat, va_list args) VR_PRINTF_FORMAT(3, 0);

private:
    friend class CLogListenerRegistration;

    CListenerList<CLogListenerRegistration> m_listeners;
};

/// The dispatcher behind LogInfo and LogWithLevel. Each program and library has its own.
CLogDispatcher* GetLogDispatcher();

/// Keeps one callback listening to a dispatcher for as long as it lives.
class CLogListenerRegistration {
public:
    /// The line ends with a newline and is valid only during the call.
    using Callback_t = std::function<void(ELogLevel eLevel, const char* pchLine, void* pContext)>;

    explicit CLogListenerRegistration(CLogDispatcher* pDispatcher = GetLogDispatcher())
        : m_pDispatcher(pDispatcher) {}
    ~CLogListenerRegistration();
    CLogListenerRegistration(const CLogListenerRegistration&) = delete;
    CLogListenerRegistration& operator=(const CLogListenerRegistration&) = delete;

    /// Starts listening. False, and no change, for an empty callback.
    bool SetCallback(Callback_t callback, void* pContext = nullptr);

private:
    friend class CLogDispatcher;

    Callback_t m_callback;
    void* m_pContext = nullptr;
    CLogDispatcher* m_pDispatcher;
};
