#include "runsystem/keptgpuspeed.h"
#include "support/privatesystem.h"
#include "vrcore/json.h"

#include <gmock/gmock.h>

#include <filesystem>

using namespace support;

namespace {

using KeptGpuSpeed = PrivateSystem;

constexpr const char* k_pchKept = R"({"GpuSpeed": {"gpuSpeedCount": 1, "gpuSpeed0": 9}})";

Json::Value Parse(const std::string& sText) {
    Json::Value value;
    EXPECT_EQ(Json_ParseString(sText, value), JsonResult_Ok) << sText;
    return value;
}

TEST_F(KeptGpuSpeed, IsMergedIntoWhatTheSettingsHold) {
    const struct {
        const char* pchName;
        std::optional<std::string> sSettings; ///< Nothing: there are none.
        const char* pchMerged;
        std::optional<std::string> sKeptAside;
    } k_cases[] = {
        {"no settings", std::nullopt, k_pchKept, std::nullopt},
        {"the user's settings and older speeds",
         R"({"lumetra": {"mine": "kept"},
             "GpuSpeed": {"ignoreGpuSpeed": true, "gpuSpeedCount": 3, "gpuSpeed2": 5}})",
         R"({"lumetra": {"mine": "kept"},
             "GpuSpeed": {"ignoreGpuSpeed": true, "gpuSpeedCount": 1, "gpuSpeed0": 9}})",
         std::nullopt},
        {"settings that do not parse", R"({"lumetra": )", k_pchKept, R"({"lumetra": )"},
        {"settings that are no object", "[1, 2]", k_pchKept, "[1, 2]"},
    };
    WriteFile(TempPath("kept.json"), k_pchKept);
    for (const auto& c : k_cases) {
        SCOPED_TRACE(c.pchName);
        const std::string sSettings = TempPath(std::string(c.pchName) + "/lumetra.vrsettings");
        if (c.sSettings)
            WriteFile(sSettings, *c.sSettings);

        CopyGpuSpeed(TempPath("kept.json"), sSettings);
        EXPECT_EQ(Parse(ReadFile(sSettings)), Parse(c.pchMerged));
        EXPECT_EQ(std::filesystem::exists(sSettings + ".bad"), c.sKeptAside.has_value());
        if (c.sKeptAside) {
            EXPECT_EQ(ReadFile(sSettings + ".bad"), *c.sKeptAside);
        }
    }
}

} // namespace
