/*
 * Times an application's input frame through the running server against a round trip on a bare
 * local socket. The setup has a fixed order: the manifest and binding are written, the library is
 * initialised and given the manifest, handles are looked up by name, and frames are run until
 * every action is active. Then a child process starts as the socket's other end, and the same
 * RunFrame that served for polling is timed.
 */
#include "support/mutexfloor.h"
#include "support/socketfloor.h"
#include "support/system/serverconnection.h"
#include "tandril/tandril_api.h"
#include "vrcore/json.h"
#include "vrcore/strings.h"

using namespace vr;
using namespace support;

namespace {

constexpr int k_nFrames = 200;
constexpr int k_nRounds = 101;
constexpr char k_pchBareSocket[] = "BareSocket";
// Serves as the prefix of the action names, the key in the binding and the name looked up for the
// set's handle, so all three agree.
constexpr char k_pchSet[] = "/actions/main";

// The control ends the source's path, the mode and input select what is taken from it, and the
// type decides how RunFrame reads the action.
struct Input_t {
    const char *pchControl, *pchMode, *pchInput, *pchType;
};

/// Each is an action of its own on each hand.
constexpr Input_t k_inputs[] = {{"trigger", "trigger", "pull", "vector1"},
                                {"trigger", "trigger", "click", "boolean"},
                                {"trigger", "trigger", "touch", "boolean"},
                                {"grip", "trigger", "pull", "vector1"},
                                {"grip", "button", "click", "boolean"},
                                {"thumbstick", "joystick", "position", "vector2"},
                                {"thumbstick", "joystick", "click", "boolean"},
                                {"thumbstick", "joystick", "touch", "boolean"},
                                {"thumbstick", "dpad", "north", "boolean"},
                                {"thumbstick", "scroll", "scroll", "vector2"},
                                {"a", "button", "click", "boolean"},
                                {"a", "button", "touch", "boolean"},
                                {"b", "button", "long", "boolean"},
                                {"b", "button", "double", "boolean"},
                                {"b", "toggle_button", "touch", "boolean"}};

struct Action_t {
    std::string sName;
    bool bDigital;
    // Zero when WriteApplicationFiles returns; the bench fills it in by name before the first
    // frame.
    VRActionHandle_t ulHandle;
};

// Writes both files and returns the actions in the manifest's order. Each table entry yields one
// action and one source per hand, so 15 entries give 30 of each.
std::vector<Action_t> WriteApplicationFiles(const std::string& sManifest,
                                            const std::string& sBinding) {
    std::vector<Action_t> actions;
    Json::Value manifest, binding;
    // One assignment sets the type in both files, so that the binding and the manifest's entry for
    // it cannot differ.
    binding["controller_type"] = manifest["default_bindings"][0]["controller_type"] =
        "lumetra_controller";
    manifest["default_bindings"][0]["binding_url"] = sBinding;
    for (const char* pchHand : {"left", "right"}) {
        for (const Input_t& input : k_inputs) {
            // The number is the count of actions so far, which keeps names unique across the
            // hands: the dpad entry, at index 8, becomes action8 on the left and action23 on the
            // right.
            const std::string sName = FormatString("%s/in/action%zu", k_pchSet, actions.size());
            Json::Value& action = manifest["actions"].append({});
            action["name"] = sName;
            action["type"] = input.pchType;
            // A control with several modes gets a separate source for each entry, with the same
            // path repeated.
            Json::Value& source = binding["bindings"][k_pchSet]["sources"].append({});
            source["path"] = FormatString("/user/hand/%s/input/%s", pchHand, input.pchControl);
            source["mode"] = input.pchMode;
            source["inputs"][input.pchInput]["output"] = sName;
            // Both vector types count as not digital and are read through the analog call.
            actions.push_back({sName, action["type"] == "boolean"});
        }
    }
    Json_WriteFile(sManifest, manifest);
    Json_WriteFile(sBinding, binding);
    return actions;
}

/// Whether all actions were active.
bool RunFrame(IVRInput& input, const ActiveActionSet_t& set, std::span<const Action_t> actions) {
    bool bActive = input.UpdateActionState(&set, sizeof(set), 1) == VRInputError_None;
    for (const Action_t& action : actions) {
        // Both start zeroed, so the one that is not read below counts as inactive.
        DigitalActionData_t digital{};
        AnalogActionData_t analog{};
        if (action.bDigital)
            input.GetDigitalActionData(action.ulHandle, &digital, sizeof(digital),
                                       k_ulInvalidInputValueHandle);
        else
            input.GetAnalogActionData(action.ulHandle, &analog, sizeof(analog),
                                      k_ulInvalidInputValueHandle);
        // No early exit: an inactive action makes the result false, but the rest are still read,
        // so a frame makes the same 31 calls either way.
        bActive &= digital.bActive || analog.bActive;
    }
    return bActive;
}

// The floor's other end, kept to processor 1 while the bench keeps to 0, so each message crosses
// between processors.
CHILD_PROCESS(EchoBareMessages) {
    bench::KeepToProcessor(1);
    auto listener = os::CLocalListener::Listen(k_pchBareSocket);
    // Sent once the listener exists, so the parent's connection cannot come too early.
    TellParent("ready");
    bench::EchoBareSocket(*listener->Accept(k_patience));
    return 0;
}

} // namespace

/// One input frame of an application: an update, and 30 actions read from two controllers.
BENCH_FIGURE(input_update_vs_socket, 1) {
    const auto serverProcess = StartProgram({RuntimePath("bin/linux64/trackhub")});
    CServerConnection server;
    std::vector<Action_t> actions =
        WriteApplicationFiles(folders.TempPath("actions.json"), folders.TempPath("binding.json"));
    // The manifest call runs only if initialisation returned no error, since || stops at the first
    // nonzero result.
    if (VR_Init(VRApplication_Utility) ||
        VRInput()->SetActionManifestPath(folders.TempPath("actions.json").c_str()))
        throw std::runtime_error("The manifest was not accepted");

    IVRInput& input = *VRInput();
    ActiveActionSet_t set{};
    input.GetActionSetHandle(k_pchSet, &set.ulActionSet);
    for (Action_t& action : actions)
        input.GetActionHandle(action.sName.c_str(), &action.ulHandle);
    // Repeats whole frames until the update succeeds and all 30 actions report active, so the
    // timed frames do not measure inactive input.
    if (!WaitFor([&] { return RunFrame(input, set, actions); }))
        throw std::runtime_error("The actions did not become active");

    CChildProcess peer = StartChild("EchoBareMessages");
    bench::KeepToProcessor(0);
    const bool bReady = peer.WaitForLine("ready");
    const auto socket = os::CLocalSocket::Connect(k_pchBareSocket, k_patience);
    if (!bReady || !socket)
        throw std::runtime_error("The peer did not start");

    // Wrapped once here, so that building the std::function is not part of the timed work.
    const std::function<void()> runFrames = [&] {
        for (int i = 0; i < k_nFrames; ++i)
            bench::KeepAlive(RunFrame(input, set, actions));
    };
    const auto makeRoundTrips = [&] {
        for (int i = 0; i < k_nFrames; ++i)
            bench::MakeBareRoundTrip(*socket);
    };
    // Both sides repeat 200 times per run, so one frame, an update and 30 reads, is set against
    // one round trip.
    const auto measurement = bench::CompareTimes([&] { bench::RunWithoutAllocating(runFrames); },
                                                 makeRoundTrips, k_nFrames, k_nRounds);
    VR_ShutdownInternal();
    return measurement;
}
