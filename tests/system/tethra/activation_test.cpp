// The streamed headset's activation in a running server, on the GPU of each maker: the server,
// the streaming driver and the headset program are processes, and a layer gives the GPU its id.

#include "support/tethra/tethrasystem.h"

#include "tandril/tandril_api.h"
#include "vendorcontrol/vendorcontrol.h"

#include <gtest/gtest.h>

using namespace support;

namespace {

struct Adapter_t {
    const char* pchName;
    const char* pchVendorId; ///< In hex, as the layer takes it.
    bool bEnableSecondMakersEncoder;
    /// What the driver logs about the encoder: why it has none, or that it has one.
    const char* pchEncoderLine;
    bool bRefused;
    /// The encoders that the maker's library counts.
    std::atomic<uint32_t> VendorControl_t::*pEncoders;
};

class HeadsetActivation : public TethraSystem, public testing::WithParamInterface<Adapter_t> {
protected:
    HeadsetActivation() : TethraSystem("mid") {
        UseGpuOf(GetParam().pchVendorId);
        SetSetting("driver_tethra", "enableAmfEncoder", GetParam().bEnableSecondMakersEncoder);
    }
    ~HeadsetActivation() override { vr::VR_ShutdownInternal(); }

    void StartDescribedHeadset() {
        StartTethra();
        m_headset.emplace(StartHeadset());
        ASSERT_TRUE(m_headset->Ready());
        ASSERT_EQ(m_headset->Run("statics"), "ok");
        ASSERT_EQ(m_headset->Run("rate 60"), "ok");
    }

    std::optional<CHeadsetProgram> m_headset;
};

TEST_P(HeadsetActivation, MakesTheDeviceAndTheEncoderThatTheAdaptersMakerGives) {
    const std::optional<CVendorControl> control = CVendorControl::Open();
    ASSERT_TRUE(control);
    ASSERT_NO_FATAL_FAILURE(StartDescribedHeadset());
    EXPECT_TRUE(WaitForServerLog("TRLHMDDriverD3D11::Activate() D3D11CreateDevice(...) = 0"));
    EXPECT_TRUE(WaitForServerLog("NvAPI_D3D1x_DeclareVRProcessType(NVAPI_VR_PROCESS_COMPOSITOR)"));

    const Adapter_t& adapter = GetParam();
    if (adapter.bRefused) {
        // No encoder: the headset is refused with the encoder's error, and the driver and its
        // link go on.
        EXPECT_TRUE(WaitForServerLog(adapter.pchEncoderLine));
        EXPECT_TRUE(WaitForServerLog("VRInitError_Compositor_FailedToInitializeEncoder"));
        EXPECT_EQ((*control)->unVideoEncEncodeSessions.load(), 0u);
        EXPECT_TRUE(WaitUntilAnswered(*m_headset));
        return;
    }

    // A background application is refused until the headset has been added.
    ASSERT_TRUE(
        WaitFor([] { return vr::VR_Init(vr::VRApplication_Background) == vr::VRInitError_None; }));
    ASSERT_TRUE(WaitFor(
        [] { return vr::VRSystem()->GetTrackedDeviceClass(0) == vr::TrackedDeviceClass_HMD; }));
    vr::IVRSystem& system = *vr::VRSystem();
    EXPECT_NE(
        system.GetUint64TrackedDeviceProperty(0, vr::Prop_GraphicsAdapterLuid_Uint64, nullptr), 0u);
    EXPECT_TRUE(system.GetBoolTrackedDeviceProperty(0, vr::Prop_IsStreamingHmd_Bool, nullptr));
    EXPECT_TRUE(WaitFor([&] { return ((*control).operator->()->*adapter.pEncoders).load() > 0; }));
    EXPECT_TRUE(WaitForServerLog(adapter.pchEncoderLine));
}

INSTANTIATE_TEST_SUITE_P(
    Makers, HeadsetActivation,
    testing::Values(Adapter_t{"FirstMaker", "10de", false,
                              "GPU supports 10BIT_ENCODE for video compression", false,
                              &VendorControl_t::unVideoEncEncodeSessions},
                    Adapter_t{"SecondMaker", "1002", false,
                              "Adapter is not supported by tethra (vendor ID 4098).", true,
                              &VendorControl_t::unVideoRuntimeEncoders},
                    Adapter_t{"SecondMakerWithItsEncoderEnabled", "1002", true,
                              "videoamfenc::Init() succeeded", false,
                              &VendorControl_t::unVideoRuntimeEncoders},
                    Adapter_t{"OtherMaker", "8086", false,
                              "Adapter is not supported by tethra (vendor ID 32902).", true,
                              &VendorControl_t::unVideoEncEncodeSessions}),
    [](const auto& info) { return std::string(info.param.pchName); });

} // namespace
