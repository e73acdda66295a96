#include "drivers/halden/playarea/recenterrelay.h"
#include "headsetfakes.h"
#include "libovr/haldencontrol.h"
#include "outside/libovrbinding.h"
#include "support/logcapture.h"
#include "support/mailboxhere.h"
#include "support/paths/pathsystem.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/mailbox/vrmailboxserver.h"
#include "vrcore/json.h"

#include <gtest/gtest.h>

namespace {

class RecenterRelay : public support::PathSystem {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_control);
        ASSERT_EQ(m_binding.Load(), OvrSuccess);
        const LibOvrApi_t& api = *m_binding.Get();
        OvrInitParams_t params{};
        ASSERT_EQ(api.ovr_Initialize(&params), OvrSuccess);
        OvrSession_t session = nullptr;
        uint64_t ulLuid = 0;
        ASSERT_EQ(api.ovr_Create(&session, &ulLuid), OvrSuccess);
        m_pSession = std::make_unique<CBoundSession>(api, session);
        m_pRelay = std::make_unique<CRecenterRelay>(*m_pSession);
    }

    void TearDown() override {
        ClearInterfaceContext();
        if (m_binding.Get())
            m_binding.Get()->ovr_Shutdown();
    }

    void RequestRecenter() {
        m_control->With(
            [](HaldenControl_t& control) { control.sessionStatus.bShouldRecenter = true; });
        m_pRelay->OnRecenterRequested();
    }

    uint32_t FlagClears() {
        return m_control->With([](HaldenControl_t& control) {
            EXPECT_FALSE(control.sessionStatus.bShouldRecenter);
            return control.unRecenterFlagClears;
        });
    }

    static std::vector<std::string> Drain(CVRMailboxBase& mailbox) {
        std::vector<std::string> types;
        for (Json::Value message; mailbox.GetNextMessage(message) == vr::VRMailboxError_None;)
            types.push_back(JsonAsString(JsonMember(message, "type")));
        return types;
    }

    support::CLogCapture m_log;
    std::optional<CHaldenControl> m_control = CHaldenControl::Open();
    COvrBinding<LibOvrApi_t> m_binding;
    std::unique_ptr<CBoundSession> m_pSession;
    std::unique_ptr<CRecenterRelay> m_pRelay;
    CVRMailboxServer m_registry{m_pathManager};
};

TEST_F(RecenterRelay, EachRequestClearsTheFlagOnceAndReachesTheCompositor) {
    support::ServeMailboxHere(m_registry);
    CVRMailbox compositor;
    ASSERT_EQ(compositor.Register("scenemixer_mailbox"), vr::VRMailboxError_None);

    RequestRecenter();
    EXPECT_EQ(FlagClears(), 1u);
    EXPECT_EQ(Drain(compositor), std::vector<std::string>{"seated_and_standing_position_reset"});
    EXPECT_TRUE(m_log.Contains("OVR runtime requested recenter\n"));

    RequestRecenter();
    EXPECT_EQ(FlagClears(), 2u);
    EXPECT_EQ(Drain(compositor).size(), 1u);
}

TEST_F(RecenterRelay, WithoutMailboxesTheRequestIsLoggedAndRegistrationTriedAgain) {
    RequestRecenter();
    EXPECT_EQ(FlagClears(), 1u);
    EXPECT_TRUE(m_log.Contains("Failed to open oculus_hmd mailbox ("));
    EXPECT_FALSE(m_log.Contains("Failed to send mailbox message"));

    // The mailboxes are there at the next request.
    support::ServeMailboxHere(m_registry);
    CVRMailbox compositor;
    ASSERT_EQ(compositor.Register("scenemixer_mailbox"), vr::VRMailboxError_None);
    RequestRecenter();
    EXPECT_EQ(FlagClears(), 2u);
    EXPECT_EQ(Drain(compositor).size(), 1u);
}

} // namespace
