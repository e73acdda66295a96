/*
 * Looks up a text property of an application's manifest through a table that pairs each property
 * with the manifest field's presence check and getter. A new text property needs only a line in
 * that table.
 */
#include "vrcommon/sharedstate/applicationproperties.h"

#include "generated_proto/vr_application_messages.pb.h"

namespace {

using Manifest = CVRMsg_ApplicationInfo_Manifest;

// Pointers to member functions, so that one loop can serve every field; they are called on the
// manifest at hand.
struct StringProperty_t {
    vr::EVRApplicationProperty eProperty;
    bool (Manifest::*pfnIsSet)() const;
    const std::string& (Manifest::*pfnGet)() const;
};

// clang-format off
#define PROPERTY(name, field) {vr::VRApplicationProperty_##name##_String, &Manifest::has_##field, &Manifest::field}
// clang-format on
constexpr StringProperty_t k_stringProperties[] = {
    PROPERTY(Name, name),
    PROPERTY(LaunchType, launch_type),
    PROPERTY(WorkingDirectory, working_directory),
    PROPERTY(BinaryPath, binary_path),
    PROPERTY(Arguments, arguments),
    PROPERTY(Url, url),
    PROPERTY(Description, description),
    PROPERTY(NewsUrl, news_url),
    PROPERTY(ImagePath, image_path),
    PROPERTY(Source, source),
    PROPERTY(ActionManifestPath, action_manifest_path),
    PROPERTY(ImagePathCapsule, image_path_capsule),
};
#undef PROPERTY

} // namespace

vr::EVRApplicationError GetApplicationPropertyString(vr::EVRApplicationProperty eProperty,
                                                     const Manifest& manifest,
                                                     std::string& sValue) {
    for (const StringProperty_t& property : k_stringProperties) {
        if (property.eProperty != eProperty)
            continue;
        // Presence is checked, not emptiness: a field that was set to "" succeeds with an empty
        // text, while one that was never set gives PropertyNotSet.
        if (!(manifest.*property.pfnIsSet)())
            return vr::VRApplicationError_PropertyNotSet;
        sValue = (manifest.*property.pfnGet)();
        return vr::VRApplicationError_None;
    }
    // Reached for any property without a row in the table, whatever the manifest holds.
    return vr::VRApplicationError_UnknownProperty;
}
