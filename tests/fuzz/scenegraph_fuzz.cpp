// Scene graphs as the system's pages send them. The input is an array of mailbox messages, each
// "update_scene_graph" or "transform_request" as the compositor's mailbox hands them on; after
// each, the trees are walked for a few frames with a tracked head, a pointing laser and an overlay
// to draw on.

#include "fuzz/support/fuzzinput.h"
#include "fuzz/support/serverinterfaces.h"
#include "scenemixer/scenegraph/scenegraphrenderer.h"
#include "vrcommon/math/matrix34.h"
#include "vrcore/json.h"

namespace {

constexpr vr::VROverlayHandle_t k_ulOwner = 1;
constexpr int k_nFramesPerMessage = 2;

SGFrameInputs_t MakeFrame(int nFrame) {
    SGFrameInputs_t frame;
    frame.flNow = nFrame / 90.0;
    frame.eTracking = EHeadTrackingState::Running;
    for (auto& pose : frame.poses)
        pose = k_identityMatrix34;
    frame.poses[0].m[1][3] = 1.6f;
    frame.bLaserActive = true;
    frame.laserRay = SGFrameInputs_t::Ray_t{{{0, 1.6f, 0}}, {{0, 0, -1}}};
    frame.findOverlay = [](vr::VROverlayHandle_t ulOverlay) -> std::optional<SGOverlay_t> {
        if (ulOverlay != k_ulOwner)
            return std::nullopt;
        return SGOverlay_t{.sKey = "system.page", .vTextureSize = {{1024, 768}}};
    };
    frame.findPathPose = [](vr::PathHandle_t) { return std::nullopt; };
    frame.readPoseSample = [](vr::PathHandle_t) { return std::nullopt; };
    frame.getControllerLowestPoints = [] { return std::vector<vr::HmdVector3_t>(); };
    frame.bHeadsetActive = true;
    return frame;
}

/// As the compositor's handlers of these messages do.
void Deliver(CSceneGraphRenderer& renderer, const Json::Value& message) {
    const std::string sType = JsonGetString(message, "type");
    if (sType == "transform_request")
        return renderer.QueueTransformRequest(message);
    if (sType != "update_scene_graph" || !JsonHasMember(message, "scene_graph"))
        return;
    std::vector<uint32_t> retired;
    for (const Json::Value& sgid : JsonGetArray(message, "retired_sgids"))
        retired.push_back(JsonAsUint32(sgid));
    renderer.SetSceneGraph(k_ulOwner, sg::CreateNodeFromJson(message["scene_graph"]), retired);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t unSize) {
    // An object, not a pointer that nothing reads: the optimiser may drop such a pointer, and the
    // leak check then finds the interfaces lost.
    static const fuzz::CServerInterfaces s_interfaces;
    Json::Value messages;
    if (Json_ParseString(fuzz::AsText(pData, unSize), messages) != JsonResult_Ok)
        return 0;

    if (!messages.isArray())
        return 0;
    CSceneGraphRenderer renderer;
    int nFrame = 0;
    for (const Json::Value& message : messages) {
        Deliver(renderer, message);
        for (int i = 0; i < k_nFramesPerMessage; ++i) {
            SGRenderLists_t lists;
            renderer.BuildRenderLists(MakeFrame(nFrame++), lists);
            while (renderer.HasTransformResponses())
                renderer.PopTransformResponse();
        }
    }
    return 0;
}
