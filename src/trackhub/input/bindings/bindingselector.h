#pragma once

#include "trackhub/input/bindings/actionmanifestcache.h"
#include "trackhub/input/devices/controllertypes.h"

struct BindingChoice_t {
    std::string sUrl;           ///< Empty when nothing applies.
    const char* pchSource = ""; ///< "current setting" or "default".
    const char* pchError = "";  ///< A token for the user, when there is a manifest but no URL.
};

/// Answers which binding file serves an application on a controller type. For any thread.
class CBindingSelector {
public:
    using Urls = std::vector<std::string>;

    CBindingSelector(const InputServices_t& services, const CControllerTypes& types,
                     CActionManifestCache& manifests)
        : m_services(services), m_types(types), m_manifests(manifests) {}

    /// The user's choice, else the first default.
    BindingChoice_t SelectBindingUrl(const std::string& sAppKey,
                                     const std::string& sControllerType) const;

    /// The first of these that has any: the defaults of the action manifest and the input profile,
    /// those of the application's entry in the application list, the generic ones.
    Urls GetDefaultBindingsForApp(const std::string& sAppKey,
                                  const std::string& sControllerType) const;

    /// Whether the binding came with the application or the driver.
    bool IsDeveloperBinding(const std::string& sAppKey, const std::string& sControllerType,
                            const std::string& sUrl) const;

    // The user's choices, from the application's settings section. Empty when there is none.
    std::string GetCurrentBindingUrl(const std::string& sAppKey, const std::string& sControllerType,
                                     EActionBindingCategory eCategory) const;
    std::string GetPreviousBindingUrl(const std::string& sAppKey,
                                      const std::string& sControllerType,
                                      EActionBindingCategory eCategory) const;

private:
    using KeyBuilder = std::string (*)(std::string_view, EActionBindingCategory);

    Urls GetDefaultBindingsForControllerType(const std::string& sAppKey,
                                             const std::string& sControllerType) const;
    Urls GetRegisteredBindings(const std::string& sAppKey,
                               const std::string& sControllerType) const;
    Urls GetGenericBindingURLs(const std::string& sAppKey,
                               const std::string& sControllerType) const;
    std::string ReadChoice(KeyBuilder pfnBuildKey, const std::string& sAppKey,
                           const std::string& sControllerType,
                           EActionBindingCategory eCategory) const;

    const InputServices_t& m_services;
    const CControllerTypes& m_types;
    CActionManifestCache& m_manifests;
};
