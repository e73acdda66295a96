#pragma once

// The interfaces and notices of the store client's library, as far as the runtime uses them.

#include "outside/quarnapi.h"

#include <cstdint>
#include <functional>
#include <utility>

class IQuarnUser {
public:
    static constexpr char k_szVersion[] = "QuarnUser023";

    /// The low 32 bits are the account number.
    virtual uint64_t GetUserId() = 0;
    virtual bool IsLoggedOn() = 0;
};

class IQuarnFriends {
public:
    static constexpr char k_szVersion[] = "QuarnFriends017";

    /// The signed-in user's name, valid until the calling thread's next call.
    virtual const char* GetPersonaName() = 0;
};

class IQuarnUtils {
public:
    static constexpr char k_szVersion[] = "QuarnUtils010";

    /// The application that the library was initialised for.
    virtual uint32_t GetAppId() = 0;
    /// What store clients without a private interface have in place of StartMenuShell.
    virtual bool ShowDashboardInHeadset() = 0;
    /// 1 public, 2 beta, 3 internal, 4 dev; 0 while unknown.
    virtual int32_t GetConnectedUniverse() = 0;
    /// The store server's clock, in seconds since 1970.
    virtual uint32_t GetServerRealTime() = 0;
};

/// What the store client offers to the runtime alone. It may offer both versions, one or neither.
class IQuarnLumetraPrivate001 {
public:
    static constexpr char k_szVersion[] = "QuarnLumetraPrivate001";

    /// Asks the store client to show its dashboard in the headset.
    virtual bool StartMenuShell() = 0;
    /// The token holds a pass key: never log it.
    virtual void VRConnectionReady(const char* pchToken, uint32_t unLength) = 0;
};

class IQuarnLumetraPrivate002 : public IQuarnLumetraPrivate001 {
public:
    static constexpr char k_szVersion[] = "QuarnLumetraPrivate002";

    /// Invites a remote store client to stream to its headset.
    virtual bool VRTransitionInvite(uint64_t ulRemoteClientId) = 0;
};

/// The store client's screenshot library. The runtime only hands it finished screenshots; the
/// eight operations before that one serve the client's own overlay and games, and are never
/// called from here.
class IQuarnScreenshots {
public:
    static constexpr char k_szVersion[] = "QUARNSCREENSHOTS_INTERFACE_VERSION003";

    virtual void ReservedForStoreClient0() = 0;
    virtual void ReservedForStoreClient1() = 0;
    virtual void ReservedForStoreClient2() = 0;
    virtual void ReservedForStoreClient3() = 0;
    virtual void ReservedForStoreClient4() = 0;
    virtual void ReservedForStoreClient5() = 0;
    virtual void ReservedForStoreClient6() = 0;
    virtual void ReservedForStoreClient7() = 0;
    /// A screenshot that the compositor has written: its type (an `EVRScreenshotType`), the flat
    /// picture and the one for the headset. False when the library did not take it.
    virtual bool AddVRScreenshotToLibrary(uint32_t unType, const char* pchFileName,
                                          const char* pchVRFileName) = 0;
};

/// Some user's name has changed.
struct QuarnPersonaChanged_t {
    static constexpr int32_t k_nCallbackId = 304;

    uint64_t ulUserId;
};

/// The store client is closing.
struct QuarnShutdown_t {
    static constexpr int32_t k_nCallbackId = 704;
};

/// Hands the notices of one kind to a function for as long as it lives.
template <typename Payload>
class CQuarnCallback final : private CCallbackBase {
public:
    explicit CQuarnCallback(std::function<void(const Payload&)> fnHandler)
        : m_fnHandler(std::move(fnHandler)) {
        if (const QuarnApi_t* pApi = GetQuarnApi())
            pApi->QuarnAPI_RegisterCallback(this, Payload::k_nCallbackId);
    }

    ~CQuarnCallback() {
        if (const QuarnApi_t* pApi = GetQuarnApi())
            pApi->QuarnAPI_UnregisterCallback(this);
    }

    CQuarnCallback(const CQuarnCallback&) = delete;
    CQuarnCallback& operator=(const CQuarnCallback&) = delete;

private:
    void Run(const void* pPayload) override { m_fnHandler(*static_cast<const Payload*>(pPayload)); }

    const std::function<void(const Payload&)> m_fnHandler;
};

enum class EQuarnScope { Global, User };

/// The store client's interface; null while the library is not initialised or does not offer it.
template <typename Interface, EQuarnScope eScope>
Interface* FindQuarnInterface() {
    static constinit QuarnContext_t s_context{[] {
        const QuarnApi_t& api = *GetQuarnApi();
        return api.QuarnInternal_FindOrCreateUserInterface(
            eScope == EQuarnScope::User ? api.QuarnAPI_GetHQuarnUser() : 0, Interface::k_szVersion);
    }};
    const QuarnApi_t* pApi = GetQuarnApi();
    return pApi ? static_cast<Interface*>(pApi->QuarnInternal_ContextInit(&s_context)) : nullptr;
}

inline IQuarnUser* QuarnUser() {
    return FindQuarnInterface<IQuarnUser, EQuarnScope::User>();
}

inline IQuarnFriends* QuarnFriends() {
    return FindQuarnInterface<IQuarnFriends, EQuarnScope::User>();
}

inline IQuarnUtils* QuarnUtils() {
    return FindQuarnInterface<IQuarnUtils, EQuarnScope::Global>();
}
