#pragma once

#include "outside/quarnstats.h"

/// The game-statistics service. Sessions and committed rows are kept in "gamestats.json" in the
/// store folder, each column with its type:
///
///     { "nextSession": 3,
///       "sessions": { "2": { "appId": 740100, "userId": 7, "started": 1700000000,
///                            "ended": 1700000060, "reason": 1, "attributes": { "AppID": 1 } } },
///       "rows": [ { "session": 2, "table": "ogs",
///                   "columns": { "Count": { "type": "int", "value": 3 } } } ] }
///
/// Rows that are not committed live in this process only. A row of a session that ended, a
/// column given twice and a commit of a row that is not open are refused.
IQuarnGameStats& GetGameStats();
