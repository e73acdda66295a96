#pragma once

#include "inputfixture.h"
#include "vrcommon/input/actionbindingconfig.h"
#include "vrcommon/input/inputactionmanifest.h"
#include "vrcommon/sharedstate/inputvalue.h"

/// Two wands. In the tests' JSON, "R/" and "L/" stand for the hands and "@" for "/actions/m/in/".
class WandFixture : public InputFixture {
protected:
    static constexpr char k_pchProfile[] =
        R"({'mirror_mappings': [['/user/hand/left/input/b', '/user/hand/right/input/a']],
  'input_source': {
    '/input/stick': {'type': 'joystick'}, '/input/pad': {'type': 'trackpad'},
    '/input/grip': {'type': 'trigger'}, '/input/finger': {}, '/input/trigger': {},
    '/input/pinch': {'type': 'pinch', 'capsense_source': '/input/finger',
                     'value_source': '/input/trigger', 'force_source': '/input/pad'},
    '/output/haptic': {'type': 'vibration'}}})";

    explicit WandFixture(const char* pchManifest) {
        AddWand(1, "/user/hand/left");
        AddWand(2, "/user/hand/right");
        EXPECT_TRUE(m_manifest.LoadFromJson(ParseTestJson(pchManifest), "/", "", nullptr));
    }

    bool Parse(const std::string& sMembers,
               vr::ETrackedControllerRole eHand = vr::TrackedControllerRole_RightHand) {
        std::string sText = "{'controller_type': 'wand', " + sMembers + "}";
        sText = StringReplaceAll(sText, "R/", "/user/hand/right/");
        sText = StringReplaceAll(sText, "L/", "/user/hand/left/");
        sText = StringReplaceAll(sText, "@", "/actions/m/in/");
        return m_config.ParseJson(ParseTestJson(sText), ParseTestJson(k_pchProfile), m_manifest,
                                  eHand, &m_sError);
    }

    static std::string InSet(const std::string& sSections) {
        return "'bindings': {'/actions/m': {" + sSections + "}}";
    }

    /// The inputs are given as "click=@b touch=@v1".
    static std::string Source(const std::string& sPath, const std::string& sMode,
                              const std::string& sInputs, const std::string& sParameters = "") {
        std::vector<std::string> inputs;
        for (const std::string& sInput : SplitString(sInputs, ' '))
            inputs.push_back("'" + StringReplaceAll(sInput, "=", "': {'output': '") + "'}");
        return "{'path': '" + sPath + "', 'mode': '" + sMode + "', 'parameters': {" + sParameters +
               "}, 'inputs': {" + JoinStrings(inputs, ",") + "}}";
    }

    CInputActionManifest m_manifest;
    CActionBindingConfig m_config;
    std::string m_sError;

private:
    void AddWand(vr::TrackedDeviceIndex_t unDevice, const std::string& sHand) {
        const auto ulDevice = CreateDevice(unDevice);
        m_properties.SetString(ulDevice, vr::Prop_ControllerType_String, "wand");
        m_pathManager.SetAliasPath(m_paths.ToHandle(sHand), vr::k_ulRootPathContainer, ulDevice);

        const auto add = [&](const std::string& sPath, vr::EInputValueType eType,
                             vr::PropertyTypeTag unTag = vr::k_unInputValuePropertyTag) {
            m_paths.Set(ulDevice, sPath, InputValue_t{.ulFullPath = 3, .eType = eType}, unTag);
        };
        for (const std::string& sName :
             SplitString("a/click a/touch b/click trigger/click stick/click pad/touch", ' '))
            add("/input/" + sName, vr::InputValueType_Boolean);
        for (const std::string& sName :
             SplitString("trigger/value grip/value grip/force stick/x stick/y "
                         "pad/x pad/y pad/force ball/x ball/y finger",
                         ' '))
            add("/input/" + sName, vr::InputValueType_Scalar);
        add("/pose/raw", vr::InputValueType_Pose);
        add("/eyetracking", vr::InputValueType_EyeTracking);
        add("/output/haptic", vr::InputValueType_Unknown, vr::k_unHapticVibrationPropertyTag);
        add("/input/skeleton/right", vr::InputValueType_Unknown, vr::k_unSkeletonPropertyTag);
    }
};
