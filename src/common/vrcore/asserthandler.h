#pragma once

#include "vrcore/listenerlist.h"

#include <cstdint>
#include <functional>

namespace Json {
class Value;
}

class CAssertHandlerRegistration;

/// The handlers that hear of every failed assert, one at a time. A handler may assert and log.
class CAssertHandlerRegistry : public CListenerList<CAssertHandlerRegistration> {};

/// Keeps one assert handler installed for as long as it lives.
class CAssertHandlerRegistration {
public:
    /// A handler sets *pbBreak to stop in the debugger once all handlers have run.
    using Callback_t = std::function<void(const char* pchText, const char* pchFile, uint32_t unLine,
                                          bool bFatal, void* pContext, bool* pbBreak)>;

    explicit CAssertHandlerRegistration(Callback_t callback, void* pContext = nullptr);
    ~CAssertHandlerRegistration();
    CAssertHandlerRegistration(const CAssertHandlerRegistration&) = delete;
    CAssertHandlerRegistration& operator=(const CAssertHandlerRegistration&) = delete;

    void Call(const char* pchText, const char* pchFile, uint32_t unLine, bool bFatal,
              bool* pbBreak) const;

private:
    Callback_t m_callback;
    void* m_pContext;
};

/// Installs the default handler, which writes one minidump per source line, breaks into an attached
/// debugger and ends the process for a fatal assert. Does nothing while it is installed.
void InstallAssertHandler();

/// Removes the default handler; a library does so before it is unloaded.
void UninstallAssertHandler();

/// Posts a message to a named mailbox.
using MailboxPoster_t = void (*)(const char* pchMailbox, const Json::Value& message);

/// Gives the default handler its way to the compositor, which it asks for a GPU trace while
/// LUMETRA_GPULENS_ON_ASSERT is true. Null takes it away again.
void SetAssertMailboxPoster(MailboxPoster_t pfnPost);
