#include "vrcore/asserthandler.h"

#include "vrcore/assert.h"
#include "vrcore/crashreporting.h"
#include "vrcore/environment.h"
#include "vrcore/strings.h"

#include <json/value.h>

#include <atomic>
#include <set>
#include <utility>

namespace {

std::atomic<MailboxPoster_t> g_pfnPostToMailbox;

void RequestGpuTraceIfWanted() {
    const MailboxPoster_t pfnPost = g_pfnPostToMailbox;
    if (!pfnPost || !GetEnvironmentVariableAsBool("LUMETRA_GPULENS_ON_ASSERT", false))
        return;

    // The post may assert in its turn. The registry's lock guards the flag.
    static bool s_bPosting = false;
    if (!std::exchange(s_bPosting, true)) {
        Json::Value message;
        message["type"] = "gpu_profiler_capture";
        pfnPost("scenemixer_mailbox", message);
        s_bPosting = false;
    }
}

class CDefaultAssertHandler {
    void DefaultAssertHandler(const char* pchText, const char* pchFile, uint32_t unLine,
                              bool bFatal, void* /*pContext*/, bool* pbBreak) {
        RequestGpuTraceIfWanted();
        if (m_seenLocations.emplace(pchFile, unLine).second && m_bWritesMinidumps) {
            WriteAssertMiniDump(
                FormatString("Assert( %s ) %s(%d)\n", pchText, pchFile, unLine).c_str(), bFatal);
        }
        *pbBreak = IsDebuggerAttached();
    }

    const bool m_bWritesMinidumps =
        StringToInt32(GetEnvironmentVariableAsString("LUMETRA_DISABLE_ASSERT_MINIDUMP")) != 1;
    std::set<std::pair<std::string, uint32_t>> m_seenLocations; ///< Under the registry's lock.
    CAssertHandlerRegistration m_registration{
        std::bind_front(&CDefaultAssertHandler::DefaultAssertHandler, this)};
};

std::mutex g_installMutex;

/// No static owner, so that it still serves while the program exits.
CDefaultAssertHandler* g_pDefaultHandler = nullptr;

} // namespace

CAssertHandlerRegistration::CAssertHandlerRegistration(Callback_t callback, void* pContext)
    : m_callback(std::move(callback)), m_pContext(pContext) {
    if (m_callback)
        GetAssertHandlerRegistry()->Add(this);
}

CAssertHandlerRegistration::~CAssertHandlerRegistration() {
    GetAssertHandlerRegistry()->Remove(this);
}

void CAssertHandlerRegistration::Call(const char* pchText, const char* pchFile, uint32_t unLine,
                                      bool bFatal, bool* pbBreak) const {
    m_callback(pchText, pchFile, unLine, bFatal, m_pContext, pbBreak);
}

void InstallAssertHandler() {
    std::scoped_lock lock(g_installMutex);
    if (!g_pDefaultHandler)
        g_pDefaultHandler = new CDefaultAssertHandler;
}

void UninstallAssertHandler() {
    std::scoped_lock lock(g_installMutex);
    delete std::exchange(g_pDefaultHandler, nullptr);
}

void SetAssertMailboxPoster(MailboxPoster_t pfnPost) {
    g_pfnPostToMailbox = pfnPost;
}
