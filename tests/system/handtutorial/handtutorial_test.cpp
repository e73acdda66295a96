// A person with hello_xr in the streamed headset puts the controllers down: the headset tracks the
// hands instead, and the system shows once, beside the right hand, how the dashboard is opened.
// The person opens the dashboard and closes it again with the left hand's system gesture, and the
// streaming driver hears that the tutorial was seen. The headset program's hands and gestures are
// the test's only input; what the person sees is the picture that the headset decoded.

#include "support/gpu/virtualdesktop.h"
#include "support/tethra/tethrasystem.h"
#include "tandril/overlay.h"
#include "tandril/settings.h"
#include "tandril/tandril_api.h"
#include "vrcommon/images/image.h"
#include "vrcore/json.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

using namespace support;

namespace {

/// The callout's own colour, resources/web/shared/page.css's accent, where it holds no text.
constexpr int k_rgAccent[3] = {0x4a, 0xa3, 0xff};
/// The right hand ahead of the head and right of it, where the callout above it is in sight.
constexpr char k_pchRightHandInSight[] = "pose right 0.3 1.45 -0.55";
/// Behind the head: the callout goes with the hand, out of sight.
constexpr char k_pchRightHandBehind[] = "pose right 0.3 1.45 0.6";
/// The hand record's gesture bit of the system gesture, which only the left hand has.
constexpr char k_pchSystemGesture[] = "hand 0 16";
constexpr char k_pchNoGesture[] = "hand 0 0";

/// How many pixels of the picture lie inside an area of the callout's colour, within what the
/// video's coding changes: the laser's beam, of a like colour, is too thin to count.
size_t CountCalloutPixels(const Image_t& image) {
    constexpr int k_nReach = 4;
    const auto IsAccent = [&](uint32_t unX, uint32_t unY) {
        const uint8_t* pPixel = image.Pixel(unX, unY);
        for (size_t unChannel = 0; unChannel < 3; ++unChannel) {
            if (std::abs(int(pPixel[unChannel]) - k_rgAccent[unChannel]) >= 30)
                return false;
        }
        return true;
    };
    size_t unCount = 0;
    for (uint32_t unY = k_nReach; unY + k_nReach < image.unHeight; ++unY) {
        for (uint32_t unX = k_nReach; unX + k_nReach < image.unWidth; ++unX) {
            unCount += IsAccent(unX, unY) && IsAccent(unX - k_nReach, unY) &&
                       IsAccent(unX + k_nReach, unY) && IsAccent(unX, unY - k_nReach) &&
                       IsAccent(unX, unY + k_nReach);
        }
    }
    return unCount;
}

class HandsDashboardTutorial : public TethraSystem {
protected:
    HandsDashboardTutorial() : TethraSystem("mid"), m_desktop(*this) {
        UseDashboard();
        UseWebHelper();
    }

    void SetUp() override {
        StartTethra();
        m_headset.emplace(StartHeadset());
        ASSERT_TRUE(m_headset->Ready());
        for (const char* pchCommand : {"statics", "rate 30", "pose head 0 1.6 0"})
            ASSERT_EQ(Run(pchCommand), "ok") << pchCommand;
        // Until the headset's statics have reached the driver, the server has no headset to offer.
        ASSERT_TRUE(WaitFor([] { return vr::VR_Init(vr::VRApplication_Background) == 0; }));
        m_application.emplace(StartStockProgram(
            {.arguments = {"hello_xr", "-g", "Vulkan2"},
             .environment = {{"XR_RUNTIME_JSON", RuntimePath("quarnxr_linux64.json")}}}));
        ASSERT_TRUE(WaitForLog("xrclient_hello_xr.txt", "to XR_SESSION_STATE_FOCUSED"));
        ASSERT_TRUE(WaitForLog("webshell_main.txt", "Starting CEF Message Loop..."));
        ASSERT_TRUE(WaitForLog("menushell.txt", "Started desktop capture for display"));
    }

    void TearDown() override {
        if (m_application) {
            m_application->CloseInput();
            static_cast<void>(m_application->Wait());
        }
        vr::VR_ShutdownInternal();
    }

    std::string Run(const std::string& sCommand) { return m_headset->Run(sCommand); }

    /// The headset's next decoded picture, kept under that name.
    std::optional<Image_t> Picture(const std::string& sName) {
        std::filesystem::create_directories(HEADSET_PICTURES);
        const std::string sPath = std::string(HEADSET_PICTURES) + "/" + sName + ".png";
        if (!WaitForDecodedFrames(1)) {
            ADD_FAILURE() << "no picture decoded: " << Run("video");
            return std::nullopt;
        }
        if (const std::string sSaved = Run("picture " + sPath); sSaved != "ok") {
            ADD_FAILURE() << sSaved;
            return std::nullopt;
        }
        return ReadImageFile(sPath);
    }

    /// Waits for a picture whose count of callout pixels passes the test; the last one's count.
    template <typename Test>
    std::optional<size_t> WaitForCallout(const std::string& sName, Test&& test) {
        size_t unCount = 0;
        const bool bSeen = WaitFor([&] {
            const std::optional<Image_t> picture = Picture(sName);
            unCount = picture ? CountCalloutPixels(*picture) : 0;
            return picture && test(unCount);
        });
        if (!bSeen)
            return std::nullopt;
        return unCount;
    }

    /// The left hand's system gesture, held until the dashboard opens or closes as asked.
    void MakeSystemGesture(bool bDashboardOpens) {
        ASSERT_EQ(Run(k_pchSystemGesture), "ok");
        EXPECT_TRUE(
            WaitFor([&] { return vr::VROverlay()->IsDashboardVisible() == bDashboardOpens; }));
        ASSERT_EQ(Run(k_pchNoGesture), "ok");
    }

    /// Until the headset has decoded that many more pictures.
    [[nodiscard]] bool WaitForDecodedFrames(unsigned unMore) {
        const auto Decoded = [&] {
            const std::string sReply = Run("video");
            Json::Value video;
            if (sReply.starts_with("ok "))
                static_cast<void>(Json_ParseString(sReply.substr(3), video));
            return JsonMember(video, "decoded").asUInt();
        };
        const unsigned unBefore = Decoded();
        return WaitFor([&] { return Decoded() >= unBefore + unMore; });
    }

    CVirtualDesktop m_desktop;
    std::optional<CHeadsetProgram> m_headset;
    std::optional<CChildProcess> m_application;
};

TEST_F(HandsDashboardTutorial,
       ShowsBesideTheRightHandInTheOpenDashboardAndEndsWhenThePersonClosesIt) {
    ASSERT_EQ(Run(k_pchRightHandInSight), "ok");
    // The controllers put down, the headset tracks both hands.
    for (const char* pchCommand : {"hands 0 1", "hands 1 1", "field kind0 1", "field kind1 1"})
        ASSERT_EQ(Run(pchCommand), "ok") << pchCommand;
    ASSERT_TRUE(WaitForServerLog("Requesting dashboard tutorial"));
    // In hello_xr the tutorial waits for the dashboard.
    ASSERT_TRUE(WaitForLog("scenemixer.txt", "Scene app running"));
    const std::optional<Image_t> before = Picture("before");
    ASSERT_TRUE(before);
    const size_t unBefore = CountCalloutPixels(*before);

    ASSERT_NO_FATAL_FAILURE(MakeSystemGesture(true));
    ASSERT_TRUE(WaitForLog("scenemixer.txt", "Showing dashboard tutorial overlay"));
    const auto shown =
        WaitForCallout("shown", [&](size_t unCount) { return unCount > unBefore + 400; });
    ASSERT_TRUE(shown) << "callout pixels before " << unBefore;

    // It is the hand's: it goes where the hand goes.
    ASSERT_EQ(Run(k_pchRightHandBehind), "ok");
    EXPECT_TRUE(
        WaitForCallout("hand_behind", [&](size_t unCount) { return unCount + 400 < *shown; }))
        << "callout pixels with the hand in sight " << *shown;
    ASSERT_EQ(Run(k_pchRightHandInSight), "ok");
    EXPECT_TRUE(
        WaitForCallout("hand_back", [&](size_t unCount) { return unCount + 200 > *shown; }));

    // Closing the dashboard ends the tutorial, and the driver hears it.
    ASSERT_NO_FATAL_FAILURE(MakeSystemGesture(false));
    EXPECT_TRUE(WaitForServerLog("Dashboard tutorial dismissed"));
    EXPECT_TRUE(
        WaitForCallout("dismissed", [&](size_t unCount) { return unCount < unBefore + 100; }));
    EXPECT_TRUE(vr::VRSettings()->GetBool("driver_tethra", "requestedDashboardTutorialForHands"));
}

} // namespace
