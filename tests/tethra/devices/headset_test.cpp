#include "devicetestkit.h"

#include "tethra/driver_tethra/devices/trlhmddriver.h"
#include "tethra/driver_tethra/devices/trlhmdmodel.h"

#include <gtest/gtest.h>

namespace {

using devicetest::Description;

class Headset : public devicetest::DeviceTest {
protected:
    Headset() { session.CreateHandDevices(); }

    /// The value listeners live as long as the transport: one headset per test.
    void SetUp() override { headset = std::make_unique<TRLHMDDriver>(session); }

    /// The six static items a headset sends before it is activated.
    void SendStatics(const char* pchModel = "Oculus Quest2", uint32_t unFrameTime = 13889,
                     const std::string& sChaperone = R"({"universes":[{"universeID":"1234"}]})") {
        const std::array<float, 8> projection = {-1, 1, -1, 1, -1, 1, -1, 1};
        ReceiveValue(VTE_PROJECTION_PARAMS, projection);
        session.Receive(VTE_CHAPERONE, sChaperone.data(), sChaperone.size());
        ReceiveValue(VTE_POWER_HMD, TRLPowerRecord_t{});
        Receive(VTE_STATIC_PROPS_HMD, Description(pchModel, "HMD-1"));
        ReceiveValue(VTE_DEFAULTS, uint32_t{0});
        ReceiveValue(VTE_REQ_FRAMETIME_US, unFrameTime);
        struct Rates_t {
            uint32_t unUnused = 0, unCount = 2;
            uint64_t ulUnused = 0;
            float rates[2] = {72, 90};
        } rates;
        ReceiveValue(VTE_AVAILABLE_DISPLAY_FREQUENCIES, rates);
        const std::string sVersion = "client;build 7;1.4.2";
        session.Receive(VTE_STRING_VERSION_NUMBER, sVersion.data(), sVersion.size() + 1);
    }

    std::unique_ptr<TRLHMDDriver> headset;
};

} // namespace

TEST(HeadsetModel, ModelNumbersNameTheirTypes) {
    const std::pair<const char*, EClientHmdType> cases[] = {
        {"Oculus Quest2", ClientHmdType_Quest2},
        {"oculus_quest2_hmd", ClientHmdType_Quest2},
        {"oculus_quest2", ClientHmdType_Unknown},
        {"PICO 4 Pro", ClientHmdType_Pico4Pro},
        {"PICO 4", ClientHmdType_Pico4},
        {"Oculus Quest3S", ClientHmdType_Quest3S},
        {"unknown_eureka", ClientHmdType_Quest3},
        {"TRL Vision Type12", ClientHmdType_ViveFocusVision},
        {"TRLDASH client 2", ClientHmdType_DashboardClient},
        {"", ClientHmdType_Unknown},
    };
    for (const auto& [pchModel, eType] : cases)
        EXPECT_EQ(TRLGetHmdModel(pchModel), eType) << pchModel;
}

TEST_F(Headset, AfterItsStaticsTheHeadsetActivatesWithItsTypesProperties) {
    EXPECT_FALSE(headset->ShouldActivate());
    SendStatics();
    EXPECT_EQ(headset->HmdType(), ClientHmdType_Quest2);
    // The controllers never came: the headset waits 2 s for them.
    EXPECT_FALSE(headset->ShouldActivate());
    session.unNow += 2'000'000;
    EXPECT_TRUE(headset->ShouldActivate());

    ASSERT_EQ(headset->Activate(0), vr::VRInitError_None);
    uint32_t unWidth = 0, unHeight = 0;
    headset->GetRecommendedRenderTargetSize(&unWidth, &unHeight);
    EXPECT_EQ(unWidth, 1832u);
    EXPECT_EQ(unHeight, 1920u);
    EXPECT_FLOAT_EQ(m_properties.GetFloatProperty(Container(0), vr::Prop_DisplayFrequency_Float),
                    1'000'000.0f / 13889);
    EXPECT_EQ(session.unFramePeriod, 13889u);
    EXPECT_EQ(StringProperty(0, vr::Prop_DriverVersion_String), "KV,client;build 7;1.4.2");
    EXPECT_EQ(m_paths.GetString(vr::k_ulRootPathContainer, "/driver_tethra/client_version"),
              "1.4.2");
    EXPECT_EQ(StringProperty(0, vr::Prop_InputProfilePath_String),
              "{halden}/input/rift_profile.json");
    EXPECT_EQ(m_properties.GetUint64Property(Container(0), vr::Prop_CurrentUniverseId_Uint64),
              1234u);
    EXPECT_EQ(
        m_properties.GetArray<float>(Container(0), vr::Prop_DisplayAvailableFrameRates_Float_Array),
        (std::vector<float>{72, 90}));
    EXPECT_TRUE(m_properties.GetBoolProperty(Container(0),
                                             vr::Prop_DisplaySupportsMultipleFramerates_Bool));
    EXPECT_FALSE(headset->ShouldActivate());
}

TEST_F(Headset, ActivationWithoutTheStaticsFails) {
    EXPECT_EQ(headset->Activate(0), vr::VRInitError_Driver_Unknown);
    SendStatics();
    EXPECT_EQ(headset->Activate(3), vr::VRInitError_Driver_Unknown);
    EXPECT_TRUE(log.Contains("Error activating HMD, unexpected device index: 3"));
}

class HeadsetWithOverride : public Headset {
    void SetUp() override {
        session.settings.Set("driver_tethra", "overrideRenderWidth", int32_t{3000});
        Headset::SetUp();
    }
};

TEST_F(HeadsetWithOverride, AnOverrideWinsOverTheProfileAndAReapplyKeepsTheSerial) {
    SendStatics();
    uint32_t unWidth = 0, unHeight = 0;
    headset->GetRecommendedRenderTargetSize(&unWidth, &unHeight);
    EXPECT_EQ(unWidth, 3000u);
    EXPECT_EQ(unHeight, 1920u);
    ASSERT_EQ(headset->Activate(0), vr::VRInitError_None);
    Receive(VTE_STATIC_PROPS_HMD, Description("Oculus Quest3", "OTHER"));
    EXPECT_EQ(headset->SerialNumber(), "HMD-1");
    EXPECT_EQ(headset->HmdType(), ClientHmdType_Quest3);
    EXPECT_EQ(headset->TargetEncodeWidth(), 1280);
}

class HeadsetWithOutsizedOverride : public Headset {
    void SetUp() override {
        session.settings.Set("driver_tethra", "overrideRenderWidth", int32_t{8000});
        session.settings.Set("driver_tethra", "overrideRenderHeight", int32_t{50});
        Headset::SetUp();
    }
};

TEST_F(HeadsetWithOutsizedOverride, TheDisplayReportsItsSizeWithinLimitsAndNoDistortion) {
    SendStatics();
    uint32_t unWidth = 0, unHeight = 0;
    headset->GetRecommendedRenderTargetSize(&unWidth, &unHeight);
    EXPECT_EQ(unWidth, 4096u);
    EXPECT_EQ(unHeight, 100u);

    const vr::DistortionCoordinates_t distortion =
        headset->ComputeDistortion(vr::Eye_Right, 0.25f, 0.75f);
    for (const vr::DistortionCoordinate_t& colour :
         {distortion.red, distortion.green, distortion.blue}) {
        EXPECT_EQ(colour.u, 0.25f);
        EXPECT_EQ(colour.v, 0.75f);
    }
    vr::DistortionCoordinate_t inverse{};
    EXPECT_TRUE(headset->ComputeInverseDistortion(vr::Eye_Left, vr::DistortionChannel_Green, 0.1f,
                                                  0.9f, &inverse));
    EXPECT_EQ(inverse.u, 0.1f);
    EXPECT_EQ(inverse.v, 0.9f);
    EXPECT_FALSE(headset->ComputeInverseDistortion(vr::Eye_Left, vr::DistortionChannel_Green, 0.1f,
                                                   0.9f, nullptr));
}

TEST_F(Headset, TheSystemButtonAndProximityReachTheirComponents) {
    SendStatics();
    ASSERT_EQ(headset->Activate(0), vr::VRInitError_None);
    const auto Click = [&] { return Component(0, "/input/system/click")->flValue; };
    struct Case_t {
        uint16_t usButtons;
        bool bPressed;
    };
    for (const Case_t& c :
         {Case_t{0x1, true}, {0x0, false}, {0x8, false}, {0xA, true}, {0xC, true}, {0x6, false}}) {
        TRLTrackingRecord_t record = devicetest::TrackingRecord(1);
        record.usHeadsetButtons = c.usButtons;
        headset->UpdateSystemButton(record);
        EXPECT_EQ(Click(), c.bPressed ? 1 : 0) << c.usButtons;
    }
    EXPECT_EQ(session.presses[TRLPressCounter_Headset], 4u);
    headset->UpdateProximity(false);
    EXPECT_EQ(Component(0, "/proximity")->flValue, 0);
    headset->UpdateProximity(true);
    EXPECT_EQ(Component(0, "/proximity")->flValue, 1);
}

TEST_F(Headset, RefreshRatesBelow70AreDroppedAndThePreferredRateIsRequested) {
    struct Rates_t {
        uint32_t unUnused = 0, unCount = 3;
        uint64_t ulUnused = 0;
        float rates[3] = {60, 90, 120};
    } rates;
    session.settings.Set("lumetra", "preferredRefreshRate", 119.95f);
    ReceiveValue(VTE_AVAILABLE_DISPLAY_FREQUENCIES, rates);
    EXPECT_TRUE(log.Contains("Requesting client use 120.00 Hz"));
    session.settings.Set("lumetra", "preferredRefreshRate", 60.0f);
    rates.rates[2] = 72;
    ReceiveValue(VTE_AVAILABLE_DISPLAY_FREQUENCIES, rates);
    EXPECT_TRUE(log.Contains("Using 90.00") || log.Contains("Requesting client use 90.00 Hz"));
    rates.unCount = 251;
    ReceiveValue(VTE_AVAILABLE_DISPLAY_FREQUENCIES, rates);
    EXPECT_TRUE(log.Contains("Available frametimes packet mismatch!"));
}

TEST_F(Headset, AChaperoneWithoutUniversesLeavesTheHeadsetWaiting) {
    SendStatics("Oculus Quest2", 13889, R"({"nothing":1})");
    EXPECT_FALSE(headset->ShouldActivate());
    session.unNow += 5'000'000;
    EXPECT_FALSE(headset->ShouldActivate());
    EXPECT_TRUE(log.Contains("Could not find universes in JSON."));
    EXPECT_TRUE(log.Contains("chaperone: 0"));
}
