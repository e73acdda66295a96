#include "quarn_api64/storeinterfaces.h"

#include "quarn_api64/gamestats.h"
#include "quarn_api64/storesession.h"
#include "quarn_api64/usercontent.h"
#include "vrcore/files.h"
#include "vrcore/paths.h"

#include "vrcore/strings.h"

#include <algorithm>
#include <ctime>

namespace {

thread_local std::string t_sPersonaName;

class CUser final : public IQuarnUser {
    uint64_t GetUserId() override { return ReadStoreClient().ulUserId; }
    bool IsLoggedOn() override { return GetUserId() != 0; }
};

class CFriends final : public IQuarnFriends {
    const char* GetPersonaName() override {
        StoreClient_t client = ReadStoreClient();
        t_sPersonaName = client.users[client.ulUserId];
        return t_sPersonaName.c_str();
    }
};

class CUtils final : public IQuarnUtils {
    uint32_t GetAppId() override { return CStoreSession::Get().GetAppId(); }
    bool ShowDashboardInHeadset() override { return RecordStoreRequest("ShowDashboardInHeadset"); }
    int32_t GetConnectedUniverse() override { return ReadStoreClient().nUniverse; }
    uint32_t GetServerRealTime() override { return static_cast<uint32_t>(std::time(nullptr)); }
};

class CApps final : public IQuarnApps {
    bool IsSubscribedApp(uint32_t unAppId) override {
        return ReadStoreClient().subscribedApps.contains(unAppId);
    }
    bool GetCurrentBetaName(char* pchName, int32_t nSize) override {
        const std::string sBranch = ReadStoreClient().sBetaBranch;
        if (sBranch.empty() || !pchName || nSize <= 0)
            return false;
        SafeStrCopy(pchName, static_cast<size_t>(nSize), sBranch.c_str());
        return true;
    }
};

class CAppList final : public IQuarnAppList {
    int32_t GetAppBuildId(uint32_t unAppId) override {
        const StoreClient_t client = ReadStoreClient();
        const auto it = client.buildIds.find(unAppId);
        return it != client.buildIds.end() ? it->second : 0;
    }
};

class CPrivate final : public IQuarnLumetraPrivate002 {
    bool StartMenuShell() override { return RecordStoreRequest("StartMenuShell"); }

    void VRConnectionReady(const char* pchToken, uint32_t unLength) override {
        const bool bAccepted =
            std::string_view(pchToken, unLength) == ReadStoreClient().sConnectionToken;
        RecordStoreRequest(bAccepted ? "VRConnectionReady accepted" : "VRConnectionReady refused");
    }

    bool VRTransitionInvite(uint64_t ulRemoteClientId) override {
        return RecordStoreRequest("VRTransitionInvite " + std::to_string(ulRemoteClientId));
    }
};

/// Each screenshot that it takes is a line of "screenshots.txt" in the store folder:
/// type, file name and VR file name, separated by tabs.
class CScreenshots final : public IQuarnScreenshots {
    void ReservedForStoreClient0() override {}
    void ReservedForStoreClient1() override {}
    void ReservedForStoreClient2() override {}
    void ReservedForStoreClient3() override {}
    void ReservedForStoreClient4() override {}
    void ReservedForStoreClient5() override {}
    void ReservedForStoreClient6() override {}
    void ReservedForStoreClient7() override {}

    bool AddVRScreenshotToLibrary(uint32_t unType, const char* pchFileName,
                                  const char* pchVRFileName) override {
        const StoreClient_t client = ReadStoreClient();
        if (!client.bRunning || client.bRefusingScreenshots || !pchFileName || !pchVRFileName)
            return false;
        const std::string sPath = JoinPath(GetStoreFolder(), "screenshots.txt");
        return WriteStringToFileAtomic(sPath, ReadTextFile(sPath) + std::to_string(unType) + "\t" +
                                                  pchFileName + "\t" + pchVRFileName + "\n");
    }
};

template <typename Interface>
constexpr StoreInterface_t Row(EQuarnScope eScope, Interface& object) {
    return {Interface::k_szVersion, eScope, &object};
}

CUser s_user;
CFriends s_friends;
CUtils s_utils;
CPrivate s_private;
CScreenshots s_screenshots;
CApps s_apps;
CAppList s_appList;

const StoreInterface_t k_interfaces[] = {
    Row<IQuarnUserContent>(EQuarnScope::User, GetUserContent()),
    Row<IQuarnUser>(EQuarnScope::User, s_user),
    Row<IQuarnApps>(EQuarnScope::User, s_apps),
    Row<IQuarnAppList>(EQuarnScope::User, s_appList),
    Row<IQuarnGameStats>(EQuarnScope::User, GetGameStats()),
    Row<IQuarnFriends>(EQuarnScope::User, s_friends),
    Row<IQuarnUtils>(EQuarnScope::Global, s_utils),
    Row<IQuarnLumetraPrivate001>(EQuarnScope::Global, s_private),
    Row<IQuarnLumetraPrivate002>(EQuarnScope::Global, s_private),
    Row<IQuarnScreenshots>(EQuarnScope::User, s_screenshots),
};

} // namespace

const StoreInterface_t* FindStoreInterface(std::string_view svVersion) {
    const auto it = std::ranges::find(k_interfaces, svVersion, &StoreInterface_t::svVersion);
    return it != std::end(k_interfaces) ? it : nullptr;
}

void ReleaseThreadTexts() {
    std::string().swap(t_sPersonaName);
}
