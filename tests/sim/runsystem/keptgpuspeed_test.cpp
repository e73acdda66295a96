/*
 * Checks how CopyGpuSpeed brings a kept GPU speed into a settings file. One table of cases covers
 * settings that are missing, valid, broken, of the wrong kind or too large. Valid settings are
 * merged with the kept section; unusable ones give way to the kept content and are set aside under
 * ".bad", with a line in the log.
 */
#include "runsystem/keptgpuspeed.h"
#include "support/logcapture.h"
#include "support/privatesystem.h"
#include "vrcore/json.h"

#include <gmock/gmock.h>

#include <filesystem>

using namespace support;

namespace {

using KeptGpuSpeed = PrivateSystem;

constexpr const char* k_pchKept = R"({"GpuSpeed": {"gpuSpeedCount": 1, "gpuSpeed0": 9}})";
/// Larger than a settings file may be: a read of it is refused.
const std::string k_sTooLarge =
    R"({"lumetra": {"padding": ")" + std::string(17 << 20, 'x') + "\"}}";

// Both sides of a comparison pass through here, so layout and the order of keys do not matter.
Json::Value Parse(const std::string& sText) {
    Json::Value value;
    EXPECT_EQ(Json_ParseString(sText, value), JsonResult_Ok) << sText;
    return value;
}

// In the merge case the old speeds go, gpuSpeed2 included, and the count drops from 3 to 1, while
// ignoreGpuSpeed and the lumetra section stay.
TEST_F(KeptGpuSpeed, IsMergedIntoWhatTheSettingsHold) {
    const struct {
        const char* pchName;
        std::optional<std::string> sSettings; ///< Nothing: there are none.
        const char* pchMerged;
        std::optional<std::string> sKeptAside;
        const char* pchLine = nullptr; ///< That says why, when the file is kept aside.
    } k_cases[] = {
        {"no settings", std::nullopt, k_pchKept, std::nullopt},
        {"the user's settings and older speeds",
         R"({"lumetra": {"mine": "kept"},
             "GpuSpeed": {"ignoreGpuSpeed": true, "gpuSpeedCount": 3, "gpuSpeed2": 5}})",
         R"({"lumetra": {"mine": "kept"},
             "GpuSpeed": {"ignoreGpuSpeed": true, "gpuSpeedCount": 1, "gpuSpeed0": 9}})",
         std::nullopt},
        {"settings that do not parse", R"({"lumetra": )", k_pchKept, R"({"lumetra": )"},
        {"settings that are no object", "[1, 2]", k_pchKept, "[1, 2]", "holds no JSON object"},
        {"settings too large to read", k_sTooLarge, k_pchKept, k_sTooLarge,
         "lumetra.vrsettings is larger than 16 MiB; it is not read"},
    };
    WriteFile(TempPath("kept.json"), k_pchKept);
    for (const auto& c : k_cases) {
        SCOPED_TRACE(c.pchName);
        const CLogCapture log;
        // Each case has a folder of its own, so a ".bad" file from one cannot be taken for
        // another's.
        const std::string sSettings = TempPath(std::string(c.pchName) + "/lumetra.vrsettings");
        if (c.sSettings)
            WriteFile(sSettings, *c.sSettings);

        CopyGpuSpeed(TempPath("kept.json"), sSettings);
        EXPECT_EQ(Parse(ReadFile(sSettings)), Parse(c.pchMerged));
        EXPECT_EQ(std::filesystem::exists(sSettings + ".bad"), c.sKeptAside.has_value());
        if (c.sKeptAside) {
            // Compared as text, not parsed: what is set aside has to be the user's file unchanged,
            // even where it is not JSON.
            EXPECT_EQ(ReadFile(sSettings + ".bad"), *c.sKeptAside);
            EXPECT_TRUE(log.Contains("It is kept as")) << log.Text();
        }
        if (c.pchLine) {
            EXPECT_EQ(log.Count(c.pchLine), 1u) << log.Text();
        }
    }
}

} // namespace
