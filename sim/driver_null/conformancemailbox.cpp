/*
 * Carries out JSON requests from a mailbox on the left or right simulated controller and answers
 * each with a result code. Handle wraps a handler so that its return value is sent as the reply,
 * and HandleForHand adds the choice of the controller before that. The handlers check the whole
 * request before they touch the controller, so a refused one changes nothing.
 */
#include "driver_null/conformancemailbox.h"

#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/math/quaternion.h"
#include "vrcore/json.h"
#include "vrcore/strings.h"

#include <cmath>

using namespace vr;

namespace {

/// As OpenXR numbers them.
enum EResult : int {
    Result_Success = 0,
    Result_ValidationFailure = -1,
    Result_PathUnsupported = -22,
    Result_PoseInvalid = -39,
};

/// The parts of other controllers, and ours that the remapping gives their work.
constexpr std::pair<std::string_view, std::string_view> k_likeParts[] = {
    {"/input/select/", "/input/trigger/"},
    {"/input/squeeze/", "/input/grip/"},
    {"/input/trackpad/", "/input/thumbstick/"},
    {"/input/menu/", "/input/b/"},
    {"/input/x/", "/input/a/"},
    {"/input/y/", "/input/b/"},
    {"/input/primary/", "/input/a/"},
    {"/input/secondary/", "/input/b/"},
    {"/force", "/value"},
};

/// The path below the device's; the request may give it with or without that.
std::string GetSourcePath(const Json::Value& request) {
    const std::string sPath = JsonGetString(request, "input_source_path");
    // "/user/hand/left/input/trigger/value" becomes "/input/trigger/value". Without "/input/" find
    // returns npos, which min turns into the length, so the result is empty instead of an
    // exception from substr.
    return sPath.substr(std::min(sPath.find("/input/"), sPath.size()));
}

int SetActive(CSimulatedController& controller, const Json::Value& request) {
    controller.SetConnected(JsonGetBool(request, "is_active"));
    return Result_Success;
}

int SetState(CSimulatedController& controller, const Json::Value& request) {
    // A missing state becomes NAN and is refused below, rather than passing for a released button.
    const float flState = JsonGetFloat(request, "state", NAN);
    if (!std::isfinite(flState))
        return Result_ValidationFailure;
    // The table's parts end in a slash, so one is added for the match and removed afterwards:
    // "/input/select" turns into "/input/select/", then "/input/trigger/", then "/input/trigger".
    // No replacement is itself a key of the table, so none is replaced again.
    std::string sPath = GetSourcePath(request) + "/";
    for (const auto& [svTheirs, svOurs] : k_likeParts)
        sPath = StringReplaceAll(sPath, svTheirs, svOurs);
    sPath.pop_back();

    // A path may name just the part.
    for (const char* pchLeaf : {"", "/value", "/click"}) {
        // The first path that the controller accepts wins, so the exact one goes before the
        // guesses, and an analog value before a click.
        if (controller.SetInput(sPath + pchLeaf, flState))
            return Result_Success;
    }
    return Result_PathUnsupported;
}

int SetLocation(CSimulatedController& controller, const Json::Value& request) {
    const auto read = [&](const char* pchKey) { return JsonGetFloat(request, pchKey, NAN); };
    const HmdVector3_t vPosition{{read("x"), read("y"), read("z")}};
    const HmdQuaternion_t qRotation{read("rw"), read("rx"), read("ry"), read("rz")};
    // One NaN or infinite coordinate makes the sum so too, hence a single test for all three. The
    // second test is negated because comparisons with NaN are false. A length of 1.005 passes and
    // is normalized below; 1.02 is refused.
    if (!std::isfinite(Vector_LengthSquared(vPosition)) ||
        !(std::abs(Quaternion_Length(qRotation) - 1) < 0.01))
        return Result_PoseInvalid;

    const std::string sPath = GetSourcePath(request);
    // Only the beginning counts, so "/input/aim" and "/input/aim/pose" do the same.
    const bool bAim = sPath.starts_with("/input/aim");
    if (!bAim && !sPath.starts_with("/input/grip"))
        return Result_PathUnsupported;
    controller.PlaceComponent(bAim ? "/pose/tip" : "/pose/grip",
                              Quaternion_ToMatrix34(Quaternion_Normalize(qRotation), vPosition));
    return Result_Success;
}

} // namespace

CConformanceMailbox::CConformanceMailbox(const DriverServices_t& services,
                                         CSimulatedController& left, CSimulatedController& right)
    : m_left(left), m_right(right) {
    if (m_mailbox.Register("xrconformance/driver") != VRMailboxError_None)
        services.pLog->Log("Cannot register the conformance mailbox\n");

    HandleForHand("set_input_device_active", SetActive);
    HandleForHand("set_input_device_state_bool", SetState);
    HandleForHand("set_input_device_state_float", SetState);
    HandleForHand("set_input_device_location", SetLocation);
    // Names no hand and concerns both, so it bypasses HandleForHand.
    Handle("session_destroyed", [this](const Json::Value&) {
        m_left.Reset();
        m_right.Reset();
        return Result_Success;
    });
}

CConformanceMailbox::~CConformanceMailbox() {
    m_mailbox.Unregister();
}

void CConformanceMailbox::Handle(const std::string& sType, Handler handler) {
    // The type and the handler are captured by value because the lambda outlives this call.
    // "session_destroyed" is answered as "session_destroyed_response".
    m_mailbox.RegisterHandler(sType, [=, this](const Json::Value& request) {
        Json::Value reply;
        reply["type"] = sType + "_response";
        reply["result"] = handler(request);
        m_mailbox.SendReply(request, std::move(reply));
    });
}

void CConformanceMailbox::HandleForHand(const std::string& sType, HandHandler* pfnHandler) {
    // The return type is spelled out because the branches return int and EResult, from which none
    // could be deduced.
    Handle(sType, [=, this](const Json::Value& request) -> int {
        const std::string sDevice = JsonGetString(request, "top_level_path");
        if (sDevice == "/user/hand/left")
            return pfnHandler(m_left, request);
        if (sDevice == "/user/hand/right")
            return pfnHandler(m_right, request);
        return Result_PathUnsupported;
    });
}
