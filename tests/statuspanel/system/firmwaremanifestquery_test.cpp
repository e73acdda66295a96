#include "statuspanel/system/firmwaremanifestquery.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

/// One enabled driver, whose firmware manifest is the given text.
class COneDriverWithManifest final : public vr::IVRDriverManager, public vr::IVRResources {
public:
    explicit COneDriverWithManifest(std::string sManifest) : m_sManifest(std::move(sManifest)) {}

    uint32_t GetDriverCount() override { return 1; }
    uint32_t GetDriverName(uint32_t, char* pchBuffer, uint32_t unBufferSize) override {
        std::strncpy(pchBuffer, "fw", unBufferSize);
        return 3;
    }
    vr::DriverHandle_t GetDriverHandle(const char*) override { return 1; }
    bool IsEnabled(uint32_t) override { return true; }

    uint32_t LoadSharedResource(const char* pchName, char* pchBuffer,
                                uint32_t unBufferSize) override {
        if (std::string_view(pchName) != "{fw}/firmware/manifest.vrfirmware")
            return 0;
        if (pchBuffer && unBufferSize >= m_sManifest.size())
            std::memcpy(pchBuffer, m_sManifest.data(), m_sManifest.size());
        return static_cast<uint32_t>(m_sManifest.size());
    }
    uint32_t GetResourceFullPath(const char*, const char*, char*, uint32_t) override { return 0; }

private:
    std::string m_sManifest;
};

constexpr char k_szManifest[] = R"({
    "0x00000028": {"RadioVersion": "0X1A", "DisplayVersion": "26", "VRCVersion": "beta",
                   "FirmwareBin": "radio.bin", "FirmwareBinBETA": "radio_beta.bin",
                   "FirmwareArgs": "--radio", "CanIdentify": true},
    "0x123456789": {"Alias": "0x00000028", "CanUpdateMultiple": true},
    "0x00000002": {"Alias": "0x123456789"},
    "0x00000003": {"Alias": "0x00000004"},
    "0x00000004": {"Alias": "0x00000003"},
    "0x00000000": {"CanIdentify": true}
})";

class FirmwareManifestQuery : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_manifest.Load(&m_driver, &m_driver)); }

    COneDriverWithManifest m_driver{k_szManifest};
    CFirmwareManifest m_manifest;
    CFirmwareManifestQuery m_query{m_manifest};
};

TEST_F(FirmwareManifestQuery, LooksUpByTheHardwareIdsHexadecimalKey) {
    EXPECT_EQ(CFirmwareManifestQuery::HardwareIdKey(0x28), "0x00000028");
    EXPECT_EQ(CFirmwareManifestQuery::HardwareIdKey(0x123456789), "0x123456789");
    EXPECT_TRUE(m_query.HasHardwareId(0x28));
    EXPECT_TRUE(m_query.HasHardwareId(0x123456789));
    EXPECT_FALSE(m_query.HasHardwareId(0x29));
    EXPECT_FALSE(m_query.HasHardwareId(0)); // though the manifest has its key

    const struct {
        const char* pchComponent;
        uint64_t ulVersion;
    } versions[] = {{"Radio", 26}, {"Display", 26}, {"VRC", 0}, {"Dongle", 0}};
    for (const auto& [pchComponent, ulVersion] : versions)
        EXPECT_EQ(m_query.GetVersion(0x28, pchComponent), ulVersion) << pchComponent;
    EXPECT_EQ(m_query.GetString(0x28, "Firmware"), "radio.bin");
    EXPECT_EQ(m_query.GetArgs(0x28, "Firmware"), "--radio");
    EXPECT_EQ(m_query.GetArgs(0x28, "Radio"), "");
    EXPECT_TRUE(m_query.CanIdentify(0x28));
    EXPECT_FALSE(m_query.CanUpdateMultiple(0x28));
}

TEST_F(FirmwareManifestQuery, AnAliasAnswersWhatTheEntryLacks) {
    EXPECT_TRUE(m_query.CanUpdateMultiple(0x123456789));        // its own
    EXPECT_TRUE(m_query.CanIdentify(0x123456789));              // its alias's
    EXPECT_EQ(m_query.GetString(0x2, "Firmware"), "radio.bin"); // through two aliases
    EXPECT_TRUE(m_query.CanUpdateMultiple(0x2));

    // Aliases that name each other end the lookup.
    EXPECT_EQ(m_query.GetString(0x3, "Firmware"), "");
    EXPECT_FALSE(m_query.CanIdentify(0x4));
}

TEST_F(FirmwareManifestQuery, TheBetaOverrideAsksForTheBetaVariantFirst) {
    support::CLogCapture log;
    m_query.SetBetaOverride(true);
    m_query.SetBetaOverride(true);
    EXPECT_EQ(m_query.GetString(0x28, "Firmware"), "radio_beta.bin");
    EXPECT_EQ(m_query.GetString(0x2, "Firmware"), "radio_beta.bin");
    EXPECT_EQ(m_query.GetArgs(0x28, "Firmware"), "--radio"); // has no variant
    m_query.SetBetaOverride(false);
    EXPECT_EQ(m_query.GetString(0x28, "Firmware"), "radio.bin");

    const std::string sLog = log.Text();
    EXPECT_EQ(std::count(sLog.begin(), sLog.end(), '\n'), 2) << sLog;
    EXPECT_NE(sLog.find("Setting firmware manifest beta override: 1"), std::string::npos);
    EXPECT_NE(sLog.find("Setting firmware manifest beta override: 0"), std::string::npos);
}

TEST(FirmwareManifestQueryBeforeLoad, AnswersNothing) {
    CFirmwareManifest manifest;
    CFirmwareManifestQuery query(manifest);
    EXPECT_FALSE(query.HasHardwareId(0x28));
    EXPECT_FALSE(query.CanIdentify(0x28));
    EXPECT_EQ(query.GetVersion(0x28, "Radio"), 0u);
    EXPECT_EQ(query.GetString(0x28, "Firmware"), "");
}

} // namespace
