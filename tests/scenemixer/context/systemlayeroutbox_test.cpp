#include "scenemixer/context/systemlayeroutbox.h"

#include "support/mailboxhere.h"
#include "support/paths/pathsystem.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcommon/mailbox/vrmailboxserver.h"
#include "vrcommon/sharedstate/fademessages.h"
#include "vrcore/json.h"

#include <gmock/gmock.h>

using namespace vr;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

constexpr char k_pchSystemLayer[] = "systemlayer";

/// The server's mailboxes, reached through a pipe that fails every send while the server stands
/// still, as a client's does.
class CStallingMailboxes final : public IVRMailbox {
public:
    explicit CStallingMailboxes(IVRPaths& paths) : m_server(paths) {}

    EVRMailboxError RegisterMailbox(const char* pchName, MailboxHandle_t* pulHandle,
                                    char* pchUniqueName, uint32_t unUniqueNameSize) override {
        return m_server.RegisterMailbox(pchName, pulHandle, pchUniqueName, unUniqueNameSize);
    }
    EVRMailboxError UnregisterMailbox(MailboxHandle_t ulHandle) override {
        return m_server.UnregisterMailbox(ulHandle);
    }
    EVRMailboxError SendMailboxMessage(MailboxHandle_t ulFrom, const char* pchTo,
                                       const char* pchText) override {
        ++nSends;
        return bStalled ? VRMailboxError_InternalFailure
                        : m_server.SendMailboxMessage(ulFrom, pchTo, pchText);
    }
    EVRMailboxError GetNextMessage(MailboxHandle_t ulHandle, char* pchBuffer, uint32_t unBufferSize,
                                   uint32_t* punNeededSize) override {
        return m_server.GetNextMessage(ulHandle, pchBuffer, unBufferSize, punNeededSize);
    }

    bool bStalled = false;
    int nSends = 0;

private:
    CVRMailboxServer m_server;
};

class SystemLayerOutbox : public support::PathSystem {
protected:
    SystemLayerOutbox() {
        support::ServeMailboxHere(m_server);
        EXPECT_EQ(m_systemLayer.Register(k_pchSystemLayer), VRMailboxError_None);
        EXPECT_EQ(m_compositor.Register("compositor"), VRMailboxError_None);
    }
    ~SystemLayerOutbox() override {
        m_systemLayer.Unregister();
        m_compositor.Unregister();
        ClearInterfaceContext();
    }

    /// What the system layer received, as "type fade_type alpha".
    std::vector<std::string> Received() {
        std::vector<std::string> received;
        for (Json::Value message; m_systemLayer.GetNextMessage(message) == VRMailboxError_None;) {
            received.push_back(JsonGetString(message, "type") + " " +
                               std::to_string(JsonGetUint32(message, "fade_type")) + " " +
                               std::to_string(JsonGetFloat(message, "alpha")));
        }
        return received;
    }

    static Json::Value Fade(EFadeType eType, float flAlpha) {
        return BuildFadeToColorMessage(0, {0.1f, 0.1f, 0.1f, flAlpha}, eType);
    }

    CStallingMailboxes m_server{m_pathManager};
    CVRMailbox m_systemLayer;
    CVRMailbox m_compositor;
};

TEST_F(SystemLayerOutbox, WhatTheStalledServerDidNotTakeGoesOnceItAnswersNewestOfEachKind) {
    CSystemLayerOutbox outbox(m_compositor, k_pchSystemLayer);
    m_server.bStalled = true;
    outbox.Send(Fade(FadeType_Foreground, 1));
    outbox.Send(Fade(FadeType_Scene, 1));
    outbox.Send(Fade(FadeType_Foreground, 0));
    Json::Value alpha;
    alpha["type"] = "set_scene_alpha_target";
    alpha["target"] = 1;
    outbox.Send(alpha);
    EXPECT_THAT(Received(), IsEmpty());

    m_server.bStalled = false;
    outbox.Flush();
    EXPECT_THAT(Received(), ElementsAre("fade_to_color 1 1.000000", "fade_to_color 0 0.000000",
                                        "set_scene_alpha_target 0 0.000000"));

    // Nothing is kept once it has gone, and a later message goes at once.
    const int nSends = m_server.nSends;
    outbox.Flush();
    EXPECT_EQ(m_server.nSends, nSends);
    outbox.Send(Fade(FadeType_Scene, 0));
    EXPECT_THAT(Received(), ElementsAre("fade_to_color 1 0.000000"));
}

TEST_F(SystemLayerOutbox, WhatTheServerRefusesIsNotSentAgain) {
    CSystemLayerOutbox outbox(m_compositor, "");
    outbox.Send(Fade(FadeType_Scene, 1));
    const int nSends = m_server.nSends;
    outbox.Flush();
    EXPECT_EQ(m_server.nSends, nSends);
}

} // namespace
