#include "quarn_api64/storefolder.h"

#include "vrcore/environment.h"
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/paths.h"
#include "vrcore/process.h"
#include "vrcore/strings.h"

std::string GetStoreFolder() {
    return GetEnvironmentVariableAsString("QUARN_STORE_DIR");
}

StoreClient_t ReadStoreClient() {
    const std::string sFolder = GetStoreFolder();
    Json::Value root;
    if (sFolder.empty() || Json_ReadFile(JoinPath(sFolder, "client.json"), root) != JsonResult_Ok)
        return {};

    StoreClient_t client{.bRunning = JsonGetBool(root, "running"),
                         .unRestarts = JsonGetUint32(root, "restarts"),
                         .ulUserId = JsonGetUint64(root, "userId"),
                         .sConnectionToken = JsonGetString(root, "connectionToken"),
                         .nInitError = JsonGetInt32(root, "initError"),
                         .unForcedAppId = JsonGetUint32(root, "forcedAppId"),
                         .bHoldingNotices = JsonGetBool(root, "holdNotices"),
                         .bRefusingScreenshots = JsonGetBool(root, "refuseScreenshots"),
                         .nUniverse = JsonGetInt32(root, "universe", 1),
                         .sBetaBranch = JsonGetString(root, "betaBranch"),
                         .bCollectingStats = JsonGetBool(root, "collectStats"),
                         .bCollectingStatDetails = JsonGetBool(root, "collectStatDetails")};
    const Json::Value& users = JsonGetObject(root, "users");
    for (const std::string& sId : users.getMemberNames())
        client.users[StringToUint64(sId)] = JsonGetString(users, sId);
    for (const std::string& sVersion : JsonAsStrings(JsonMember(root, "withoutInterfaces")))
        client.withoutInterfaces.insert(sVersion);
    for (const Json::Value& appId : JsonGetArray(root, "subscribedApps"))
        client.subscribedApps.insert(JsonAsUint32(appId));
    const Json::Value& builds = JsonGetObject(root, "buildIds");
    for (const std::string& sAppId : builds.getMemberNames())
        client.buildIds[static_cast<uint32_t>(StringToUint64(sAppId))] =
            JsonGetInt32(builds, sAppId);
    return client;
}

std::string GetGameStatsPath() {
    return JoinPath(GetStoreFolder(), "gamestats.json");
}

bool RecordStoreRequest(const std::string& sRequest) {
    if (!ReadStoreClient().bRunning)
        return false;
    const std::string sPath = JoinPath(GetStoreFolder(), "requests.txt");
    return WriteStringToFileAtomic(sPath, ReadTextFile(sPath) + sRequest + "\n");
}

void RecordConnectionChange(bool bConnected) {
    const std::string sPath =
        JoinPath3(GetStoreFolder(), "connections", std::to_string(ProcessGetCurrentId()) + ".json");
    Json::Value counts;
    if (Json_ReadFile(sPath, counts) != JsonResult_Ok || !counts.isObject())
        counts = Json::Value(Json::objectValue);
    const char* pchCount = bConnected ? "connects" : "disconnects";
    counts[pchCount] = JsonGetUint32(counts, pchCount) + 1;
    Json_WriteFile(sPath, counts);
}
