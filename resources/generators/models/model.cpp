/*
 * Builds a model in two halves that are joined by name: shapes in parts, and JSON that places and
 * moves them in components. The functions for buttons, sticks, triggers and pads make a solid in
 * device coordinates, register it through AddMovingPart and then fill in the motion they get back.
 * Writing comes last: it adds the filenames to the JSON, saves the parts one by one and merges
 * them into a single mesh named after the folder.
 */
#include "model.h"

#include "vrcommon/math/scalar.h"
#include "vrcore/files.h"
#include "vrcore/paths.h"

#include <cmath>

using vr::HmdVector3_t;

namespace {

// Fixes the element type as float, so callers can pass a plain braced list of constants such as
// {0, -22}.
Json::Value Numbers(std::initializer_list<float> values) {
    return FloatsToJson(values);
}

} // namespace

vr::HmdMatrix34_t At(const HmdVector3_t& position, float flPitch, float flYaw, float flRoll) {
    return EulerToMatrix34(
        {{DegreesToRadians(flPitch), DegreesToRadians(flYaw), DegreesToRadians(flRoll)}}, position);
}

Json::Value& AddPlace(Model_t& model, const char* pchName, const HmdVector3_t& origin,
                      float flPitch) {
    // Creates the entry on first use. A second call with the same name replaces the place but
    // keeps other members, such as a motion. The returned reference points into model, so it must
    // not outlive it.
    Json::Value& component = model.components[pchName];
    component["component_local"]["origin"] = FloatsToJson(origin.v);
    component["component_local"]["rotate_xyz"] = Numbers({flPitch, 0, 0});
    return component;
}

Json::Value& AddMovingPart(Model_t& model, const char* pchName, const HmdVector3_t& origin,
                           const char* pchMotion, const CSolid& solid) {
    // The name has to be the same in parts and components, because WriteModel uses it to attach
    // the filename. The origin is stored without a pitch even where the solid itself is tilted.
    model.parts[pchName] = solid;
    Json::Value& motion = AddPlace(model, pchName, origin)["motion"];
    motion["type"] = pchMotion;
    return motion;
}

void AddButton(Model_t& model, const char* pchName, const char* pchPath,
               std::optional<vr::EVRButtonId> eButton, const HmdVector3_t& center, float flRadius,
               EPaint ePaint, float flTilt) {
    const CSolid cap =
        CSolid().AddPebble(At(center, flTilt), {{flRadius, 0.003f, flRadius}}, 0.9f, ePaint);
    Json::Value& motion = AddMovingPart(model, pchName, center, "translate", cap);
    motion["component_path"] = pchPath;
    // Without a button the key is left out, and the input path alone ties the part to its input.
    if (eButton)
        motion["controller_button"] = static_cast<int>(*eButton);
    // Into the face that the cap lies on.
    const float flRadians = DegreesToRadians(flTilt);
    // This is -y turned by the tilt: at 90 degrees the cap faces +z and sinks along -z. Spelling
    // out the untilted case avoids a negative zero from -sin(0).
    motion["axis"] = flTilt == 0 ? Numbers({0, -1, 0})
                                 : Numbers({0, -std::cos(flRadians), -std::sin(flRadians)});
    // A full press moves the cap 1.5 mm, half of its 3 mm half height, so it does not vanish into
    // the face.
    motion["value_mapping"] = Numbers({0, 0.0015f});
}

void AddThumbstick(Model_t& model, const char* pchName, const char* pchPath,
                   const HmdVector3_t& center, float flTilt) {
    // The extra -90 turns the profile's z axis up to +y, so its z values are heights above center.
    // The last point has a radius of 9 mm, which leaves the underside open, to be hidden by the
    // body.
    const CSolid stick = CSolid().AddTurned(At(center, flTilt - 90),
                                            {{{0, 0.0155f}},
                                             {{0.007f, 0.0165f}},
                                             {{0.0085f, 0.015f}},
                                             {{0.007f, 0.013f}},
                                             {{0.003f, 0.012f}},
                                             {{0.003f, 0.008f}},
                                             {{0.009f, 0.004f}}},
                                            EPaint::Dark);
    Json::Value& motion = AddMovingPart(model, pchName, center, "joystick", stick);
    motion["component_path"] = pchPath;
    motion["controller_axis"] = 0;
    motion["center"] = FloatsToJson(center.v);
    if (flTilt != 0)
        motion["rotate_xyz"] = Numbers({flTilt, 0, 0});
    motion["joystick_rotation_x"] = Numbers({20, -20});
    motion["joystick_rotation_y"] = Numbers({20, -20});
    motion["press_translate"] = Numbers({0, -0.001f, 0});
}

void AddTrigger(Model_t& model, const char* pchName, const char* pchPath, int nLegacyAxis,
                const HmdVector3_t& center, const HmdVector3_t& halfSize, float flPitch,
                const HmdVector3_t& pivot) {
    const CSolid blade = CSolid().AddPebble(At(center, flPitch), halfSize, 0.7f, EPaint::Accent);
    Json::Value& motion = AddMovingPart(model, pchName, center, "rotate", blade);
    motion["trigger_path"] = pchPath;
    motion["controller_axis"] = nLegacyAxis;
    motion["pivot"] = FloatsToJson(pivot.v);
    motion["axis"] = Numbers({1, 0, 0});
    // Negative degrees swing a blade below the pivot towards +z. In MakeController its center
    // starts 15 mm below and 4 mm ahead of the pivot, and ends about 2 mm behind it at -22.
    motion["value_mapping"] = Numbers({0, -22});
}

void AddSidePad(Model_t& model, const char* pchName, const char* pchPath, int nLegacyAxis,
                const HmdVector3_t& center, const HmdVector3_t& halfSize, float flPitch,
                float flOutward) {
    const CSolid pad = CSolid().AddPebble(At(center, flPitch), halfSize, 0.7f, EPaint::Accent);
    Json::Value& motion = AddMovingPart(model, pchName, center, "translate", pad);
    motion["trigger_path"] = pchPath;
    motion["controller_axis"] = nLegacyAxis;
    motion["axis"] = Numbers({flOutward, 0, 0});
    motion["value_mapping"] = Numbers({0, 0.003f});
}

void AddControllerPlaces(Model_t& model, const HmdVector3_t& grip, float flHandlePitch,
                         const HmdVector3_t& tip, const HmdVector3_t& base) {
    // Three names for one pose, so that they agree whichever one is asked for.
    for (const char* pchName : {"grip", "handgrip", "openxr_grip"})
        AddPlace(model, pchName, grip, flHandlePitch);
    for (const char* pchName : {"tip", "openxr_aim"})
        AddPlace(model, pchName, tip);
    // The half turn makes the base's -z point down out of the handle, opposite to the grip's.
    AddPlace(model, "base", base, flHandlePitch + 180);
}

bool WriteModel(const std::string& sFolder, const CSolid& solid) {
    // The folder has to exist before the files. The material name must match the one that ToObj
    // selects.
    return CreateDirectoryRecursive(sFolder) && WritePalette(sFolder + "/palette.png") &&
           WriteStringToFile(sFolder + "/palette.mtl", "newmtl palette\nmap_Kd palette.png\n") &&
           WriteStringToFile(JoinPath(sFolder, GetFileName(sFolder) + ".obj"), solid.ToObj());
}

bool WriteModel(const std::string& sFolder, const Model_t& model) {
    Json::Value info;
    info["components"] = model.components;
    CSolid whole;
    bool bWritten = CreateDirectoryRecursive(sFolder);
    for (const auto& [sName, solid] : model.parts) {
        // Also creates the entry for a part that has no place, such as "body". Places without a
        // shape get no filename.
        info["components"][sName]["filename"] = sName + ".obj";
        // A failed part does not stop the others, but the merged mesh and the JSON are then not
        // written. A part must not bear the folder's name, or the merged mesh would overwrite its
        // file.
        bWritten &= WriteStringToFile(JoinPath(sFolder, sName + ".obj"), solid.ToObj());
        whole.Add(solid);
    }
    return bWritten && WriteModel(sFolder, whole) &&
           Json_WriteFile(JoinPath(sFolder, GetFileName(sFolder) + ".json"), info);
}
