/*
 * Activates the headset driver on simulated GPUs of several vendor ids and checks which encoder it
 * ends up with and what that GPU does to the encode width. UseGpuOf has to come first, since it
 * opens the control block and creates the headset; SendStatics then delivers the values that
 * precede activation, and Activate(0) does the work under test. Tests that need a weaker GPU
 * change the control block between UseGpuOf and Activate. Results are read from the encoder, the
 * device properties, the control block and the log.
 */
#include "tethra/devices/devicetestkit.h"

#include "tethra/driver_tethra/video/trlhmddriverd3d11.h"
#include "tethra/driver_tethra/video/videomaker1enc.h"

#include "os/library.h"
#include "outside/nvapi.h"
#include "vendorcontrol/vendorcontrol.h"

#include <gtest/gtest.h>

namespace {

using devicetest::Description;

/// The headset of a PC whose GPU is of the maker given, with the makers' libraries' stand-ins
/// loaded and the GPU's id set by the layer that hides nothing of it.
class Activation : public devicetest::DeviceTest {
protected:
    void UseGpuOf(const char* pchVendorId) {
        // The variables are set before the headset is created, so that whatever it looks up about
        // the GPU already finds the simulated one. The vendor id is passed as hexadecimal text
        // without a prefix.
        SetVariable("VK_LAYER_PATH", support::BuildPath("testbin/vendor/vulkanmaker"));
        SetVariable("VK_INSTANCE_LAYERS", "VK_LAYER_LUMETRA_second_maker");
        SetVariable("LUMETRA_SIM_GPU_HIDE_NOTHING", "1");
        SetVariable("LUMETRA_SIM_GPU_VENDOR_ID", pchVendorId);
        for (const char* pchLibrary : {"nvapi64.so", "nvEncodeAPI64.so"}) {
            auto library = os::CLibrary::Load(
                support::BuildPath(std::string("testbin/vendor/nvapi/") + pchLibrary));
            ASSERT_TRUE(library) << pchLibrary;
            library->Leak();
        }
        control = CVendorControl::Open();
        ASSERT_TRUE(control);
        session.CreateHandDevices();
        // The headset comes last because it is built on the session, whose hand devices are
        // created just before.
        headset = std::make_unique<TRLHMDDriverD3D11>(session);
    }

    /// What the headset sends before the host activates it.
    void SendStatics() {
        const std::array<float, 8> projection = {-1, 1, -1, 1, -1, 1, -1, 1};
        ReceiveValue(VTE_PROJECTION_PARAMS, projection);
        const std::string sChaperone = R"({"universes":[{"universeID":"1"}]})";
        session.Receive(VTE_CHAPERONE, sChaperone.data(), sChaperone.size());
        ReceiveValue(VTE_POWER_HMD, TRLPowerRecord_t{});
        Receive(VTE_STATIC_PROPS_HMD, Description("Oculus Quest2", "HMD-1"));
        ReceiveValue(VTE_DEFAULTS, uint32_t{0});
        // 13889 microseconds is one frame at 72 Hz.
        ReceiveValue(VTE_REQ_FRAMETIME_US, uint32_t{13889});
    }

    // Members are destroyed in reverse order, so the headset goes before the control block, and
    // both go before the base fixture.
    std::optional<CVendorControl> control;
    std::unique_ptr<TRLHMDDriverD3D11> headset;
};

TEST_F(Activation, TheFirstMakersGpuGetsItsEncoderOverAnOpenSession) {
    UseGpuOf("10de");
    SendStatics();
    // Taken before activation, because activation is where the width may be lowered; the last
    // check compares against it.
    const int32_t nProfileWidth = headset->TargetEncodeWidth();
    ASSERT_EQ(headset->Activate(0), vr::VRInitError_None);

    // The cast yields null for an encoder of another class, so this checks which encoder was
    // chosen and not merely that there is one.
    auto* pEncoder = dynamic_cast<videomaker1enc*>(headset->GetEncoder());
    ASSERT_NE(pEncoder, nullptr);
    EXPECT_TRUE(pEncoder->HasSession());
    EXPECT_EQ((*control)->unVideoEncEncodeSessions.load(), 1u);
    EXPECT_TRUE(pEncoder->Supports10Bit());
    EXPECT_EQ(pEncoder->GetMaxBitsPerSecond(), 0xFFFFFFFFu);
    EXPECT_EQ(headset->GetPhysicalGpuCount(), 1u);
    EXPECT_EQ(headset->PeriodicGpuTask(), NvAPI_Ok);

    const vr::PropertyContainerHandle_t ulHeadset = Container(0);
    // Ties the published adapter id to the device the driver really created, not to a fixed
    // number.
    EXPECT_EQ(m_properties.Get<uint64_t>(ulHeadset, vr::Prop_GraphicsAdapterLuid_Uint64),
              headset->GetDevice()->GetAdapter().ulLuid);
    EXPECT_TRUE(m_properties.Get<bool>(ulHeadset, vr::Prop_IsStreamingHmd_Bool));
    EXPECT_TRUE(m_properties.Get<bool>(ulHeadset, vr::Prop_Hmd_AllowsClientToControlTextureIndex));
    EXPECT_TRUE(log.Contains("NvAPI_D3D1x_DeclareVRProcessType(NVAPI_VR_PROCESS_COMPOSITOR) = 0"));
    EXPECT_TRUE(log.Contains("GPU supports 10BIT_ENCODE for video compression"));
    // The newest architecture, with 10-bit video, lets the profile's width stand.
    EXPECT_EQ(headset->TargetEncodeWidth(), nProfileWidth);
}

TEST_F(Activation, AnOlderGpuLimitsTheWidthAndTheEncodersFrames) {
    UseGpuOf("10de");
    (*control)->unNvGpuArchitecture = 0x120;
    // The architecture was changed before this point, as Activate is what reads and logs it: 0x120
    // is the 288 in the log line below.
    SendStatics();
    ASSERT_EQ(headset->Activate(0), vr::VRInitError_None);
    int32_t nWidth = 1344;
    // The width is passed by reference and lowered in place, from 1344 to 832. The encoder's own
    // frame limit, 1024, is a separate number.
    EXPECT_TRUE(headset->ClampEncodeWidthForGpu(nWidth));
    EXPECT_EQ(nWidth, 832);
    EXPECT_EQ(headset->GetEncoder()->GetMaxWidth(), 1024);
    EXPECT_TRUE(log.Contains("Received GPU Architecture 288"));
}

TEST_F(Activation, AnEncoderWithout10BitVideoLimitsTheWidth) {
    UseGpuOf("10de");
    (*control)->bVideoEncWithout10Bit = 1;
    // Here the architecture is left alone, so the missing 10-bit support by itself brings the
    // width down to 832. The encoder is still created; the lack costs width and a warning, not the
    // activation.
    SendStatics();
    ASSERT_EQ(headset->Activate(0), vr::VRInitError_None);
    EXPECT_FALSE(headset->GetEncoder()->Supports10Bit());
    EXPECT_EQ(headset->TargetEncodeWidth(), 832);
    EXPECT_TRUE(log.Contains("WARNING: GPU Does not support 10BIT_ENCODE for video compression"));
}

TEST_F(Activation, TheNetworkTestsBandwidthOutlastsASettingsReload) {
    UseGpuOf("10de");
    SendStatics();
    ASSERT_EQ(headset->Activate(0), vr::VRInitError_None);
    videoenc& encoder = *headset->GetEncoder();
    // 200 is the figure in force before a network test has reported.
    EXPECT_FLOAT_EQ(encoder.GetTestedBandwidth(), 200);

    // 150 Mbit/s, with every ping of the test below 20 ms.
    const std::string sTest = "result=150000:5,5,5,5,5,5,5,5,5,5";
    // The number before the colon is in kbit/s, so 150000 becomes 150; the ten numbers after it
    // are the pings.
    session.Receive(VTE_NETWORK_TEST, sTest.data(), sTest.size());
    EXPECT_FLOAT_EQ(encoder.GetTestedBandwidth(), 150);
    // Reloading must not bring back the 200 from before the test.
    static_cast<ITRLVideoEncoder&>(encoder).ReloadSettings();
    EXPECT_FLOAT_EQ(encoder.GetTestedBandwidth(), 150);
}

TEST_F(Activation, TheSecondMakersGpuNeedsItsEncoderSwitchedOn) {
    UseGpuOf("1002");
    SendStatics();
    // Nothing in this test switches the encoder on, so activation fails with k_eNoEncoder and
    // leaves neither an encoder nor a device behind. The log prints the id in decimal: 0x1002 is
    // 4098.
    EXPECT_EQ(headset->Activate(0), TRLHMDDriverD3D11::k_eNoEncoder);
    EXPECT_EQ(headset->GetEncoder(), nullptr);
    EXPECT_EQ(headset->GetDevice(), nullptr);
    EXPECT_TRUE(log.Contains("Adapter is not supported by tethra (vendor ID 4098)."));
}

TEST_F(Activation, AnotherMakersGpuHasNoEncoder) {
    UseGpuOf("8086");
    SendStatics();
    // The same error as above, with 0x8086 logged as 32902. The session count shows that no encode
    // session was left open.
    EXPECT_EQ(headset->Activate(0), TRLHMDDriverD3D11::k_eNoEncoder);
    EXPECT_TRUE(log.Contains("Adapter is not supported by tethra (vendor ID 32902)."));
    EXPECT_EQ((*control)->unVideoEncEncodeSessions.load(), 0u);
}

} // namespace
