/*
 * Puts an action manifest and two binding files where the input system can load them, and wraps
 * the calls that the tests repeat. UseManifest writes the files through WriteManifest, then polls
 * Update and Digital until an action reports itself active; both of those get their handles from
 * Handle. Failed expectations in the helpers are recorded but do not stop the test.
 */
#include "system/input/inputapplication.h"

#include "vrcore/strings.h"

using namespace vr;

namespace {

// No binding mentions "unbound", so that action stays without a source. The "binding_url" names
// must match the file names that WriteManifest uses.
constexpr char k_pchManifest[] = R"({
  "supports_dominant_hand_setting": true,
  "default_bindings": [{"controller_type": "lumetra_controller", "binding_url": "hands.json"},
                       {"controller_type": "lumetra_hmd", "binding_url": "head.json"}],
  "action_sets": [{"name": "/actions/main"}],
  "actions": [
    {"name": "/actions/main/in/fire", "type": "boolean"},
    {"name": "/actions/main/in/quit", "type": "boolean"},
    {"name": "/actions/main/in/unbound", "type": "boolean"},
    {"name": "/actions/main/in/pull", "type": "vector1"},
    {"name": "/actions/main/in/hand", "type": "pose"},
    {"name": "/actions/main/in/tip", "type": "pose"},
    {"name": "/actions/main/in/gaze", "type": "eyetracking"},
    {"name": "/actions/main/in/left", "type": "skeleton", "skeleton": "/skeleton/hand/left"},
    {"name": "/actions/main/in/right", "type": "skeleton", "skeleton": "/skeleton/hand/right"},
    {"name": "/actions/main/out/buzz", "type": "vibration"}]})";

// This is not valid JSON until WriteManifest has replaced OPTIONS. The first output is spelled
// "Fire" while the manifest says "fire", so UseManifest succeeds only if the names match
// regardless of case. "hand" has a source on each hand, and only the right one is moved, by -1
// along z.
constexpr char k_pchHands[] = R"({
  "controller_type": "lumetra_controller", "options": OPTIONS,
  "variant": "classic", "bindings": {"/actions/main": {
    "sources": [
      {"path": "/user/hand/right/input/a", "mode": "button", "inputs": {"click": {"output": "/actions/main/in/Fire"}}},
      {"path": "/user/hand/right/input/b", "mode": "button", "inputs": {"long": {"output": "/actions/main/in/quit"}},
       "parameters": {"progress_icon": "door", "long_press_delay": 0.05}},
      {"path": "/user/hand/right/input/trigger", "mode": "trigger", "inputs": {"pull": {"output": "/actions/main/in/pull"}}}],
    "poses": [
      {"path": "/user/hand/left/pose/raw", "output": "/actions/main/in/hand"},
      {"path": "/user/hand/right/pose/raw", "output": "/actions/main/in/hand", "parameters": {"offset_position": [0, 0, -1]}},
      {"path": "/user/hand/right/pose/tip", "output": "/actions/main/in/tip"}],
    "skeleton": [
      {"path": "/user/hand/left/input/skeleton/left", "output": "/actions/main/in/left"},
      {"path": "/user/hand/right/input/skeleton/right", "output": "/actions/main/in/right"}],
    "haptics": [
      {"path": "/user/hand/left/output/haptic", "output": "/actions/main/out/buzz"},
      {"path": "/user/hand/right/output/haptic", "output": "/actions/main/out/buzz"}]}}})";

constexpr char k_pchHead[] = R"({"controller_type": "lumetra_hmd", "bindings": {"/actions/main": {
  "eyetracking": [{"path": "/user/head/eyetracking", "output": "/actions/main/in/gaze"}]}}})";

} // namespace

std::string InputApplication::WriteManifest(const std::string& sOptions) {
    support::WriteFile(TempPath("head.json"), k_pchHead);
    // The options must be a complete JSON value: the default "{}" gives "options": {}.
    support::WriteFile(TempPath("hands.json"), StringReplaceAll(k_pchHands, "OPTIONS", sOptions));
    support::WriteFile(TempPath("actions.json"), k_pchManifest);
    return TempPath("actions.json");
}

void InputApplication::UseManifest(const std::string& sOptions) {
    // A failed ASSERT leaves only this function, so the calling test runs on unless it checks for
    // fatal failures.
    ASSERT_EQ(Input().SetActionManifestPath(WriteManifest(sOptions).c_str()), VRInputError_None);
    // Accepting the path does not yet mean that the bindings are in force, hence the polling. Each
    // try has to update first, because Digital reads the state as of the last update.
    ASSERT_TRUE(support::WaitFor(
        [] { return Update() == VRInputError_None && Digital("in/fire").bActive; }));
}

// "in/fire" becomes "/actions/main/in/fire". Update sends the path of an action set through the
// same lookup, so this is not limited to actions.
PathHandle_t InputApplication::Handle(const std::string& sPath) {
    PathHandle_t ulHandle = 0;
    EXPECT_EQ(Input().GetActionHandle(
                  (sPath.starts_with('/') ? sPath : "/actions/main/" + sPath).c_str(), &ulHandle),
              VRInputError_None);
    return ulHandle;
}

EVRInputError InputApplication::Update(int32_t nPriority) {
    const ActiveActionSet_t set{.ulActionSet = Handle("/actions/main"), .nPriority = nPriority};
    return Input().UpdateActionState(&set, sizeof(set), 1);
}

DigitalActionData_t InputApplication::Digital(const std::string& sAction) {
    DigitalActionData_t data;
    EXPECT_EQ(Input().GetDigitalActionData(Handle(sAction), &data, sizeof(data), 0),
              VRInputError_None);
    return data;
}

std::string InputApplication::WaitForHaptics(TrackedDeviceIndex_t unDevice) {
    std::string sPlayed;
    // The assignment inside the condition keeps the very answer that ended the wait, so nothing
    // has to be asked twice. After a timeout the result is "none", along with a recorded failure.
    EXPECT_TRUE(
        support::WaitFor([&] { return (sPlayed = DebugRequest(unDevice, "haptics")) != "none"; }));
    return std::string(TrimString(sPlayed));
}

std::optional<VREvent_t> InputApplication::WaitForEvent(EVREventType eType) {
    VREvent_t event;
    // Stops at the first match, so events queued behind it are still there for the next call.
    const auto IsFound = [&] {
        while (System().PollNextEvent(&event, sizeof(event))) {
            if (event.eType == eType)
                return true;
        }
        return false;
    };
    return support::WaitFor(IsFound) ? std::optional(event) : std::nullopt;
}
