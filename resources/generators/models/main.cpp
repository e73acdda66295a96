// Writes the runtime's own render models. Lengths are in metres, angles in degrees; a device looks
// along -z with +y up.

#include "solid.h"

#include "tandril/deviceenums.h"
#include "vrcommon/math/scalar.h"
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/paths.h"

#include <map>

using vr::HmdVector3_t;

namespace {

struct Model_t {
    std::map<std::string, CSolid> parts; ///< The components that have a shape.
    Json::Value components;
};

vr::HmdMatrix34_t At(const HmdVector3_t& position, float flPitch = 0) {
    return EulerToMatrix34({{DegreesToRadians(flPitch), 0, 0}}, position);
}

Json::Value Numbers(std::initializer_list<float> values) {
    return FloatsToJson(values);
}

Json::Value& AddPlace(Model_t& model, const char* pchName, const HmdVector3_t& origin,
                      float flPitch = 0) {
    Json::Value& component = model.components[pchName];
    component["component_local"]["origin"] = FloatsToJson(origin.v);
    component["component_local"]["rotate_xyz"] = Numbers({flPitch, 0, 0});
    return component;
}

/// Returns its motion, for the caller to complete.
Json::Value& AddMovingPart(Model_t& model, const char* pchName, const HmdVector3_t& origin,
                           const char* pchMotion, const CSolid& solid) {
    model.parts[pchName] = solid;
    Json::Value& motion = AddPlace(model, pchName, origin)["motion"];
    motion["type"] = pchMotion;
    return motion;
}

void AddButton(Model_t& model, const char* pchName, const char* pchPath, vr::EVRButtonId eButton,
               const HmdVector3_t& center, float flRadius, EPaint ePaint) {
    const CSolid cap = CSolid().AddPebble(At(center), {{flRadius, 0.003f, flRadius}}, 0.9f, ePaint);
    Json::Value& motion = AddMovingPart(model, pchName, center, "translate", cap);
    motion["component_path"] = pchPath;
    motion["controller_button"] = static_cast<int>(eButton);
    motion["axis"] = Numbers({0, -1, 0});
    motion["value_mapping"] = Numbers({0, 0.0015f});
}

void AddThumbstick(Model_t& model, const HmdVector3_t& center) {
    const CSolid stick = CSolid().AddTurned(At(center, -90),
                                            {{{0, 0.0155f}},
                                             {{0.007f, 0.0165f}},
                                             {{0.0085f, 0.015f}},
                                             {{0.007f, 0.013f}},
                                             {{0.003f, 0.012f}},
                                             {{0.003f, 0.008f}},
                                             {{0.009f, 0.004f}}},
                                            EPaint::Dark);
    Json::Value& motion = AddMovingPart(model, "thumbstick", center, "joystick", stick);
    motion["component_path"] = "/input/thumbstick";
    motion["controller_axis"] = 0;
    motion["center"] = FloatsToJson(center.v);
    motion["joystick_rotation_x"] = Numbers({20, -20});
    motion["joystick_rotation_y"] = Numbers({20, -20});
    motion["press_translate"] = Numbers({0, -0.001f, 0});
}

void AddTrigger(Model_t& model) {
    const HmdVector3_t center{{0, -0.026f, 0.012f}};
    const CSolid blade =
        CSolid().AddPebble(At(center, 20), {{0.009f, 0.016f, 0.006f}}, 0.7f, EPaint::Accent);
    Json::Value& motion = AddMovingPart(model, "trigger", center, "rotate", blade);
    motion["trigger_path"] = "/input/trigger";
    motion["controller_axis"] = 1;
    motion["pivot"] = Numbers({0, -0.011f, 0.016f});
    motion["axis"] = Numbers({1, 0, 0});
    motion["value_mapping"] = Numbers({0, -22});
}

void AddGripButton(Model_t& model, float flOutward, float flHandlePitch) {
    const HmdVector3_t center{{-0.0155f * flOutward, -0.030f, 0.062f}};
    const CSolid pad = CSolid().AddPebble(At(center, flHandlePitch), {{0.005f, 0.008f, 0.014f}},
                                          0.7f, EPaint::Accent);
    Json::Value& motion = AddMovingPart(model, "grip_button", center, "translate", pad);
    motion["trigger_path"] = "/input/grip";
    motion["controller_axis"] = 2;
    motion["axis"] = Numbers({flOutward, 0, 0});
    motion["value_mapping"] = Numbers({0, 0.003f});
}

/// flOutward is 1 for the right hand and -1 for the left.
Model_t MakeController(float flOutward) {
    constexpr float k_flHandlePitch = 40;
    const auto sided = [&](float x, float y, float z) {
        return HmdVector3_t{{x * flOutward, y, z}};
    };

    Model_t model;
    model.parts["body"]
        .AddPebble(At({{0, -0.006f, 0.025f}}), {{0.029f, 0.012f, 0.033f}}, 0.8f, EPaint::Shell)
        .AddPebble(At({{0, 0.002f, 0.025f}}), {{0.025f, 0.0045f, 0.029f}}, 0.8f, EPaint::Glass)
        .AddPebble(At({{0, -0.039f, 0.073f}}, k_flHandlePitch), {{0.017f, 0.018f, 0.058f}}, 0.75f,
                   EPaint::Shell)
        .AddPebble(At({{0, -0.006f, -0.006f}}), {{0.010f, 0.003f, 0.003f}}, 0.8f, EPaint::Accent);
    AddTrigger(model);
    AddGripButton(model, flOutward, k_flHandlePitch);
    AddThumbstick(model, sided(0.009f, 0.001f, 0.016f));
    AddButton(model, "button_a", "/input/a", vr::k_EButton_A, sided(-0.007f, 0.0065f, 0.034f),
              0.005f, EPaint::Shell);
    AddButton(model, "button_b", "/input/b", vr::k_EButton_ApplicationMenu,
              sided(-0.012f, 0.0065f, 0.020f), 0.005f, EPaint::Shell);
    AddButton(model, "button_system", "/input/system", vr::k_EButton_System,
              sided(0.009f, 0.005f, 0.040f), 0.0035f, EPaint::Accent);

    // The grip's -z runs up the handle, through the closed hand. It lies a little toward the
    // fingertips, which also tells the hands apart.
    for (const char* pchName : {"grip", "handgrip", "openxr_grip"})
        AddPlace(model, pchName, sided(-0.001f, -0.039f, 0.073f), k_flHandlePitch);
    for (const char* pchName : {"tip", "openxr_aim"})
        AddPlace(model, pchName, {{0, 0, -0.010f}});
    AddPlace(model, "base", {{0, -0.076f, 0.117f}}, k_flHandlePitch + 180);
    return model;
}

CSolid MakeHeadset() {
    CSolid solid;
    solid.AddPebble(At({{0, 0, -0.045f}}), {{0.090f, 0.046f, 0.036f}}, 0.5f, EPaint::Shell)
        .AddPebble(At({{0, 0, -0.071f}}), {{0.080f, 0.037f, 0.014f}}, 0.5f, EPaint::Glass)
        .AddPebble(At({{0, 0, -0.012f}}), {{0.082f, 0.042f, 0.016f}}, 0.55f, EPaint::Dark)
        .AddRing(At({{0, 0.008f, 0.062f}}, 90) * Matrix34_FromScale({{0.86f, 1, 1}}), 0.098f,
                 0.004f, 0.015f, EPaint::Dark)
        .AddPebble(At({{0, 0.008f, 0.160f}}), {{0.042f, 0.028f, 0.011f}}, 0.7f, EPaint::Shell);
    for (const float x : {-0.05f, 0.05f})
        solid.AddPebble(At({{x, -0.012f, -0.084f}}), {{0.007f, 0.007f, 0.002f}}, 1, EPaint::Accent);
    return solid;
}

CSolid MakeTracker() {
    return CSolid()
        .AddTurned(At({}),
                   {{{0, 0}},
                    {{0.030f, 0}},
                    {{0.035f, -0.006f}},
                    {{0.034f, -0.016f}},
                    {{0.026f, -0.023f}},
                    {{0, -0.025f}}},
                   EPaint::Shell)
        .AddRing(At({{0, 0, -0.024f}}), 0.016f, 0.002f, 0.002f, EPaint::Accent);
}

/// The beam and the arrow reach from the origin to z = -1, and are white, to be tinted.
CSolid MakeBeam() {
    return CSolid().AddTurned(At({}), {{{0, 0}}, {{1, 0}}, {{1, -1}}, {{0, -1}}}, EPaint::Glow);
}

CSolid MakeArrow() {
    return CSolid().AddTurned(
        At({}), {{{0, 0}}, {{0.05f, 0}}, {{0.05f, -0.7f}}, {{0.14f, -0.7f}}, {{0, -1}}},
        EPaint::Shell);
}

bool WriteModel(const std::string& sFolder, const CSolid& solid) {
    return CreateDirectoryRecursive(sFolder) && WritePalette(sFolder + "/palette.png") &&
           WriteStringToFile(sFolder + "/palette.mtl", "newmtl palette\nmap_Kd palette.png\n") &&
           WriteStringToFile(JoinPath(sFolder, GetFileName(sFolder) + ".obj"), solid.ToObj());
}

/// Each part in a file of its own, and all together for those who draw no components.
bool WriteModel(const std::string& sFolder, const Model_t& model) {
    Json::Value info;
    info["components"] = model.components;
    CSolid whole;
    bool bWritten = CreateDirectoryRecursive(sFolder);
    for (const auto& [sName, solid] : model.parts) {
        info["components"][sName]["filename"] = sName + ".obj";
        bWritten &= WriteStringToFile(JoinPath(sFolder, sName + ".obj"), solid.ToObj());
        whole.Add(solid);
    }
    return bWritten && WriteModel(sFolder, whole) &&
           Json_WriteFile(JoinPath(sFolder, GetFileName(sFolder) + ".json"), info);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string sModels = JoinPath(argv[1], "rendermodels/");
    const bool bWritten = WriteModel(sModels + "generic_hmd", MakeHeadset()) &&
                          WriteModel(sModels + "lumetra_controller_left", MakeController(-1)) &&
                          WriteModel(sModels + "lumetra_controller_right", MakeController(1)) &&
                          WriteModel(sModels + "lumetra_tracker", MakeTracker()) &&
                          WriteModel(sModels + "laser_pointer", MakeBeam()) &&
                          WriteModel(sModels + "arrow", MakeArrow());
    return bWritten ? 0 : 1;
}
