// Writes render models.
//
//     make_models RESOURCES_FOLDER         the runtime's own, into RESOURCES_FOLDER/rendermodels
//     make_models --set NAME MODELS_FOLDER  a set of device models, one folder each

#include "devicemodels.h"
#include "model.h"

#include "vrcore/paths.h"

#include <cstdio>
#include <cstring>

using vr::HmdVector3_t;

namespace {

/// flOutward is 1 for the right hand and -1 for the left.
Model_t MakeController(float flOutward) {
    // The handle, the grip pad and the grip places share this angle so that they lean together. A
    // positive pitch turns +z downwards, so the handle drops as it runs back.
    constexpr float k_flHandlePitch = 40;
    // Mirrors a position for the left hand: x = 0.009 becomes -0.009. Mirroring a shape through
    // its matrix instead would turn its faces inside out.
    const auto sided = [&](float x, float y, float z) {
        return HmdVector3_t{{x * flOutward, y, z}};
    };

    Model_t model;
    // Goes straight into parts, without a place or motion, so its entry in the information file
    // holds just a filename. The glass tops out at y = 0.0065, above the shell's 0.006, and so
    // shows as the face.
    model.parts["body"]
        .AddPebble(At({{0, -0.006f, 0.025f}}), {{0.029f, 0.012f, 0.033f}}, 0.8f, EPaint::Shell)
        .AddPebble(At({{0, 0.002f, 0.025f}}), {{0.025f, 0.0045f, 0.029f}}, 0.8f, EPaint::Glass)
        .AddPebble(At({{0, -0.039f, 0.073f}}, k_flHandlePitch), {{0.017f, 0.018f, 0.058f}}, 0.75f,
                   EPaint::Shell)
        .AddPebble(At({{0, -0.006f, -0.006f}}), {{0.010f, 0.003f, 0.003f}}, 0.8f, EPaint::Accent);
    AddTrigger(model, "trigger", "/input/trigger", 1, {{0, -0.026f, 0.012f}},
               {{0.009f, 0.016f, 0.006f}}, 20, {{0, -0.011f, 0.016f}});
    // The pad lies on the side opposite to flOutward, x = -0.0155 for the right hand, so that its
    // travel along flOutward pushes it into the handle.
    AddSidePad(model, "grip_button", "/input/grip", 2, {{-0.0155f * flOutward, -0.030f, 0.062f}},
               {{0.005f, 0.008f, 0.014f}}, k_flHandlePitch, flOutward);
    AddThumbstick(model, "thumbstick", "/input/thumbstick", sided(0.009f, 0.001f, 0.016f));
    AddButton(model, "button_a", "/input/a", vr::k_EButton_A, sided(-0.007f, 0.0065f, 0.034f),
              0.005f, EPaint::Shell);
    AddButton(model, "button_b", "/input/b", vr::k_EButton_ApplicationMenu,
              sided(-0.012f, 0.0065f, 0.020f), 0.005f, EPaint::Shell);
    AddButton(model, "button_system", "/input/system", vr::k_EButton_System,
              sided(0.009f, 0.005f, 0.040f), 0.0035f, EPaint::Accent);

    // The grip's -z runs up the handle, through the closed hand. It lies a little toward the
    // fingertips, which also tells the hands apart.
    AddControllerPlaces(model, sided(-0.001f, -0.039f, 0.073f), k_flHandlePitch, {{0, 0, -0.010f}},
                        {{0, -0.076f, 0.117f}});
    return model;
}

CSolid MakeHeadset() {
    CSolid solid;
    // The glass ends at z = -0.085, 4 mm ahead of the shell, and so shows. The ring is narrowed
    // first, then pitched by 90 to stand its axis upright; it reaches back to z = 0.160, where the
    // last pebble sits.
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
    // The profile starts and ends at radius 0, which closes the shape. Its flat face passes
    // through the origin.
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
    // A closed cylinder of radius 1 and length 1, so scaling x and y sets the thickness and
    // scaling z the length.
    return CSolid().AddTurned(At({}), {{{0, 0}}, {{1, 0}}, {{1, -1}}, {{0, -1}}}, EPaint::Glow);
}

CSolid MakeArrow() {
    // The two points at z = -0.7 make the flat back of the arrow's head.
    return CSolid().AddTurned(
        At({}), {{{0, 0}}, {{0.05f, 0}}, {{0.05f, -0.7f}}, {{0.14f, -0.7f}}, {{0, -1}}},
        EPaint::Shell);
}

bool WriteOwnModels(const std::string& sResources) {
    const std::string sModels = JoinPath(sResources, "rendermodels/");
    // The chain stops at the first failure and leaves the later models unwritten.
    return WriteModel(sModels + "generic_hmd", MakeHeadset()) &&
           WriteModel(sModels + "lumetra_controller_left", MakeController(-1)) &&
           WriteModel(sModels + "lumetra_controller_right", MakeController(1)) &&
           WriteModel(sModels + "lumetra_tracker", MakeTracker()) &&
           WriteModel(sModels + "laser_pointer", MakeBeam()) &&
           WriteModel(sModels + "arrow", MakeArrow());
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2)
        return WriteOwnModels(argv[1]) ? 0 : 1;
    if (argc == 4 && std::strcmp(argv[1], "--set") == 0) {
        const std::optional<bool> bWritten = WriteDeviceModelSet(argv[2], argv[3]);
        // An empty result means an unknown name, and false a failed write. Both exit with 1, but
        // just the unknown name is reported here.
        if (!bWritten)
            std::fprintf(stderr, "No model set named %s\n", argv[2]);
        return bWritten.value_or(false) ? 0 : 1;
    }
    std::fprintf(stderr, "Usage: %s RESOURCES_FOLDER | --set NAME MODELS_FOLDER\n", argv[0]);
    return 2;
}
