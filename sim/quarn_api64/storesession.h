#pragma once

#include "quarn_api64/noticequeue.h"
#include "quarn_api64/storefolder.h"

#include <optional>
#include <string_view>

/// This process's connection to the store client.
class CStoreSession {
public:
    struct InitResult_t {
        int32_t nError = 0;
        std::string sText;
    };

    static CStoreSession& Get();

    InitResult_t Init(const char* pchInterfaceVersions);
    void Shutdown();

    /// Turns what has changed in the store folder into notices, and delivers all notices.
    void RunCallbacks();
    CNoticeQueue& Notices() { return m_notices; }

    /// 0 while not initialised.
    uint32_t GetAppId();
    QuarnUserHandle_t GetUserHandle();

    void* FindInterface(QuarnUserHandle_t hUser, std::string_view svVersion);
    void* RefreshContext(QuarnContext_t& context);

private:
    /// Posts what the client file says has changed. False while it holds back the notices.
    bool PostChanges();

    CNoticeQueue m_notices;

    std::recursive_mutex m_mutex;
    std::optional<StoreClient_t> m_lastSeen; ///< Set while initialised.
    uint32_t m_unAppId = 0;
    uint64_t m_ulGeneration = 1;
};
