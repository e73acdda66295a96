// The stand-in for the store client's library. storefolder.h says how it is set up.

#include "outside/quarnapi.h"

#include "quarn_api64/storeinterfaces.h"
#include "quarn_api64/storesession.h"
#include "vrcore/strings.h"

bool QuarnAPI_IsQuarnRunning() {
    return ReadStoreClient().bRunning;
}

const char* QuarnAPI_GetQuarnInstallPath() {
    thread_local std::string t_sFolder;
    t_sFolder = GetStoreFolder();
    return t_sFolder.empty() ? nullptr : t_sFolder.c_str();
}

int32_t QuarnInternal_QuarnAPI_Init(const char* pchInterfaceVersions, char* pchError) {
    const auto result = CStoreSession::Get().Init(pchInterfaceVersions);
    if (pchError)
        SafeStrCopy(pchError, k_unQuarnErrorTextSize, result.sText.c_str());
    return result.nError;
}

void QuarnAPI_Shutdown() {
    CStoreSession::Get().Shutdown();
}

void QuarnAPI_ReleaseCurrentThreadMemory() {
    ReleaseThreadTexts();
}

void QuarnAPI_RunCallbacks() {
    CStoreSession::Get().RunCallbacks();
}

void QuarnAPI_RegisterCallback(CCallbackBase* pCallback, int32_t nCallbackId) {
    CStoreSession::Get().Notices().Register(pCallback, nCallbackId);
}

void QuarnAPI_UnregisterCallback(CCallbackBase* pCallback) {
    CStoreSession::Get().Notices().Unregister(pCallback);
}

void QuarnAPI_RegisterCallResult(CCallbackBase* pCallback, uint64_t ulCall) {
    CStoreSession::Get().Notices().Register(pCallback, CNoticeQueue::GetReplyId(ulCall));
}

void QuarnAPI_UnregisterCallResult(CCallbackBase* pCallback) {
    QuarnAPI_UnregisterCallback(pCallback);
}

QuarnUserHandle_t QuarnAPI_GetHQuarnUser() {
    return CStoreSession::Get().GetUserHandle();
}

void* QuarnInternal_FindOrCreateUserInterface(QuarnUserHandle_t hUser, const char* pchVersion) {
    return CStoreSession::Get().FindInterface(hUser, EmptyIfNull(pchVersion));
}

void* QuarnInternal_ContextInit(QuarnContext_t* pContext) {
    return CStoreSession::Get().RefreshContext(*pContext);
}
