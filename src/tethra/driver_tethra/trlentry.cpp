// The plug-in's one export, and the parts of the driver that its other folders build.

#include "tethra/driver_tethra/session/trldebugpanel.h"
#include "tethra/driver_tethra/session/trllinkstatepaths.h"
#include "tethra/driver_tethra/session/trlnetworkinfo.h"
#include "tethra/driver_tethra/session/trlnetworkmaintenance.h"
#include "tethra/driver_tethra/session/trlserverencodersession.h"
#include "tethra/driver_tethra/session/trlsessionframestatistics.h"
#include "tethra/driver_tethra/session/trlsessionmailbox.h"
#include "tethra/driver_tethra/session/trlsessionstatistics.h"
#include "tethra/driver_tethra/trldriver.h"

#include "tethra/driver_tethra/audio/trlserveraudio.h"
#include "tethra/driver_tethra/devices/trldevicefactory.h"
#include "tethra/driver_tethra/devices/trlhmddriver.h"
#include "tethra/driver_tethra/session/ccontrolconnectionlistener.h"
#include "tethra/driver_tethra/session/trlserver.h"
#include "tethra/driver_tethra/video/trlhmddriverd3d11.h"

#include "tandril/driver.h"

namespace {

/// The real parts: the headset and hand devices from the devices and video folders, the session's
/// statistics, mailbox, sound, control connection and network upkeep.
class CTRLDriverComponents final : public ITRLDriverComponents {
public:
    std::unique_ptr<ITRLNetworkMaintenance>
    CreateNetworkMaintenance(ITRLSessionHost& host) override {
        return std::make_unique<TRLNetworkMaintenance>(host);
    }
    std::unique_ptr<ITRLLinkStatePaths> CreateLinkStatePaths(ITRLSessionHost& host) override {
        return std::make_unique<TRLLinkStatePaths>(host.Interfaces().pPaths);
    }
    std::unique_ptr<ITRLHeadsetDevice> CreateHeadset(ITRLSessionHost& host) override {
        return m_devices.CreateHeadset<TRLHMDDriverD3D11>(host);
    }
    std::shared_ptr<ITRLHandDevice>
    CreateHandDevice(ITRLSessionHost& host, ETRLHandDeviceKind eKind, ETRLHand eHand) override {
        return m_devices.CreateHandDevice(host, eKind, eHand);
    }
    std::unique_ptr<ITRLPoseIntake> CreatePoseIntake(ITRLSessionHost& host) override {
        return m_devices.CreatePoseIntake(host);
    }
    TRLSessionParts_t CreateSessionParts(TRLServer& server) override {
        TRLSessionParts_t parts;
        auto pStatistics = std::make_unique<TRLSessionStatistics>(server);
        auto pMailbox = std::make_unique<TRLSessionMailbox>(server);
        auto pFrameStatistics = std::make_unique<TRLSessionFrameStatistics>(
            server, pStatistics->Table(), pMailbox->GetMailbox(), &ReadRowNetworkFacts);
        parts.pEncoderSession = std::make_unique<TRLServerEncoderSession>(
            server, pStatistics->Table(), pStatistics->FrameLog(), pFrameStatistics->Frames());
        parts.makeDebugPanel = [&table = pStatistics->Table(), &frameLog = pStatistics->FrameLog(),
                                &frames = pFrameStatistics->Frames()](ITRLDebugPanelHost& host) {
            return std::make_unique<TRLDebugPanel>(
                TRLDebugPanelSources_t{host, table, frameLog, &frames});
        };
        parts.pFrameStatistics = std::move(pFrameStatistics);
        parts.pAudio = std::make_unique<TRLServerAudio>(
            server, pStatistics->Table(),
            [&server](const std::string& sPlaybackId, const std::string& sRecordingId) {
                if (auto* pHeadset = dynamic_cast<TRLHMDDriver*>(server.GetHMDDriver())) {
                    pHeadset->SetAudioPlaybackDeviceId(sPlaybackId.c_str());
                    pHeadset->SetAudioRecordingDeviceId(sRecordingId.c_str());
                }
            });
        parts.pStatistics = std::move(pStatistics);
        parts.pMailbox = std::move(pMailbox);
        parts.makeControlConnection = [](TRLDataLinkUDP& link) {
            return std::make_unique<CControlConnectionListener>(link);
        };
        return parts;
    }

private:
    /// The adapter with the default route, for each statistics row.
    static TRLRowNetworkFacts_t ReadRowNetworkFacts() {
        const std::optional<TRLDefaultRoute_t> route = TRLReadDefaultRoute();
        const TRLNetworkFacts_t facts =
            route ? TRLReadNetworkFacts(route->sInterface, route->sGateway) : TRLNetworkFacts_t{};
        return {facts.bWirelessHost, facts.sHostMacPrefix, facts.sRouterMacPrefix};
    }

    TRLDeviceFactory m_devices;
};

} // namespace

TANDRIL_DRIVER_EXPORT void* HmdDriverFactory(const char* pchVersion, int* pnError) {
    static TRLDriver s_driver(std::make_unique<CTRLDriverComponents>());
    vr::IServerTrackedDeviceProvider* const pProvider = &s_driver;
    return vr::FindOfferedInterface(
        pchVersion, {{vr::IServerTrackedDeviceProvider_Version, pProvider}}, pnError);
}
