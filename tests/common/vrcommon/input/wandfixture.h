/*
 * Lets tests of action bindings state just the part of a configuration they care about. The
 * constructor adds a wand for each hand and loads the action manifest, which must happen before
 * Parse, as bindings are parsed against it. Source and InSet build pieces of JSON text that Parse
 * completes, expands and hands to m_config.
 */
#pragma once

#include "inputfixture.h"
#include "support/wand/wand.h"
#include "vrcommon/input/actionbindingconfig.h"
#include "vrcommon/input/inputactionmanifest.h"

/// Two wands. In the tests' JSON, "R/" and "L/" stand for the hands and "@" for "/actions/m/in/".
class WandFixture : public InputFixture {
protected:
    explicit WandFixture(const char* pchManifest) {
        for (const auto& [unDevice, pchHand] :
             {std::pair{1u, "/user/hand/left"}, {2u, "/user/hand/right"}})
            support::AddWand(m_properties, m_pathManager, m_paths, CreateDevice(unDevice), pchHand);
        EXPECT_TRUE(m_manifest.LoadFromJson(ParseTestJson(pchManifest), "/", "", nullptr));
    }

    bool Parse(const std::string& sMembers,
               vr::ETrackedControllerRole eHand = vr::TrackedControllerRole_RightHand) {
        // The shorthands are replaced everywhere in the text, so "@b" becomes "/actions/m/in/b".
        // No replacement contains another shorthand, so their order doesn't matter.
        std::string sText = "{'controller_type': 'wand', " + sMembers + "}";
        sText = StringReplaceAll(sText, "R/", "/user/hand/right/");
        sText = StringReplaceAll(sText, "L/", "/user/hand/left/");
        sText = StringReplaceAll(sText, "@", "/actions/m/in/");
        return m_config.ParseJson(ParseTestJson(sText), ParseTestJson(support::k_pchWandProfile),
                                  m_manifest, eHand, &m_sError);
    }

    static std::string InSet(const std::string& sSections) {
        return "'bindings': {'/actions/m': {" + sSections + "}}";
    }

    /// The inputs are given as "click=@b touch=@v1".
    static std::string Source(const std::string& sPath, const std::string& sMode,
                              const std::string& sInputs, const std::string& sParameters = "") {
        std::vector<std::string> inputs;
        // "click=@b" turns into 'click': {'output': '@b'}: the "=" is replaced by the text between
        // name and output, and the ends are added around it.
        for (const std::string& sInput : SplitString(sInputs, ' '))
            inputs.push_back("'" + StringReplaceAll(sInput, "=", "': {'output': '") + "'}");
        return "{'path': '" + sPath + "', 'mode': '" + sMode + "', 'parameters': {" + sParameters +
               "}, 'inputs': {" + JoinStrings(inputs, ",") + "}}";
    }

    CInputActionManifest m_manifest;
    CActionBindingConfig m_config;
    std::string m_sError;
};
