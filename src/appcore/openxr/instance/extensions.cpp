#include "appcore/openxr/instance/extensions.h"

#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/core/entrypoints.h"
#include "appcore/openxr/instance/anysettings.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <vector>

using enum EExtension;

namespace {

enum class EListed { Always, Never, WithConformanceDriver, WithExt2 };

struct Extension_t {
    EExtension eExtension;
    std::string_view svName;
    uint32_t unVersion;
    EListed eListed;
};

#define QXR_ROW(name, version, listed) {name, "XR_" #name, version, EListed::listed},
constexpr Extension_t k_extensions[] = {QXR_EXTENSIONS(QXR_ROW)};

struct Dependency_t {
    EExtension eExtension, eNeeded;
    const char* pchMessage;
};

constexpr Dependency_t k_dependencies[] = {
    {EXT_render_model, EXT_uuid,
     "xrCreateInstance error: attempted to enable XR_EXT_RENDER_MODEL without enabling required "
     "XR_EXT_UUID \n"},
    {EXT_interaction_render_model, EXT_render_model,
     "xrCreateInstance error: attempted to enable XR_EXT_INTERACTION_RENDER_MODEL without enabling "
     "required XR_EXT_RENDER_MODEL \n"},
    {FB_foveation, FB_swapchain_update_state,
     "xrCreateInstance error: attempted to enable XR_FB_foveation without enabling required "
     "XR_FB_swapchain_update_state"},
    {FB_foveation_vulkan, FB_foveation,
     "xrCreateInstance error: attempted to enable XR_FB_foveation_vulkan without enabling required "
     "XR_FB_foveation"},
    {FB_foveation_configuration, FB_foveation,
     "xrCreateInstance error: attempted to enable XR_FB_foveation_configuration without enabling "
     "required XR_FB_foveation"},
};

/// None for an unknown name.
EExtension GetExtensionIndex(const char* pchName) {
    const auto iExtension = std::ranges::find(k_extensions, pchName, &Extension_t::svName);
    if (iExtension != std::end(k_extensions))
        return iExtension->eExtension;
    LogWithLevel(LogLevel_Warning, "Uanble to find enablement index for extension %s", pchName);
    return None;
}

std::vector<Extension_t> ListOfferedExtensions() {
    const CAnySettings settings;
    std::vector<Extension_t> offered;
    std::ranges::copy_if(k_extensions, std::back_inserter(offered),
                         [&](const Extension_t& extension) {
                             if (extension.eListed == EListed::WithConformanceDriver)
                                 return settings.GetBool("driver_xrconformance", "enable");
                             if (extension.eListed == EListed::WithExt2)
                                 return settings.GetBool("openxr", "ext2");
                             return extension.eListed == EListed::Always;
                         });
    return offered;
}

} // namespace

XrResult CQxrExtensionSet::EnableAll(std::span<const char* const> names) {
    for (const char* pchName : names) {
        QXR_VALIDATE(pchName);
        const EExtension eExtension = GetExtensionIndex(pchName);
        if (eExtension == None)
            return QXR_ERROR(XR_ERROR_EXTENSION_NOT_PRESENT,
                             "xrCreateInstance error: extension unsupported %s\n", pchName);
        EnableExtension(eExtension);
    }

    if (IsEnabled(EXT_dpad_binding) && !IsEnabled(KHR_binding_modification)) {
        LogWithLevel(LogLevel_Error,
                     "xrCreateInstance error: attempted to enable EXT_DPAD_BINDING_EXTENSION "
                     "without enabling required KHR_BINDING_MODIFICATION_EXTENSION.");
        LogWithLevel(LogLevel_Error,
                     "For historical compatibility, KHR_binding_modification has been enabled.");
        EnableExtension(KHR_binding_modification);
    }
    for (const Dependency_t& dependency : k_dependencies) {
        if (IsEnabled(dependency.eExtension) && !IsEnabled(dependency.eNeeded))
            return QXR_ERROR(XR_ERROR_VALIDATION_FAILURE, "%s", dependency.pchMessage);
    }
    return XR_SUCCESS;
}

XrResult qxr_xrEnumerateInstanceExtensionProperties(const char* /*pchLayer*/, uint32_t unCapacity,
                                                    uint32_t* punCount,
                                                    XrExtensionProperties* pProperties) {
    static const std::vector<Extension_t> s_offered = ListOfferedExtensions();
    return Enumerate(s_offered, unCapacity, punCount, pProperties,
                     [](XrExtensionProperties& properties, const Extension_t& extension) {
                         SafeStrCopy(properties.extensionName, extension.svName);
                         properties.extensionVersion = extension.unVersion;
                     });
}
