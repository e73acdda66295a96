#include "devicemodels.h"

#include "model.h"

#include "vrcore/paths.h"

#include <functional>
#include <vector>

using vr::HmdVector3_t;

namespace {

constexpr float k_flHandlePitch = 40;

/// What tells one Touch-style controller from another. Lengths are those of the right hand.
struct RingStyle_t {
    bool bRing; ///< The tracking ring that circles the face.
    float flRingRadius;
    HmdVector3_t ringCenter;
    float flRingPitch; ///< 90 lays the ring flat; less raises its far side.
    float flRingRoll;  ///< How far the ring leans out over the back of the hand.
    EPaint eShell;
    float flHandleLength; ///< Half the length of the handle.
};

constexpr RingStyle_t k_cv1 = {true,         0.046f, {{0.014f, 0.004f, 0.018f}}, 50, 30,
                               EPaint::Dark, 0.056f};
constexpr RingStyle_t k_rifts = {true,         0.044f, {{0.006f, 0.010f, 0.016f}}, 60, 15,
                                 EPaint::Dark, 0.056f};
constexpr RingStyle_t k_quest2 = {true,          0.040f, {{0.002f, 0.016f, 0.014f}}, 68, 6,
                                  EPaint::Shell, 0.054f};
constexpr RingStyle_t k_ringless = {false, 0, {}, 0, 0, EPaint::Dark, 0.052f};
constexpr RingStyle_t k_questPlus = {false, 0, {}, 0, 0, EPaint::Dark, 0.048f};
constexpr RingStyle_t k_pico = {true,          0.040f, {{-0.010f, 0.010f, 0.016f}}, 58, -28,
                                EPaint::Shell, 0.054f};
constexpr RingStyle_t k_picoUltra = {false, 0, {}, 0, 0, EPaint::Shell, 0.050f};

struct Side_t {
    float flOutward; ///< 1 for the right hand, -1 for the left.
    HmdVector3_t operator()(float x, float y, float z) const { return {{x * flOutward, y, z}}; }
};

/// Face, handle, trigger and grip of a controller held like a Touch-style one. The face lies at
/// the origin, the handle runs down and back from it.
void AddTouchBody(Model_t& model, Side_t sided, EPaint eShell, float flHandleLength) {
    model.parts["body"]
        .AddPebble(At({{0, -0.006f, 0.022f}}), {{0.027f, 0.011f, 0.030f}}, 0.8f, eShell)
        .AddPebble(At({{0, 0.002f, 0.022f}}), {{0.023f, 0.0045f, 0.026f}}, 0.8f, EPaint::Glass)
        .AddPebble(At({{0, -0.039f, 0.073f}}, k_flHandlePitch), {{0.016f, 0.018f, flHandleLength}},
                   0.75f, eShell);
    // Where the thumb rests it is only sensed, so the rest does not move.
    const HmdVector3_t thumbrest = sided(0.013f, 0.0045f, 0.006f);
    AddMovingPart(model, "thumbrest", thumbrest, "none",
                  CSolid().AddPebble(At(thumbrest), {{0.006f, 0.0015f, 0.008f}}, 0.9f,
                                     EPaint::Dark))["component_path"] = "/input/thumbrest";
    AddTrigger(model, "trigger", "/input/trigger", 1, {{0, -0.026f, 0.008f}},
               {{0.009f, 0.016f, 0.006f}}, 20, {{0, -0.011f, 0.012f}});
    AddSidePad(model, "grip", "/input/grip", 2, sided(-0.0150f, -0.032f, 0.064f),
               {{0.005f, 0.009f, 0.016f}}, k_flHandlePitch, -sided.flOutward);
    AddControllerPlaces(model, sided(-0.001f, -0.039f, 0.073f), k_flHandlePitch, {{0, 0, -0.012f}},
                        {{0, -0.076f, 0.117f}});
}

/// The buttons of the Touch family: A and B on the right, X, Y and the menu button on the left,
/// the stick toward the thumb and the rest where the thumb lies still.
void AddTouchFace(Model_t& model, Side_t sided) {
    const bool bRight = sided.flOutward > 0;
    AddThumbstick(model, "thumbstick", "/input/joystick", sided(-0.009f, 0.002f, 0.014f));
    AddButton(model, bRight ? "button_a" : "button_x", bRight ? "/input/a" : "/input/x",
              vr::k_EButton_A, sided(0.008f, 0.0065f, 0.030f), 0.005f, EPaint::Shell);
    AddButton(model, bRight ? "button_b" : "button_y", bRight ? "/input/b" : "/input/y",
              vr::k_EButton_ApplicationMenu, sided(0.013f, 0.0065f, 0.017f), 0.005f, EPaint::Shell);
    if (!bRight)
        AddButton(model, "button_system", "/input/system", vr::k_EButton_System,
                  sided(-0.006f, 0.0055f, 0.036f), 0.0035f, EPaint::Accent);
}

Model_t MakeTouchStyle(float flOutward, const RingStyle_t& style) {
    const Side_t sided{flOutward};
    Model_t model;
    AddTouchBody(model, sided, style.eShell, style.flHandleLength);
    AddTouchFace(model, sided);
    if (style.bRing) {
        // The ring circles the face, tilted toward the thumb.
        const HmdVector3_t center =
            sided(style.ringCenter.v[0], style.ringCenter.v[1], style.ringCenter.v[2]);
        model.parts["body"].AddRing(At(center, style.flRingPitch, 0, style.flRingRoll * flOutward),
                                    style.flRingRadius, 0.005f, 0.008f, style.eShell);
    }
    return model;
}

/// Round-headed and ringless, with a squeeze button that clicks and a trigger that clicks.
Model_t MakeFocusController(float flOutward) {
    const Side_t sided{flOutward};
    Model_t model;
    AddTouchBody(model, sided, EPaint::Shell, 0.054f);
    AddTouchFace(model, sided);
    model.parts["body"].AddRing(At({{0, -0.004f, 0.022f}}, 90), 0.028f, 0.003f, 0.004f,
                                EPaint::Accent);
    // The grip also clicks when squeezed through.
    Json::Value& squeeze =
        AddPlace(model, "squeeze", sided(-0.0150f, -0.032f, 0.064f), k_flHandlePitch)["motion"];
    squeeze["type"] = "none";
    squeeze["component_path"] = "/input/squeeze";
    return model;
}

/// One half of a game pad that is held in each hand: the right half has four face buttons and
/// the menu button, the left half the d-pad and the view button. Both have a stick, a bumper
/// above the trigger and a grip.
Model_t MakeVeyraController(float flOutward) {
    const Side_t sided{flOutward};
    const bool bRight = flOutward > 0;
    Model_t model;
    model.parts["body"]
        .AddPebble(At({{0, -0.008f, 0.020f}}), {{0.030f, 0.013f, 0.034f}}, 0.6f, EPaint::Dark)
        .AddPebble(At({{0, 0.002f, 0.020f}}), {{0.026f, 0.004f, 0.030f}}, 0.6f, EPaint::Shell)
        .AddPebble(At({{0, -0.042f, 0.070f}}, k_flHandlePitch), {{0.018f, 0.019f, 0.050f}}, 0.6f,
                   EPaint::Dark);
    AddTrigger(model, "trigger", "/input/trigger", 1, {{0, -0.030f, 0.004f}},
               {{0.010f, 0.015f, 0.006f}}, 25, {{0, -0.015f, 0.008f}});
    AddButton(model, "bumper", "/input/bumper", std::nullopt, {{0, -0.004f, -0.014f}}, 0.008f,
              EPaint::Accent, -90);
    AddSidePad(model, "grip", "/input/grip", 2, sided(-0.017f, -0.036f, 0.064f),
               {{0.005f, 0.010f, 0.018f}}, k_flHandlePitch, -flOutward);
    AddThumbstick(model, "thumbstick", "/input/thumbstick", sided(-0.010f, 0.003f, 0.032f));

    // A diamond of buttons, or of d-pad arrows, ahead of the stick. Its right stays to the right
    // on either hand.
    const HmdVector3_t cross = sided(0.008f, 0.0065f, 0.010f);
    struct Place_t {
        const char* pchRight;
        const char* pchLeft;
        float dx, dz;
    };
    constexpr Place_t k_diamond[] = {{"a", "dpad_down", 0, 0.008f},
                                     {"b", "dpad_right", 0.008f, 0},
                                     {"x", "dpad_left", -0.008f, 0},
                                     {"y", "dpad_up", 0, -0.008f}};
    for (const Place_t& place : k_diamond) {
        const std::string sName = bRight ? place.pchRight : place.pchLeft;
        const std::string sPath = "/input/" + sName;
        AddButton(model, ("button_" + sName).c_str(), sPath.c_str(), std::nullopt,
                  {{cross.v[0] + place.dx, cross.v[1], cross.v[2] + place.dz}},
                  bRight ? 0.0042f : 0.0038f, bRight ? EPaint::Shell : EPaint::Glass);
    }
    AddButton(model, bRight ? "button_menu" : "button_view", bRight ? "/input/menu" : "/input/view",
              std::nullopt, sided(-0.012f, 0.0055f, 0.012f), 0.003f, EPaint::Accent);
    AddControllerPlaces(model, sided(-0.001f, -0.042f, 0.070f), k_flHandlePitch, {{0, 0, -0.016f}},
                        {{0, -0.078f, 0.110f}});
    return model;
}

/// Shown at a tracked hand: a cork with a skirt of feathers that opens toward the wrist.
CSolid MakeShuttlecock() {
    return CSolid()
        .AddTurned(At({}),
                   {{{0, -0.014f}},
                    {{0.006f, -0.0125f}},
                    {{0.0095f, -0.008f}},
                    {{0.010f, -0.002f}},
                    {{0, -0.002f}}},
                   EPaint::Shell)
        .AddTurned(
            At({}),
            {{{0.009f, -0.001f}}, {{0.022f, 0.040f}}, {{0.0205f, 0.041f}}, {{0.0075f, -0.001f}}},
            EPaint::Glow)
        .AddRing(At({{0, 0, 0.016f}}), 0.0135f, 0.0008f, 0.0015f, EPaint::Accent)
        .AddRing(At({{0, 0, 0.032f}}), 0.019f, 0.0008f, 0.0015f, EPaint::Accent);
}

/// A round sensor head on a thin stand, lens forward.
CSolid MakeRiftCamera() {
    return CSolid()
        .AddTurned(At({{0, 0.012f, 0}}),
                   {{{0, -0.030f}},
                    {{0.018f, -0.029f}},
                    {{0.021f, -0.022f}},
                    {{0.021f, 0.030f}},
                    {{0.018f, 0.034f}},
                    {{0, 0.035f}}},
                   EPaint::Dark)
        .AddTurned(At({{0, 0.012f, -0.030f}}), {{{0, -0.002f}}, {{0.012f, -0.002f}}, {{0.012f, 0}}},
                   EPaint::Glass)
        .AddPebble(At({{0, -0.070f, 0.004f}}), {{0.003f, 0.060f, 0.003f}}, 1, EPaint::Shell)
        .AddTurned(At({{0, -0.130f, 0.004f}}, 90),
                   {{{0, 0.004f}}, {{0.030f, 0.003f}}, {{0.032f, 0}}, {{0, 0}}}, EPaint::Dark);
}

/// A flat box with its lens, on a clip that hangs over a screen's edge.
CSolid MakeDk2Camera() {
    return CSolid()
        .AddPebble(At({}), {{0.035f, 0.022f, 0.018f}}, 0.25f, EPaint::Dark)
        .AddTurned(At({{0, 0, -0.018f}}), {{{0, -0.003f}}, {{0.010f, -0.003f}}, {{0.011f, 0}}},
                   EPaint::Glass)
        .AddPebble(At({{0.026f, 0.014f, -0.0185f}}), {{0.002f, 0.002f, 0.001f}}, 1, EPaint::Accent)
        .AddPebble(At({{0, -0.026f, 0.006f}}), {{0.012f, 0.004f, 0.010f}}, 0.5f, EPaint::Shell)
        .AddPebble(At({{0, -0.034f, 0.030f}}, 30), {{0.010f, 0.003f, 0.026f}}, 0.5f, EPaint::Shell);
}

using Writer_t = std::function<bool(const std::string&)>;

Writer_t Solid(CSolid (*pMake)()) {
    return [pMake](const std::string& sFolder) { return WriteModel(sFolder, pMake()); };
}

/// Both hands under "<name>_left" and "<name>_right".
void AddPair(std::vector<std::pair<std::string, Writer_t>>& models, const std::string& sName,
             const std::function<Model_t(float)>& make) {
    for (const float flOutward : {-1.f, 1.f}) {
        models.emplace_back(sName + (flOutward < 0 ? "_left" : "_right"),
                            [make, flOutward](const std::string& sFolder) {
                                return WriteModel(sFolder, make(flOutward));
                            });
    }
}

std::function<Model_t(float)> TouchStyle(const RingStyle_t& style) {
    return [style](float flOutward) { return MakeTouchStyle(flOutward, style); };
}

std::vector<std::pair<std::string, Writer_t>> ModelsOfSet(const std::string& sSet) {
    std::vector<std::pair<std::string, Writer_t>> models;
    if (sSet == "tethra") {
        AddPair(models, "pico_4_controller", TouchStyle(k_pico));
        AddPair(models, "pico_4_ultra_controller", TouchStyle(k_picoUltra));
        AddPair(models, "vive_focus3_controller", MakeFocusController);
        models.emplace_back("shuttlecock", Solid(MakeShuttlecock));
    } else if (sSet == "halden") {
        AddPair(models, "oculus_cv1_controller", TouchStyle(k_cv1));
        AddPair(models, "oculus_rifts_controller", TouchStyle(k_rifts));
        AddPair(models, "oculus_quest_controller", TouchStyle(k_rifts));
        AddPair(models, "oculus_quest2_controller", TouchStyle(k_quest2));
        AddPair(models, "oculus_quest_pro_controller", TouchStyle(k_ringless));
        AddPair(models, "oculus_quest_plus_controller", TouchStyle(k_questPlus));
        models.emplace_back("rift_camera", Solid(MakeRiftCamera));
        models.emplace_back("dk2_camera", Solid(MakeDk2Camera));
    } else if (sSet == "veyra_controller") {
        AddPair(models, "veyra_controller", MakeVeyraController);
    }
    return models;
}

} // namespace

std::optional<bool> WriteDeviceModelSet(const std::string& sSet, const std::string& sFolder) {
    const auto models = ModelsOfSet(sSet);
    if (models.empty())
        return std::nullopt;
    bool bWritten = true;
    for (const auto& [sName, write] : models)
        bWritten &= write(JoinPath(sFolder, sName));
    return bWritten;
}
