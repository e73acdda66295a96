#include "statuspanel/store/persistentstats.h"

#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/paths.h"

#include <openssl/evp.h>

#include <array>

namespace {

/// The numbers in the order of their keys "1" to "5".
std::array<uint32_t PersistentStats_t::*, 5> k_numbers = {
    &PersistentStats_t::unStartTime,
    &PersistentStats_t::unLastUpdateTime,
    &PersistentStats_t::unHeadsetActiveSeconds,
    &PersistentStats_t::unControllerActiveSeconds,
    &PersistentStats_t::unControllerPluggedSeconds,
};

std::string NumberKey(size_t unIndex) {
    return std::to_string(unIndex + 1);
}

PersistentStats_t FromJson(const Json::Value& root) {
    PersistentStats_t stats;
    for (size_t unIndex = 0; unIndex < k_numbers.size(); ++unIndex)
        stats.*k_numbers[unIndex] = JsonGetUint32(root, NumberKey(unIndex));
    stats.sCheck = JsonGetString(root, "0");
    return stats;
}

Json::Value ToJson(const PersistentStats_t& stats) {
    Json::Value root(Json::objectValue);
    root["0"] = stats.sCheck;
    for (size_t unIndex = 0; unIndex < k_numbers.size(); ++unIndex)
        root[NumberKey(unIndex)] = stats.*k_numbers[unIndex];
    return root;
}

/// The file's record, or a fresh one where there is none or it does not parse.
PersistentStats_t ReadPersistentStats(const std::string& sPath) {
    if (!FileExists(sPath)) {
        LogInfo("Persistent statistics file does not exist. Creating new %s\n", sPath.c_str());
        return {};
    }
    LogInfo("Reading persistent statistics file from %s\n", sPath.c_str());
    Json::Value root;
    std::string sError;
    if (const EJsonResult eResult = Json_ParseString(ReadTextFile(sPath), root, &sError);
        eResult != JsonResult_Ok || !root.isObject()) {
        LogWithLevel(LogLevel_Error, "Failed to parse %s. Error %d (\"%s\")\n",
                     k_svPersistentStatsFile.data(), static_cast<int>(eResult), sError.c_str());
        return {};
    }
    return FromJson(root);
}

} // namespace

std::string PersistentStats_t::ComputeCheck() const {
    std::array<unsigned char, 4 * k_numbers.size()> rbBytes{};
    for (size_t unIndex = 0; unIndex < k_numbers.size(); ++unIndex) {
        const uint32_t unValue = this->*k_numbers[unIndex];
        for (size_t unByte = 0; unByte < 4; ++unByte)
            rbBytes[unIndex * 4 + unByte] = static_cast<unsigned char>(unValue >> (8 * unByte));
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> rbDigest{};
    unsigned int unDigestSize = 0;
    if (!EVP_Digest(rbBytes.data(), rbBytes.size(), rbDigest.data(), &unDigestSize, EVP_md5(),
                    nullptr))
        return {};
    static constexpr char k_rchHex[] = "0123456789abcdef";
    std::string sHex;
    for (unsigned int unByte = 0; unByte < unDigestSize; ++unByte) {
        sHex.push_back(k_rchHex[rbDigest[unByte] >> 4]);
        sHex.push_back(k_rchHex[rbDigest[unByte] & 0xf]);
    }
    return sHex;
}

PersistentStats_t UpdatePersistentStats(const std::string& sConfigFolder, const RunSeconds_t& run,
                                        uint32_t unNow) {
    const std::string sPath = JoinPath(sConfigFolder, k_svPersistentStatsFile);
    PersistentStats_t stats = ReadPersistentStats(sPath);
    if (!stats.IsValid()) {
        LogWithLevel(LogLevel_Error, "Persistent statistics invalid. Resetting.\n");
        stats = {.unStartTime = unNow};
    }
    stats.unHeadsetActiveSeconds += run.unHeadsetActive;
    stats.unControllerActiveSeconds += run.unControllerActive;
    stats.unControllerPluggedSeconds += run.unControllerPlugged;
    stats.unLastUpdateTime = unNow;
    stats.sCheck = stats.ComputeCheck();

    LogInfo("Persistent statistics (%u -> %u):\n", stats.unStartTime, stats.unLastUpdateTime);
    LogInfo("Headset Active Accum: %u (%u)\n", stats.unHeadsetActiveSeconds, run.unHeadsetActive);
    LogInfo("Controller Active Accum: %u (%u)\n", stats.unControllerActiveSeconds,
            run.unControllerActive);
    LogInfo("Controller Active Wired Accum: %u (%u)\n", stats.unControllerPluggedSeconds,
            run.unControllerPlugged);
    LogInfo("Writing persistent statistics to file %s\n", sPath.c_str());
    if (!WriteStringToFileAtomic(sPath, Json_ToCompactString(ToJson(stats)) + "\n"))
        LogWithLevel(LogLevel_Error, "Failed to write file %s\n", sPath.c_str());
    return stats;
}
