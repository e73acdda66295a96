#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

/// The store client at one moment. It is whatever "client.json" in the store folder says, so a test
/// or a person starts it, signs in and makes it fail by editing that file:
///
///     { "running": true, "userId": "7", "users": { "7": "Ada" } }
///
/// The store folder is $QUARN_STORE_DIR. Without one there is no store client.
struct StoreClient_t {
    bool bRunning = false;                 ///< "running"
    uint32_t unRestarts = 0;               ///< "restarts": each change announces a shutdown.
    uint64_t ulUserId = 0;                 ///< "userId": who is signed in; 0 is nobody.
    std::map<uint64_t, std::string> users; ///< "users": persona names by user id.
    std::string sConnectionToken;          ///< "connectionToken": the one that it accepts.

    int32_t nInitError = 0;                  ///< "initError": fails each initialisation.
    uint32_t unForcedAppId = 0;              ///< "forcedAppId": overrides the caller's.
    std::set<std::string> withoutInterfaces; ///< "withoutInterfaces": versions that it lacks.
    bool bHoldingNotices = false; ///< "holdNotices": replies and callbacks wait while it is true.
    bool bRefusingScreenshots = false; ///< "refuseScreenshots": the library takes none.

    int32_t nUniverse = 1;                ///< "universe": 1 public, 2 beta, 3 internal, 4 dev.
    std::string sBetaBranch;              ///< "betaBranch": empty is the default branch.
    std::set<uint32_t> subscribedApps;    ///< "subscribedApps": what the user owns.
    std::map<uint32_t, int32_t> buildIds; ///< "buildIds": installed builds by app id.
    bool bCollectingStats = false;        ///< "collectStats": sessions collect any rows,
    bool bCollectingStatDetails = false;  ///< "collectStatDetails": and detailed ones.
};

/// Empty when none is named.
std::string GetStoreFolder();

StoreClient_t ReadStoreClient();

/// "gamestats.json" in the store folder: the game-statistics sessions and their committed rows.
std::string GetGameStatsPath();

/// Adds a line to "requests.txt" in the store folder, in place of what a store client would show.
bool RecordStoreRequest(const std::string& sRequest);

/// "connections/<pid>.json" in the store folder: how often this process connected to the store
/// client and let it go again, { "connects": 2, "disconnects": 1 }, as the store client counts
/// its callers. A process that ends without letting go stays counted as connected.
void RecordConnectionChange(bool bConnected);
