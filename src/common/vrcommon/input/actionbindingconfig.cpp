#include "vrcommon/input/actionbindingconfig.h"

#include "vrcommon/input/loader/actionbindingconfigloader.h"
#include "vrcommon/input/loader/strictjson.h"

bool CActionBindingConfig::ParseJson(const Json::Value& root, const Json::Value& inputProfile,
                                     const CInputActionManifest& manifest,
                                     vr::ETrackedControllerRole eDominantHand,
                                     std::string* psError) {
    *this = {};
    m_sName = JsonGetString(root, "name");
    m_sDescription = JsonGetString(root, "description");
    m_sControllerType = JsonGetString(root, "controller_type");
    return CatchLoadFailure(psError, [&] {
        if (m_sControllerType.empty())
            FailLoad("Binding config missing required 'controller_type' member");
        if (!JsonHasMember(root, "bindings"))
            FailLoad("Binding config missing required 'bindings' member");
        CActionBindingConfigLoader(root, inputProfile, manifest, eDominantHand, *this).Load();
    });
}
