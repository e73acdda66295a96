#include "support/figure.h"
#include "support/pictures.h"
#include "support/processes.h"
#include "support/sceneapp/sceneapp.h"
#include "support/system/serverconnection.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/mailbox/vrreplymailbox.h"
#include "vrcommon/overlays/sharedoverlay.h"
#include "vrcommon/sharedstate/fademessages.h"
#include "vrcore/json.h"

#include <stdexcept>
#include <string>

using namespace vr;
using namespace std::chrono_literals;

namespace {

constexpr int k_nRounds = 5;
constexpr os::Duration k_roundLength = 2s; ///< At least.
constexpr uint64_t k_unLeastPictures = 3;
constexpr int k_nSettlingTurns = 4; ///< Before a turning round: the new scene arrives meanwhile.
constexpr int k_nTurns = 20;

/// A floor of glazed tiles, and a lamp that stands half under it, so that each pixel of the floor
/// cuts the lamp at its horizon.
constexpr const char* k_pchLitFloor = R"({"children": [
    {"type": "tilefloor", "properties": {"sgid": 1, "tile-size": 0.5, "tile-gap": 0.1,
                                         "outer-radius": 1, "color": [1, 1, 1]}},
    {"type": "transform", "properties": {"sgid": 2, "translation": [0, 0, -1],
                                         "rotation": [1, 0, 0, 0]},
     "children": [{"type": "ltcquad", "properties": {"sgid": 3, "width": 1, "height": 2,
                                                     "color": [2, 2, 2]}}]}]})";
constexpr const char* k_pchEmptyScene = R"({"type": "transform", "properties": {"sgid": 1}})";

/// This process as the dashboard's page, which owns the scene that the compositor draws round
/// the head.
class CScenePage {
public:
    CScenePage() {
        if (VR_Init(VRApplication_Overlay) != VRInitError_None)
            throw std::runtime_error("The system did not start");
        InitInterfaceContext(
            [](const char* pchName) { return VR_GetGenericInterface(pchName, nullptr); }, false);
        VROverlayHandle_t ulOverlay = 0;
        if (m_mailbox.Register("page") != VRMailboxError_None || !m_state.Init() ||
            SharedOverlay_Create(*m_state.Lock(), "page", "Page", ulOverlay) !=
                VROverlayError_None) {
            throw std::runtime_error("The page could not be made");
        }
    }
    ~CScenePage() {
        m_mailbox.Unregister();
        ClearInterfaceContext();
        VR_ShutdownInternal();
    }

    void Show(const char* pchScene) {
        m_mailbox.SendMessage(k_pchSystemLayerMailbox, std::string(R"({"type": "update_scene_graph",
                                              "owning_overlay_key": "page", "scene_graph": )") +
                                                           pchScene + "}");
    }

private:
    CVRReplyMailbox m_mailbox;
    CSharedBlock<SystemLayerSharedState_t> m_state;
};

} // namespace

/// A picture of a tiled floor that a lamp standing half under it lights, beside one of the empty
/// room, on a small panel with the head looking down at the floor.
BENCH_FIGURE(lit_floor_vs_room, 8) {
    Json::Value settings;
    settings["driver_null"]["displayWidth"] = 640;
    settings["driver_null"]["displayHeight"] = 360;
    settings["lumetra"]["background"] = "#000000";
    if (!Json_WriteFile(folders.ConfigPath("overwrite.vrsettings"), settings))
        throw std::runtime_error("The settings could not be written");

    CScenePage page;
    // After an application, the compositor goes on drawing the scene in its place.
    std::optional<support::CSceneApp> app(std::in_place);
    const uint32_t unCompositorId = bench::FindProgram("scenemixer");
    bench::WaitForNextPicture(0);
    app.reset();
    support::CServerConnection server;
    if (server.DebugRequest(k_unTrackedDeviceIndex_Hmd, "pose 0 1.6 0 0 -90 0") != "ok")
        throw std::runtime_error("The headset could not be posed");

    const auto timeOf = [&](const char* pchScene) {
        page.Show(pchScene);
        // With the software GPU's threads: their work is what the scene costs.
        return bench::MeasurePictureRound(unCompositorId, bench::GetProcessorSeconds, k_roundLength,
                                          k_unLeastPictures)
            .NanosecondsPerPicture();
    };
    // A still head's pictures are kept; one that turns a little before each picture has every
    // picture drawn anew.
    const auto turningTimeOf = [&](const char* pchScene) {
        page.Show(pchScene);
        const auto turn = [&](int nTurn) {
            const char* pchPose = nTurn % 2 ? "pose 0 1.6 0 1 -90 0" : "pose 0 1.6 0 0 -90 0";
            if (server.DebugRequest(k_unTrackedDeviceIndex_Hmd, pchPose) != "ok")
                throw std::runtime_error("The headset could not be turned");
            bench::WaitForNextPicture(bench::GetPictureNumber());
        };
        for (int nTurn = 0; nTurn < k_nSettlingTurns; ++nTurn)
            turn(nTurn);
        const double flStart = bench::GetProcessorSeconds(unCompositorId);
        for (int nTurn = 0; nTurn < k_nTurns; ++nTurn)
            turn(nTurn);
        return (bench::GetProcessorSeconds(unCompositorId) - flStart) * 1e9 / k_nTurns;
    };
    bench::Measurement_t measurement = bench::CompareInTurns(
        [&] { return timeOf(k_pchLitFloor); }, [&] { return timeOf(k_pchEmptyScene); }, k_nRounds);
    const bench::Measurement_t turning =
        bench::CompareInTurns([&] { return turningTimeOf(k_pchLitFloor); },
                              [&] { return turningTimeOf(k_pchEmptyScene); }, k_nRounds);
    measurement.details = {{"lit_floor_vs_room_turning", turning.flMeasured / turning.flFloor},
                           {"lit_floor_vs_room_turning_ns", turning.flMeasured},
                           {"lit_floor_vs_room_turning_floor_ns", turning.flFloor}};
    return measurement;
}
