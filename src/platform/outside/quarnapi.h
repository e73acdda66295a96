#pragma once

// Our declarations of quarn_api64, the store client's library: its entry points and the table
// through which they are called. Its interfaces are in quarninterfaces.h.

#include <cstdint>

/// The signed-in user as the library knows it; 0 is no user.
using QuarnUserHandle_t = int32_t;

/// The size of the error text of QuarnInternal_QuarnAPI_Init.
constexpr uint32_t k_unQuarnErrorTextSize = 1024;

/// A receiver of the library's notices. They arrive inside QuarnAPI_RunCallbacks.
class CCallbackBase {
public:
    /// pPayload is the record that belongs to the id under which the receiver was registered.
    virtual void Run(const void* pPayload) = 0;

protected:
    ~CCallbackBase() = default;
};

/// A cached interface. The library looks it up again after each initialisation and shutdown.
struct QuarnContext_t {
    void* (*pfnLookUp)();
    uint64_t ulGeneration = 0;
    void* pInterface = nullptr;
};

/// Called just before any dump is written, with the context that was registered beside it.
using QuarnPreMinidumpCallback_t = void (*)(void* pContext);

// Declared for their types and for the library to define. Callers go through GetQuarnApi().
#pragma GCC visibility push(default)
extern "C" {

bool QuarnAPI_IsQuarnRunning();
/// The store client's folder, or null when there is none.
const char* QuarnAPI_GetQuarnInstallPath();

/// Connects as the application named by QuarnAppId; 0 on success. Each of the interface versions
/// ends with a zero, and the list with another. pchError may be null.
int32_t QuarnInternal_QuarnAPI_Init(const char* pchInterfaceVersions, char* pchError);
void QuarnAPI_Shutdown();
void QuarnAPI_ReleaseCurrentThreadMemory();

void QuarnAPI_RunCallbacks();
void QuarnAPI_RegisterCallback(CCallbackBase* pCallback, int32_t nCallbackId);
/// Once this returns, the receiver is not running on another thread and is not called again.
void QuarnAPI_UnregisterCallback(CCallbackBase* pCallback);
/// The receiver gets the reply to that call.
void QuarnAPI_RegisterCallResult(CCallbackBase* pCallback, uint64_t ulCall);
void QuarnAPI_UnregisterCallResult(CCallbackBase* pCallback);

QuarnUserHandle_t QuarnAPI_GetHQuarnUser();
/// Null while not initialised, and for a version that the store client does not offer.
void* QuarnInternal_FindOrCreateUserInterface(QuarnUserHandle_t hUser, const char* pchVersion);
/// Brings the context up to date and returns its interface.
void* QuarnInternal_ContextInit(QuarnContext_t* pContext);

// Crash dumps work without a store client and without initialisation.

/// From now on a crash of this process writes a dump.
void QuarnAPI_UseBreakpadCrashHandler(const char* pchVersion, const char* pchBuildDate,
                                      const char* pchBuildTime, bool bFullMemoryDumps,
                                      void* pContext, QuarnPreMinidumpCallback_t pfnPreMinidump);
void QuarnAPI_SetBreakpadAppID(uint32_t unAppId);
/// The text is copied, and null clears it. May be called from the pre-dump callback.
void QuarnAPI_SetMiniDumpComment(const char* pchComment);
/// Writes a dump before it returns. The code is a signal number and pExceptionInfo its siginfo_t,
/// or they are 0 and null.
void QuarnAPI_WriteMiniDump(uint32_t unExceptionCode, void* pExceptionInfo, uint32_t unBuildId);
}
#pragma GCC visibility pop

#define QUARN_ENTRY_POINTS(X)                                                                      \
    X(QuarnAPI_IsQuarnRunning)                                                                     \
    X(QuarnAPI_GetQuarnInstallPath)                                                                \
    X(QuarnInternal_QuarnAPI_Init)                                                                 \
    X(QuarnAPI_Shutdown)                                                                           \
    X(QuarnAPI_ReleaseCurrentThreadMemory)                                                         \
    X(QuarnAPI_RunCallbacks)                                                                       \
    X(QuarnAPI_RegisterCallback)                                                                   \
    X(QuarnAPI_UnregisterCallback)                                                                 \
    X(QuarnAPI_RegisterCallResult)                                                                 \
    X(QuarnAPI_UnregisterCallResult)                                                               \
    X(QuarnAPI_GetHQuarnUser)                                                                      \
    X(QuarnInternal_FindOrCreateUserInterface)                                                     \
    X(QuarnInternal_ContextInit)                                                                   \
    X(QuarnAPI_UseBreakpadCrashHandler)                                                            \
    X(QuarnAPI_SetBreakpadAppID)                                                                   \
    X(QuarnAPI_SetMiniDumpComment)                                                                 \
    X(QuarnAPI_WriteMiniDump)

/// The library's entry points, under their own names. None is null.
struct QuarnApi_t {
#define QUARN_ENTRY_POINT_MEMBER(name) decltype(&::name) name = nullptr;
    QUARN_ENTRY_POINTS(QUARN_ENTRY_POINT_MEMBER)
#undef QUARN_ENTRY_POINT_MEMBER
};

/// Loads the library at the first call and keeps it for the life of the process. Null when it is
/// missing or lacks an entry point.
const QuarnApi_t* GetQuarnApi();
