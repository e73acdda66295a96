// A fatal error of the streaming driver asks the server to restart the driver: here the second
// maker's video runtime refuses every picture while the headset streams.

#include "streamedframes.h"

#include "tandril/propertyaccessor.h"
#include "vendorcontrol/vendorcontrol.h"

using namespace support;

namespace {

class FatalError : public StreamedFrames {
protected:
    FatalError() {
        UseGpuOf("1002");
        SetSetting("driver_tethra", "enableAmfEncoder", true);
        // The fixed width below is meant to hold, so the automatic choice is switched off with it.
        SetSetting("driver_tethra", "automaticStreamFormatWidth", false);
        SetSetting("driver_tethra", "streamFormatWidth", 256);
    }
};

TEST_F(FatalError, ARefusedPictureAsksTheServerToRestartTheDriverWithItsReason) {
    ASSERT_NO_FATAL_FAILURE(StartStreaming());
    // Pictures must get through first, so that the refusal set below hits a session that is
    // already streaming.
    ASSERT_TRUE(WaitForDecoded(5));
    ASSERT_EQ(vr::VR_Init(vr::VRApplication_Utility), vr::VRInitError_None);
    const std::optional<CVendorControl> control = CVendorControl::Open();
    ASSERT_TRUE(control);

    (*control)->unFailingVideoRuntimeCalls = VideoRuntimeCall_SubmitInput;
    // Only EXPECTs follow the switch to failing calls, so a failed check still reaches the line
    // that sets them back to 0.
    bool bRestartRequested = false;
    EXPECT_TRUE(WaitFor([&] {
        // Each try empties the event queue. The |= keeps a hit when other events come after it in
        // the same pass, where a plain assignment would overwrite it.
        for (vr::VREvent_t event; vr::VRSystem()->PollNextEvent(&event, sizeof(event));)
            bRestartRequested |= event.eType == vr::VREvent_RestartRequested;
        return bRestartRequested;
    }));
    const vr::CPathAccessor paths(vr::VRPaths());
    EXPECT_EQ(paths.GetString(vr::k_ulRootPathContainer, "/restart/source"), "tethra");
    // Only the start of the reason is compared; what follows the bracket is left open.
    const std::string sReason = paths.GetString(vr::k_ulRootPathContainer, "/restart/reason");
    EXPECT_TRUE(sReason.starts_with("The Tethra Driver encountered a fatal error:\n"
                                    "ERROR: AMF SubmitInput() failed ["))
        << sReason;
    (*control)->unFailingVideoRuntimeCalls = 0;
}

} // namespace
