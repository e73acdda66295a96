#pragma once

#include "statuspanel/store/persistentstats.h"
#include "vrcore/json.h"

#include <openssl/evp.h>

#include <cstdio>
#include <string>
#include <vector>

namespace support {

/// The store client's "client.json": running, with Ada signed in as user 7, collecting every
/// statistic, on the beta branch "beta_7".
inline Json::Value MakeCollectingStoreClient() {
    Json::Value client;
    client["running"] = true;
    client["userId"] = 7;
    client["users"]["7"] = "Ada";
    client["collectStats"] = true;
    client["collectStatDetails"] = true;
    client["betaBranch"] = "beta_7";
    return client;
}

/// The rows of that table that the store in that folder has committed, oldest first.
inline std::vector<Json::Value> ReadStoreRows(const std::string& sStoreFolder,
                                              const std::string& sTable) {
    Json::Value stats;
    Json_ReadFile(sStoreFolder + "/gamestats.json", stats);
    std::vector<Json::Value> rows;
    for (const Json::Value& row : JsonGetArray(stats, "rows")) {
        if (JsonGetString(row, "table") == sTable)
            rows.push_back(row);
    }
    return rows;
}

/// "lumetra.vrstats" in that folder as its readers see it; zeros where it is missing.
inline PersistentStats_t ReadVrStatsFile(const std::string& sConfigFolder) {
    Json::Value file;
    Json_ReadFile(sConfigFolder + "/lumetra.vrstats", file);
    return {.unStartTime = JsonGetUint32(file, "1"),
            .unLastUpdateTime = JsonGetUint32(file, "2"),
            .unHeadsetActiveSeconds = JsonGetUint32(file, "3"),
            .unControllerActiveSeconds = JsonGetUint32(file, "4"),
            .unControllerPluggedSeconds = JsonGetUint32(file, "5"),
            .sCheck = JsonGetString(file, "0")};
}

/// The file's check as its readers compute it, written out here apart from the product's code:
/// the MD5 of the five numbers as little-endian words, in lower-case hexadecimal.
inline std::string Md5OfWords(const PersistentStats_t& stats) {
    const uint32_t rgunWords[] = {stats.unStartTime, stats.unLastUpdateTime,
                                  stats.unHeadsetActiveSeconds, stats.unControllerActiveSeconds,
                                  stats.unControllerPluggedSeconds};
    unsigned char rgbBytes[sizeof(rgunWords)];
    for (size_t unByte = 0; unByte < sizeof(rgbBytes); ++unByte)
        rgbBytes[unByte] = static_cast<unsigned char>(rgunWords[unByte / 4] >> (8 * (unByte % 4)));
    unsigned char rgbDigest[16] = {};
    unsigned int unSize = sizeof(rgbDigest);
    EVP_Digest(rgbBytes, sizeof(rgbBytes), rgbDigest, &unSize, EVP_md5(), nullptr);
    char rchHex[33] = {};
    for (unsigned int unByte = 0; unByte < sizeof(rgbDigest); ++unByte)
        std::snprintf(rchHex + 2 * unByte, 3, "%02x", rgbDigest[unByte]);
    return rchHex;
}

} // namespace support
