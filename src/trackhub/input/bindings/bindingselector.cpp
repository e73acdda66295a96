/*
 * Picks the binding URL for an application and controller type by asking one source after another
 * until one answers. SelectBindingUrl tries the user's setting first, then the front of the
 * default list, which comes from the action manifest and input profile, the application list or
 * the generic types. The object keeps no state of its own between calls: it holds references to
 * the services, controller types and manifest cache, and these must outlive it.
 */
#include "trackhub/input/bindings/bindingselector.h"

#include "trackhub/core/clients/clientlist.h"
#include "vrcommon/input/bindingurls.h"
#include "vrcommon/settings/settingsmanager.h"
#include "vrcore/strings.h"

using Urls = CBindingSelector::Urls;

BindingChoice_t CBindingSelector::SelectBindingUrl(const std::string& sAppKey,
                                                   const std::string& sControllerType) const {
    const ManifestPtr pManifest = m_manifests.GetManifest(sAppKey).pManifest;
    // Without a manifest the answer is wholly empty, with no error token; the token at the end is
    // for an application that has a manifest but no URL.
    if (!pManifest)
        return {};
    // The manifest's category takes part in the settings key, so the manifest has to be at hand
    // before the user's choice can be looked up.
    if (std::string sUrl = GetCurrentBindingUrl(sAppKey, sControllerType, pManifest->GetCategory());
        !sUrl.empty())
        return {std::move(sUrl), "current setting"};
    if (const Urls urls = GetDefaultBindingsForApp(sAppKey, sControllerType); !urls.empty())
        return {urls.front(), "default"};
    return {.pchError = "#input_binding_load_failed_no_url"};
}

Urls CBindingSelector::GetDefaultBindingsForApp(const std::string& sAppKey,
                                                const std::string& sControllerType) const {
    Urls urls = GetDefaultBindingsForControllerType(sAppKey, sControllerType);
    if (urls.empty())
        urls = GetRegisteredBindings(sAppKey, sControllerType);
    return urls.empty() ? GetGenericBindingURLs(sAppKey, sControllerType) : urls;
}

Urls CBindingSelector::GetDefaultBindingsForControllerType(
    const std::string& sAppKey, const std::string& sControllerType) const {
    const ManifestPtr pManifest = m_manifests.GetManifest(sAppKey).pManifest;
    if (!pManifest)
        return {};
    Urls urls;
    // Appends to the shared list and passes on the manifest's answer, which matters just for the
    // last fallback below. An empty type name is skipped.
    const auto AddDefaultsOf = [&](const std::string& sType) {
        return !sType.empty() && pManifest->GetDefaultBindingsForControllerType(sType, urls);
    };
    AddDefaultsOf(sControllerType);

    // An unknown controller type still gets what the manifest lists under its name, but no input
    // profile and no fallback.
    const ControllerTypePtr pType = m_types.Find(sControllerType);
    if (!pType)
        return urls;
    std::ranges::copy(pType->GetDefaultBindingUrls(sAppKey), std::back_inserter(urls));
    if (!urls.empty())
        return urls;

    // Reached when neither the manifest nor the profile has a default of its own. Every remapping
    // layout adds its bindings, in order, so those of the first layout that has some end up in
    // front, where SelectBindingUrl takes its pick.
    for (const RemappingLayout_t& layout : pType->remappingLayouts)
        AddDefaultsOf(layout.sFromControllerType);
    // A type without layouts tries its compatibility type, and the fallback type when that gives
    // nothing.
    if (pType->remappingLayouts.empty() && !AddDefaultsOf(pType->sCompatibilityModeControllerType))
        AddDefaultsOf(pType->sFallbackControllerType);
    return urls;
}

Urls CBindingSelector::GetRegisteredBindings(const std::string& sAppKey,
                                             const std::string& sControllerType) const {
    const ClientPtr pClient = m_services.clients.FindClientByAppKey(sAppKey);
    // An application that isn't connected has no client to ask for its type, so it counts as not
    // OpenXR and bindings of every category pass.
    const bool bOpenXr = pClient && IsOpenXrApplicationType(pClient->GetApplicationType());
    Urls urls;
    for (const auto& binding : m_services.host.GetRegisteredInput(sAppKey).defaultBindings) {
        if (StringEqualsIgnoreCase(binding.sControllerType, sControllerType) &&
            (!bOpenXr || binding.eCategory == ActionBindingCategory_OpenXR)) {
            urls.push_back(binding.sUrl);
        }
    }
    return urls;
}

Urls CBindingSelector::GetGenericBindingURLs(const std::string& sAppKey,
                                             const std::string& sControllerType) const {
    const ControllerTypePtr pType = m_types.Find(sControllerType);
    if (!pType)
        return {};
    // A legacy application prefers the legacy binding of the input profile. If the profile has
    // none, it goes on to the generic types like the others.
    if (m_manifests.GetManifest(sAppKey).IsLegacy()) {
        if (!pType->sLegacyBindingUri.empty())
            return {pType->sLegacyBindingUri};
        LogInfo(
            "[Input] No legacy bindings found for app %s, controller type %s. Trying generic.\n",
            sAppKey.c_str(), sControllerType.c_str());
    }
    // The generic names are looked up as if they were controller types, so the manifest can list
    // bindings under "generic" or "generic_hmd".
    return GetDefaultBindingsForControllerType(
        sAppKey, pType->eClass == vr::TrackedDeviceClass_HMD ? "generic_hmd" : "generic");
}

bool CBindingSelector::IsDeveloperBinding(const std::string& sAppKey,
                                          const std::string& sControllerType,
                                          const std::string& sUrl) const {
    const LoadedManifest_t manifest = m_manifests.GetManifest(sAppKey);
    if (manifest.pManifest && manifest.pManifest->IsDefaultBindingUrl(sUrl))
        return true;
    const ControllerTypePtr pType = m_types.Find(sControllerType);
    // These checks work without a manifest too: IsLegacy is then false, and the profile's own
    // defaults still count.
    return pType && ((manifest.IsLegacy() && sUrl == pType->sLegacyBindingUri) ||
                     std::ranges::count(pType->GetDefaultBindingUrls(sAppKey), sUrl) > 0);
}

std::string CBindingSelector::GetCurrentBindingUrl(const std::string& sAppKey,
                                                   const std::string& sControllerType,
                                                   EActionBindingCategory eCategory) const {
    return ReadChoice(BuildCurrentBindingUrl, sAppKey, sControllerType, eCategory);
}

std::string CBindingSelector::GetPreviousBindingUrl(const std::string& sAppKey,
                                                    const std::string& sControllerType,
                                                    EActionBindingCategory eCategory) const {
    return ReadChoice(BuildPreviousBindingUrl, sAppKey, sControllerType, eCategory);
}

// Looks under the key for the category first, then under the one for the unknown category. A
// choice stored without a category thus serves all categories until a more exact one is stored.
// The key builder decides whether the current or the previous choice is read.
std::string CBindingSelector::ReadChoice(KeyBuilder pfnBuildKey, const std::string& sAppKey,
                                         const std::string& sControllerType,
                                         EActionBindingCategory eCategory) const {
    const CSettingsManager& settings = m_services.settings;
    const std::string sUrl =
        settings.GetStringValue(sAppKey, pfnBuildKey(sControllerType, eCategory));
    if (!sUrl.empty())
        return sUrl;
    return settings.GetStringValue(sAppKey,
                                   pfnBuildKey(sControllerType, ActionBindingCategory_Unknown));
}
