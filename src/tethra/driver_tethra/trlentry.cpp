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
#include "tethra/driver_tethra/devices/trlcontrollerdriver.h"
#include "tethra/driver_tethra/devices/trldevicefactory.h"
#include "tethra/driver_tethra/devices/trlhmddriver.h"
#include "tethra/driver_tethra/session/ccontrolconnectionlistener.h"
#include "tethra/driver_tethra/session/trlserver.h"
#include "tethra/driver_tethra/video/trlhmddriverd3d11.h"

#include "tandril/driver.h"

namespace {

/// The session's headset, controllers and sound as its debug window reaches them. The session
/// server owns the window, and the devices and the audio outlive it.
class CDebugPanelDevices final : public ITRLDebugPanelDevices {
public:
    CDebugPanelDevices(TRLServer& server, TRLServerAudio* pAudio)
        : m_server(server), m_pAudio(pAudio) {}

    // The whole state is gathered anew on each call. Nullopt covers both no headset at all and a
    // headset of a class other than TRLHMDDriver, since the cast gives null for either.
    std::optional<TRLDebugHeadsetState_t> Headset() override {
        TRLHMDDriver* const pHeadset = HeadsetDevice();
        if (!pHeadset)
            return std::nullopt;
        TRLDebugHeadsetState_t state;
        state.flags[TRLDebugHeadsetFlag_FoveatedTransmission] = pHeadset->IsEyeTrackedFoveation();
        state.flags[TRLDebugHeadsetFlag_CentreCross] = pHeadset->IsCentreCross();
        state.flags[TRLDebugHeadsetFlag_EyeFilter] = pHeadset->IsFoveationSmoothing();
        state.unEyeSamples = pHeadset->EyeSampleCount();
        state.gazePoints = pHeadset->LastGazePoints();
        // One call fills both fields, so the test's text and its bandwidth target come from the
        // same reading.
        std::tie(state.sNetworkTest, state.flBandwidthTarget) = pHeadset->NetworkTest();
        return state;
    }
    // Each case reads the device's present value and sets its opposite, so no copy of a flag kept
    // elsewhere can go stale. Without a headset the request is dropped. A new flag needs a case
    // here and a line in Headset().
    void ToggleHeadsetFlag(ETRLDebugHeadsetFlag eFlag) override {
        TRLHMDDriver* const pHeadset = HeadsetDevice();
        if (!pHeadset)
            return;
        switch (eFlag) {
        case TRLDebugHeadsetFlag_FoveatedTransmission:
            pHeadset->SetEyeTrackedFoveation(!pHeadset->IsEyeTrackedFoveation());
            break;
        case TRLDebugHeadsetFlag_CentreCross:
            pHeadset->SetCentreCross(!pHeadset->IsCentreCross());
            break;
        case TRLDebugHeadsetFlag_EyeFilter:
            pHeadset->SetFoveationSmoothing(!pHeadset->IsFoveationSmoothing());
            break;
        }
    }
    std::optional<TRLDebugControllerInput_t> ControllerInput(int32_t nHand) override {
        // Hands count from 0 here, while the server is asked for one more: hand 0 asks for 1, hand
        // 1 for 2. A device of another class gives null, as an absent one does.
        auto* const pController =
            dynamic_cast<TRLControllerDriver*>(m_server.GetControllerDriver(nHand + 1));
        if (!pController)
            return std::nullopt;
        return pController->DebugInput();
    }
    TRLSoundMonitor* SoundMonitor(bool bSent) override {
        // The pointer leads into the audio object itself and must not be used after that object is
        // gone. Null means that the panel was made without sound.
        return m_pAudio ? &m_pAudio->SoundMonitor(bSent) : nullptr;
    }

private:
    // The device is looked up at each use and not stored, so a headset that comes, goes or is
    // replaced while the window is open is handled.
    TRLHMDDriver* HeadsetDevice() { return dynamic_cast<TRLHMDDriver*>(m_server.GetHMDDriver()); }

    TRLServer& m_server;
    TRLServerAudio* m_pAudio;
};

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
    // The order of construction follows the references: frame statistics need the statistics table
    // and the mailbox, and the encoder session needs the frames. These parts are handed references
    // to one another, so whoever holds the result must keep them together. All of them are built
    // on the heap, so that moving the pointers into the result leaves those references valid.
    TRLSessionParts_t CreateSessionParts(TRLServer& server) override {
        TRLSessionParts_t parts;
        auto pStatistics = std::make_unique<TRLSessionStatistics>(server);
        auto pMailbox = std::make_unique<TRLSessionMailbox>(server);
        auto pFrameStatistics = std::make_unique<TRLSessionFrameStatistics>(
            server, pStatistics->Table(), pMailbox->GetMailbox(), &ReadRowNetworkFacts);
        parts.pEncoderSession = std::make_unique<TRLServerEncoderSession>(
            server, pStatistics->Table(), pStatistics->FrameLog(), pFrameStatistics->Frames());
        auto pAudio = std::make_unique<TRLServerAudio>(
            server, pStatistics->Table(),
            [&server](const std::string& sPlaybackId, const std::string& sRecordingId) {
                // The headset is looked up when the device ids arrive, not when the audio is
                // built, so it may appear later. Ids that arrive without a headset are not kept
                // here.
                if (auto* pHeadset = dynamic_cast<TRLHMDDriver*>(server.GetHMDDriver())) {
                    pHeadset->SetAudioPlaybackDeviceId(sPlaybackId.c_str());
                    pHeadset->SetAudioRecordingDeviceId(sRecordingId.c_str());
                }
            });
        // The captures are taken before the moves below empty the local pointers. They refer to
        // the objects and not to those pointers, so they stay valid as long as the session parts
        // live. The function must not be called after that.
        parts.makeDebugPanel = [&server, pAudio = pAudio.get(), &table = pStatistics->Table(),
                                &frameLog = pStatistics->FrameLog(),
                                &frames = pFrameStatistics->Frames()](ITRLDebugPanelHost& host) {
            return std::make_unique<TRLDebugPanel>(
                TRLDebugPanelSources_t{host, table, frameLog, &frames, &server.TimingRings(),
                                       std::make_unique<CDebugPanelDevices>(server, pAudio)});
        };
        parts.pFrameStatistics = std::move(pFrameStatistics);
        parts.pAudio = std::move(pAudio);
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
        // The route is read again on each call, so a change of adapter shows in the rows that
        // follow. Without a default route the facts keep their default values, and the row is
        // still filled.
        const std::optional<TRLDefaultRoute_t> route = TRLReadDefaultRoute();
        const TRLNetworkFacts_t facts =
            route ? TRLReadNetworkFacts(route->sInterface, route->sGateway) : TRLNetworkFacts_t{};
        return {facts.bWirelessHost, facts.sHostMacPrefix, facts.sRouterMacPrefix};
    }

    // One factory serves the headset, the hand devices and the pose intake, and lives as long as
    // this object.
    TRLDeviceFactory m_devices;
};

} // namespace

// The driver is built on the first call and shared by later ones, whatever version they ask for;
// the language makes that first construction happen once even if two threads call together.
TANDRIL_DRIVER_EXPORT void* HmdDriverFactory(const char* pchVersion, int* pnError) {
    static TRLDriver s_driver(std::make_unique<CTRLDriverComponents>());
    // The conversion to the interface comes before the pointer is handed on untyped. A pointer to
    // the driver class itself could have another address if the class has several bases.
    vr::IServerTrackedDeviceProvider* const pProvider = &s_driver;
    return vr::FindOfferedInterface(
        pchVersion, {{vr::IServerTrackedDeviceProvider_Version, pProvider}}, pnError);
}
