#include "tandril/chaperone.h"
#include "tandril/chaperonesetup.h"
#include "tandril/internal/appcoreinternal.h"
#include "tandril/internal/chaperoneinternal.h"
#include "vrcommon/chaperone/chaperonepaths.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/json.h"
#include "vrcore/timer.h"
#include "webshell/renderer/bridgevalues.h"
#include "webshell/renderer/jsvalue.h"
#include "webshell/renderer/methodtable.h"

#include <array>
#include <vector>

using namespace vr;

// How the dashboard's and the room setup's pages edit the play area. Most calls go to the client
// library's play-area interfaces; the drawing itself lives in the compositor's system layer, which
// the pages steer through its mailbox. A call whose interface this process lacks does nothing and
// gives undefined.

namespace {

using Body_t = CJSFunctionGeneric::Body_t;

/// A message to a mailbox: its type, and the name under which the call's integer goes with it.
struct PlayAreaMessage_t {
    const char* pchMethod;
    const char* pchMailbox;
    const char* pchType;
    const char* pchIntegerMember; ///< Null: the method takes no argument.
};

constexpr char k_szSystemLayerMailbox[] = "scenemixer_systemlayer";
constexpr char k_szLinkMailbox[] = "trl"; ///< The wireless link's driver.

constexpr std::array k_playAreaMessages{
    PlayAreaMessage_t{"VRChaperoneSetup.CommitPlayspaceBoundsDrawing", k_szSystemLayerMailbox,
                      "commit_playspace_bounds_drawing", nullptr},
    PlayAreaMessage_t{"VRChaperoneSetup.ResetPlayspaceBoundsDrawing", k_szSystemLayerMailbox,
                      "reset_playspace_bounds_drawing", nullptr},
    PlayAreaMessage_t{"VRChaperoneSetup.CommitPlayspaceFloorHeight", k_szSystemLayerMailbox,
                      "commit_playspace_floorheight", nullptr},
    PlayAreaMessage_t{"VRChaperoneSetup.CommitSilentPlayspaceFloorHeight", k_szSystemLayerMailbox,
                      "commit_silent_playspace_floorheight", nullptr},
    PlayAreaMessage_t{"VRChaperoneSetup.ResetPlayspaceFloorHeight", k_szSystemLayerMailbox,
                      "reset_playspace_floorheight", "value_source"},
    PlayAreaMessage_t{"VRChaperoneSetup.ResetPlayspaceRadius", k_szSystemLayerMailbox,
                      "reset_playspace_radius", nullptr},
    // The system layer knows a circle's commit by its radius.
    PlayAreaMessage_t{"VRChaperoneSetup.CommitPlayspaceCircleBoundary", k_szSystemLayerMailbox,
                      "commit_playspace_radius", nullptr},
    PlayAreaMessage_t{"VRChaperoneSetup.CommitPlayspaceFull", k_szSystemLayerMailbox,
                      "commit_playspace_full", nullptr},
    PlayAreaMessage_t{"VRChaperoneSetup.SetPlayspaceMode", k_szSystemLayerMailbox,
                      "set_playspace_mode", "mode"},
    PlayAreaMessage_t{"Tethra.SendRoomSetupRequest", k_szLinkMailbox, "tethra_room_setup", "mode"},
};

Body_t MakeMessageBody(const PlayAreaMessage_t& message) {
    return [message](CWebShellRendererHandler&, JavascriptCall_t& call) {
        Json::Value json;
        json["type"] = message.pchType;
        if (message.pchIntegerMember)
            json[message.pchIntegerMember] = int32_t(js::ToNumber(call.ctx, call.arguments[0]));
        if (IAppCoreInternal* pInternal = vr_internal::AppCoreInternal())
            pInternal->SendWebMessageJson(message.pchMailbox, json);
    };
}

/// A body that runs with the interface of the accessor, and does nothing without it.
template <auto pfnInterface, class Function>
Body_t Calling(Function function) {
    return [function](CWebShellRendererHandler&, JavascriptCall_t& call) {
        if (auto* pInterface = pfnInterface())
            function(*pInterface, call);
    };
}

bool BoolArgument(const JavascriptCall_t& call, size_t unIndex) {
    return JSValueToBoolean(call.ctx, call.arguments[unIndex]);
}

int32_t IntArgument(const JavascriptCall_t& call, size_t unIndex) {
    return int32_t(js::ToNumber(call.ctx, call.arguments[unIndex]));
}

float FloatArgument(const JavascriptCall_t& call, size_t unIndex) {
    return float(js::ToNumber(call.ctx, call.arguments[unIndex]));
}

void GetPlayAreaSize(IVRChaperone& chaperone, JavascriptCall_t& call) {
    float flSizeX = 0, flSizeZ = 0;
    if (!chaperone.GetPlayAreaSize(&flSizeX, &flSizeZ)) {
        call.sException = "GetPlayAreaSize failed";
        return;
    }
    JSObjectRef size = JSObjectMake(call.ctx, nullptr, nullptr);
    js::SetProperty(call.ctx, size, "x", JSValueMakeNumber(call.ctx, flSizeX));
    js::SetProperty(call.ctx, size, "y", JSValueMakeNumber(call.ctx, flSizeZ));
    call.result = size;
}

/// Seconds on the clock that every process of the system shares, so that the compositor can tell
/// how long the user has been allowed outside; 0 withdraws the allowance.
void SetOkOutsidePlayspace(CWebShellRendererHandler&, JavascriptCall_t& call) {
    g_chaperonePaths.playingOutsideSeconds.Write(BoolArgument(call, 0) ? GetSecondsSinceStart()
                                                                       : 0.0);
}

/// An array of walls, each an array of its four corners; undefined when there are none.
void GetLiveCollisionBoundsInfo(IVRChaperoneSetup& setup, JavascriptCall_t& call) {
    uint32_t unCount = 0;
    setup.GetLiveCollisionBoundsInfo(nullptr, &unCount);
    if (unCount == 0)
        return;
    std::vector<HmdQuad_t> walls(unCount);
    if (!setup.GetLiveCollisionBoundsInfo(walls.data(), &unCount))
        return;
    // The server may have published fewer walls since the count was asked for.
    walls.resize(std::min<size_t>(unCount, walls.size()));

    std::vector<JSValueRef> quads;
    for (const HmdQuad_t& wall : walls) {
        std::array<JSValueRef, std::size(HmdQuad_t{}.vCorners)> corners;
        for (size_t i = 0; i < corners.size(); ++i)
            corners[i] = V8ValueFromVector3(call.ctx, wall.vCorners[i]);
        quads.push_back(JSObjectMakeArray(call.ctx, corners.size(), corners.data(), nullptr));
    }
    call.result = JSObjectMakeArray(call.ctx, quads.size(), quads.data(), nullptr);
}

/// Elements that are no point {x, y} are passed over.
void SetWorkingPerimeter(IVRChaperoneSetup& setup, JavascriptCall_t& call) {
    JSObjectRef array = js::AsObject(call.ctx, call.arguments[0]);
    const uint32_t unLength = uint32_t(js::GetNumber(call.ctx, array, "length").value_or(0));
    std::vector<HmdVector2_t> points;
    for (uint32_t unIndex = 0; unIndex < unLength; ++unIndex) {
        const JSValueRef element = JSObjectGetPropertyAtIndex(call.ctx, array, unIndex, nullptr);
        if (const auto point = element ? Vector2FromV8Value(call.ctx, element) : std::nullopt)
            points.push_back(*point);
    }
    if (points.size() < 3) {
        call.sException = "first argument must be at least 3 points long";
        return;
    }
    setup.SetWorkingPerimeter(points.data(), uint32_t(points.size()));
}

void SetWorkingStandingZeroPose(IVRChaperoneSetup& setup, JavascriptCall_t& call) {
    const auto transform = Matrix34FromTransformTRS(call.ctx, call.arguments[0]);
    if (!transform) {
        call.sException = "First argument must be a TransformTRS";
        return;
    }
    setup.SetWorkingStandingZeroPoseToRawTrackingPose(&*transform);
}

void AddChaperoneBodies(MethodBodies_t& bodies) {
    constexpr auto Chaperone = &vr_internal::VRChaperone;
    constexpr auto Internal = &vr_internal::VRChaperoneInternal;
    bodies.emplace("VRChaperone.GetCalibrationState",
                   Calling<Chaperone>([](IVRChaperone& chaperone, JavascriptCall_t& call) {
                       call.result =
                           JSValueMakeNumber(call.ctx, uint32_t(chaperone.GetCalibrationState()));
                   }));
    bodies.emplace("VRChaperone.GetPlayAreaSize", Calling<Chaperone>(&GetPlayAreaSize));
    bodies.emplace("VRChaperone.ForceBoundsVisible",
                   Calling<Chaperone>([](IVRChaperone& chaperone, JavascriptCall_t& call) {
                       chaperone.ForceBoundsVisible(BoolArgument(call, 0));
                   }));
    bodies.emplace("VRChaperone.ResetZeroPose",
                   Calling<Internal>([](IVRChaperoneInternal& internal, JavascriptCall_t&) {
                       internal.ResetZeroPose();
                   }));
    bodies.emplace("VRChaperone.SetOkOutsidePlayspace", &SetOkOutsidePlayspace);
    bodies.emplace("VRChaperone.IsUsingDriverProvidedChaperone",
                   Calling<Internal>([](IVRChaperoneInternal& internal, JavascriptCall_t& call) {
                       call.result =
                           JSValueMakeBoolean(call.ctx, internal.IsUsingDriverProvidedChaperone());
                   }));
}

void AddRoomSetupBodies(MethodBodies_t& bodies) {
    constexpr auto Internal = &vr_internal::VRChaperoneInternal;
    bodies.emplace("VRChaperoneSetup.ClearRoomSetup",
                   Calling<Internal>([](IVRChaperoneInternal& internal, JavascriptCall_t&) {
                       internal.ClearRoomSetup();
                   }));
    bodies.emplace("VRChaperoneSetup.NotifyRoomSetupStep",
                   Calling<Internal>([](IVRChaperoneInternal& internal, JavascriptCall_t& call) {
                       internal.NotifyRoomSetupStep(IntArgument(call, 0), BoolArgument(call, 1));
                   }));
    bodies.emplace("VRChaperoneSetup.IsRoomSetupDone",
                   Calling<Internal>([](IVRChaperoneInternal& internal, JavascriptCall_t& call) {
                       call.result = JSValueMakeBoolean(call.ctx, internal.IsRoomSetupDone());
                   }));
    bodies.emplace("VRChaperoneSetup.QuickCalibratePlayspace",
                   Calling<Internal>([](IVRChaperoneInternal& internal, JavascriptCall_t& call) {
                       internal.QuickCalibratePlayspace(IntArgument(call, 0));
                   }));
}

void AddWorkingCopyBodies(MethodBodies_t& bodies) {
    constexpr auto Setup = &vr_internal::VRChaperoneSetup;
    bodies.emplace("VRChaperoneSetup.CommitWorkingCopy",
                   Calling<Setup>([](IVRChaperoneSetup& setup, JavascriptCall_t& call) {
                       call.result = JSValueMakeBoolean(
                           call.ctx, setup.CommitWorkingCopy(ChaperoneConfiguration_Live));
                   }));
    bodies.emplace("VRChaperoneSetup.RevertWorkingCopy",
                   Calling<Setup>([](IVRChaperoneSetup& setup, JavascriptCall_t&) {
                       setup.RevertWorkingCopy();
                   }));
    bodies.emplace("VRChaperoneSetup.GetLiveCollisionBoundsInfo",
                   Calling<Setup>(&GetLiveCollisionBoundsInfo));
    bodies.emplace("VRChaperoneSetup.SetWorkingPlayAreaSize",
                   Calling<Setup>([](IVRChaperoneSetup& setup, JavascriptCall_t& call) {
                       setup.SetWorkingPlayAreaSize(FloatArgument(call, 0), FloatArgument(call, 1));
                   }));
    bodies.emplace("VRChaperoneSetup.SetWorkingPerimeter", Calling<Setup>(&SetWorkingPerimeter));
    bodies.emplace("VRChaperoneSetup.SetWorkingStandingZeroPoseToRawTrackingPose",
                   Calling<Setup>(&SetWorkingStandingZeroPose));
    bodies.emplace("VRChaperoneSetup.ShowWorkingSetPreview",
                   Calling<Setup>([](IVRChaperoneSetup& setup, JavascriptCall_t&) {
                       setup.ShowWorkingSetPreview();
                   }));
    bodies.emplace("VRChaperoneSetup.HideWorkingSetPreview",
                   Calling<Setup>([](IVRChaperoneSetup& setup, JavascriptCall_t&) {
                       setup.HideWorkingSetPreview();
                   }));
}

} // namespace

void AddPlayAreaBodies(MethodBodies_t& bodies) {
    AddChaperoneBodies(bodies);
    AddRoomSetupBodies(bodies);
    AddWorkingCopyBodies(bodies);
    for (const PlayAreaMessage_t& message : k_playAreaMessages)
        bodies.emplace(message.pchMethod, MakeMessageBody(message));
}
