/*
 * Formats into a stack buffer, then calls the registrations under the listener list's lock, which
 * SetCallback and the destructor take too.
 */
#include "vrcore/logdispatcher.h"

#include "vrcore/nodestroy.h"

#include <cstdio>

void CLogDispatcher::Dispatch(ELogLevel eLevel, const char* pchFormat, va_list args) {
    char rchLine[k_unMaxLineSize];
    const int nFormatted = std::vsnprintf(rchLine, sizeof(rchLine), pchFormat, args);
    // vsnprintf returns the untruncated length, or a negative number on failure: 5000 becomes
    // 4094, leaving room for newline and terminator, and -1 becomes 0, an empty line.
    size_t unLength = std::min<size_t>(std::max(nFormatted, 0), sizeof(rchLine) - sizeof("\n"));
    if (unLength == 0 || rchLine[unLength - 1] != '\n')
        rchLine[unLength++] = '\n';
    rchLine[unLength] = '\0';

    m_listeners.ForEach([&](const CLogListenerRegistration& listener) {
        listener.m_callback(eLevel, rchLine, listener.m_pContext);
    });
}

CLogDispatcher* GetLogDispatcher() {
    static CNoDestroy<CLogDispatcher> s_dispatcher;
    return s_dispatcher.Get();
}

CLogListenerRegistration::~CLogListenerRegistration() {
    m_pDispatcher->m_listeners.Remove(this);
}

bool CLogListenerRegistration::SetCallback(Callback_t callback, void* pContext) {
    if (!callback)
        return false;

    // Off the list first, so that no other thread runs the callback while it is replaced. Adding
    // it again puts it last in the order.
    m_pDispatcher->m_listeners.Remove(this);
    m_callback = std::move(callback);
    m_pContext = pContext;
    m_pDispatcher->m_listeners.Add(this);
    return true;
}
