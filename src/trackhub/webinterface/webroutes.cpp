/*
 * Answers the JSON routes: Answer checks the query, picks a handler by path and method, and the
 * handler reads the server's managers through m_services and builds a JSON value that the helpers
 * turn into a response. Failures are responses too, with a status and an "error" text, while a
 * path that matches no route yields nothing. The class holds two references and no state of its
 * own, so an answer shows what the managers say at that moment. A POST to "settings" is the one
 * request that writes.
 */
#include "trackhub/webinterface/webroutes.h"

#include "trackhub/webinterface/webcommon.h"

#include "tandril/propertyaccessor.h"
#include "vrcommon/applications/applicationserver.h"
#include "vrcommon/drivers/drivermanager.h"
#include "vrcommon/input/inputactionmanifest.h"
#include "vrcommon/names/enumnames.h"
#include "vrcommon/names/reportedproperties.h"
#include "vrcommon/properties/propertymanager.h"
#include "vrcommon/resources/localizationmanager.h"
#include "vrcommon/settings/settingsmanager.h"
#include "vrcommon/sharedstate/applicationsstate.h"
#include "vrcore/encoding.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <filesystem>

using namespace vr;

namespace {

WebResponse_t JsonResponse(const Json::Value& value, int nStatus = 200) {
    return {.nStatus = nStatus, .sBody = Json_ToStyledString(value)};
}

WebResponse_t ErrorResponse(int nStatus, const std::string& sError) {
    Json::Value error;
    error["error"] = sError;
    return JsonResponse(error, nStatus);
}

/// A 400 for a name that holds a control character, with its line.
WebResponse_t ControlCharacterResponse(std::string_view svWhat) {
    WebResponse_t response = ErrorResponse(400, std::string(svWhat) + " holds a control character");
    response.sRefusal = "the " + std::string(svWhat) + " holds a control character";
    return response;
}

// An absent parameter and an empty one both give an empty string, so callers cannot tell them
// apart.
std::string GetQuery(const WebRequest_t& request, const char* pchName) {
    const auto found = request.query.find(pchName);
    return found != request.query.end() ? found->second : std::string();
}

/// A property as JSON by the type that its name ends in; nothing when the device lacks it.
std::optional<Json::Value> ReadProperty(const CPropertyAccessor& accessor,
                                        PropertyContainerHandle_t ulContainer,
                                        ETrackedDeviceProperty eProperty, std::string_view svName) {
    ETrackedPropertyError eError = TrackedProp_Success;
    Json::Value value;
    // The suffix decides which typed read is made: "_Float" reads a float, "_Bool" a bool. A name
    // with none of these endings, such as one in "_Matrix34", gives nothing.
    if (svName.ends_with("_String")) {
        value = accessor.GetString(ulContainer, eProperty, &eError);
    } else if (svName.ends_with("_Bool")) {
        value = accessor.Get<bool>(ulContainer, eProperty, &eError);
    } else if (svName.ends_with("_Float")) {
        value = accessor.Get<float>(ulContainer, eProperty, &eError);
    } else if (svName.ends_with("_Int32")) {
        value = accessor.Get<int32_t>(ulContainer, eProperty, &eError);
    } else if (svName.ends_with("_Uint64")) {
        // As text, since a page's numbers hold 53 bits.
        value = Uint64ToString(accessor.Get<uint64_t>(ulContainer, eProperty, &eError));
    } else {
        return std::nullopt;
    }
    // What the accessor returned with an error is dropped, so a property that the device lacks is
    // left out of the report and does not show up as 0 or an empty text.
    if (eError != TrackedProp_Success)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<WebResponse_t> CWebRoutes::Answer(const WebRequest_t& request) const {
    // HEAD is answered like GET, with the body filled in as well.
    const bool bGet = request.sMethod == "GET" || request.sMethod == "HEAD";
    const std::string& sPath = request.sPath;
    // Checked once here for all routes, since handlers put query values into error texts and into
    // sRefusal, which goes to the log: app_key, for example, ends up in both. As this comes before
    // the paths are compared, a bad query gets a 400 even on a path that is no route.
    for (const auto& [sName, sValue] : request.query) {
        if (HoldsControlCharacter(sName) || HoldsControlCharacter(sValue))
            return ControlCharacterResponse("query");
    }
    // Handled ahead of the method check below, as this is the one path that also takes a POST.
    if (sPath == "settings")
        return bGet                        ? GetSettings(request)
               : request.sMethod == "POST" ? SetSetting(request)
                                           : ErrorResponse(405, "GET or POST");
    // Everything below is read-only. A POST to an unknown path also ends here with a 405, so the
    // empty result at the end is for GET and HEAD.
    if (!bGet)
        return ErrorResponse(405, "GET only");
    if (sPath == "localization/flat")
        return JsonResponse(m_localization.ExportFlat());
    if (sPath == "localization/byroot")
        return JsonResponse(m_localization.ExportByRoot());
    if (sPath == "applications")
        return JsonResponse(GetApplications());
    if (sPath == "applications/image")
        return GetApplicationImage(request);
    // Restricted unless the access is exactly Privileged, so a further EWebAccess value would get
    // the short report by default.
    if (sPath == "devices")
        return JsonResponse(GetDeviceReport(request.eAccess != EWebAccess::Privileged));
    if (sPath == "drivers")
        return JsonResponse(GetDriverReport());
    if (sPath == "actionmanifest") {
        const std::string sAppKey = GetQuery(request, "app_key");
        // A null report stands for "no manifest" and becomes the 404; a manifest that declares
        // nothing still gives an object with its empty lists.
        const Json::Value report = GetActionManifestReport(sAppKey);
        return report.isNull() ? ErrorResponse(404, "no action manifest for " + sAppKey)
                               : JsonResponse(report);
    }
    return std::nullopt;
}

Json::Value CWebRoutes::GetApplications() const {
    std::vector<std::string> keys;
    // The keys are copied under the block's lock and looked up after its release, so that the lock
    // is not held across the calls to the application server. If the block cannot be opened, the
    // list stays empty and the answer is an empty array.
    if (CReadOnlySharedBlock<ApplicationsState_t> state; state.Init()) {
        const auto lock = state.Lock();
        for (const SharedApplication_t& entry : lock->GetApplications())
            keys.emplace_back(StringFromBuffer(entry.key));
    }
    Json::Value applications = Json::arrayValue;
    for (const std::string& sKey : keys) {
        // A key may no longer be known by the time it is looked up; its entry is then skipped and
        // the others are still listed.
        CVRMsg_GetApplicationInfo request;
        request.set_app_key(sKey);
        const auto info = m_services.applications.GetApplicationInfo(request);
        // The server's own entries for connected processes name no way to start them.
        if (!info || info->error() || info->manifest().is_hidden() ||
            info->manifest().is_internal() || info->manifest().is_template() ||
            info->manifest().manifest_path() == k_pchBuiltInManifestPath)
            continue;
        Json::Value& application = applications.append(Json::objectValue);
        application["app_key"] = sKey;
        application["name"] = info->manifest().name();
        // The link names the application, not its file, and leads back to GetApplicationImage,
        // which looks the path up again. Encoding keeps a key that holds "&" or "=" in one piece.
        if (!info->manifest().image_path().empty())
            application["image_url"] = "/api/applications/image?app_key=" + UrlEncode(sKey);
    }
    return applications;
}

// The request supplies nothing but a key; the path of the file that is sent comes from that
// application's manifest. An unknown key and an application without an image get the same 404.
WebResponse_t CWebRoutes::GetApplicationImage(const WebRequest_t& request) const {
    CVRMsg_GetApplicationInfo query;
    query.set_app_key(GetQuery(request, "app_key"));
    const auto info = m_services.applications.GetApplicationInfo(query);
    if (!info || info->error() || info->manifest().image_path().empty())
        return ErrorResponse(404, "no image");
    // The server would wait on a FIFO there as long as nobody writes it.
    const std::string& sImage = info->manifest().image_path();
    // With an error_code, a file that is missing or cannot be examined makes this false instead of
    // throwing, and so also ends in the 404.
    if (std::error_code error; !std::filesystem::is_regular_file(sImage, error)) {
        WebResponse_t response = ErrorResponse(404, "no image");
        // The peer is told just "no image"; the path on disk goes into the log text alone.
        response.sRefusal =
            "the image of " + query.app_key() + ", " + sImage + ", is no regular file";
        return response;
    }
    // The empty content type replaces the default of "application/json", which would be wrong for
    // an image.
    return {.sContentType = {}, .sFile = sImage};
}

Json::Value CWebRoutes::GetDeviceReport(bool bRestricted) const {
    const CPropertyAccessor accessor(&m_services.properties);
    const std::vector<ETrackedDeviceProperty> ids = GetReportedDevicePropertyIds();
    Json::Value devices = Json::arrayValue;
    for (TrackedDeviceIndex_t unDevice = 0; unDevice < k_unMaxTrackedDeviceCount; ++unDevice) {
        const PropertyContainerHandle_t ulContainer =
            m_services.properties.DeviceIndexToPropertyContainer(unDevice);
        if (ulContainer == k_ulInvalidPropertyContainer)
            continue;
        Json::Value device;
        device["index"] = unDevice;
        // The reference points into device, so the loop below fills the report in place. It must
        // not be used after device has been moved into the list.
        Json::Value& properties = device["properties"] = Json::objectValue;
        for (const ETrackedDeviceProperty eProperty : ids) {
            // Skipping here also affects which devices are listed: one that has properties, but no
            // identity property among them, appears in the full report and is missing from the
            // restricted one.
            if (bRestricted && !IsDeviceIdentityProperty(eProperty))
                continue;
            const std::string_view svName = ETrackedDevicePropertyToString(eProperty);
            if (auto value = ReadProperty(accessor, ulContainer, eProperty, svName))
                properties[std::string(svName)] = std::move(*value);
        }
        // Every index has a container; only a device that is there has properties in it.
        if (!properties.empty())
            devices.append(std::move(device));
    }
    Json::Value report;
    // Lets a page tell properties that were withheld from properties that a device lacks.
    report["restricted"] = bRestricted;
    report["devices"] = std::move(devices);
    return report;
}

Json::Value CWebRoutes::GetDriverReport() const {
    CDriverManager& drivers = m_services.drivers;
    Json::Value listed = Json::arrayValue;
    Json::Value manifests = Json::arrayValue;
    // The index doubles as the "id" in the report, so ids run from 0 to the count less one.
    for (uint32_t unDriver = 0; unDriver < drivers.GetDriverCount(); ++unDriver) {
        Json::Value driver;
        driver["id"] = unDriver;
        driver["enabled"] = drivers.IsEnabled(unDriver);
        driver["enabled_by_default"] = drivers.IsDriverEnabledByDefault(unDriver);
        driver["load_priority"] = drivers.GetDriverLoadPriority(unDriver);
        driver["blocked_by_safe_mode"] = drivers.IsDriverBlockedBySafeMode(unDriver);
        driver["always_activate"] = drivers.IsDriverAlwaysActivate(unDriver);
        driver["on_safemode_whitelist"] = drivers.IsOnSafeModeWhitelist(unDriver);
        driver["show_enable_in_settings"] = drivers.ShowEnableInSettings(unDriver);
        Json::Value& manifest = driver["manifest"] = Json::objectValue;
        // Filled in place inside driver. The copy for the manifests list has to be taken before
        // driver is moved away below.
        drivers.GetDriver(unDriver).WriteManifest(manifest);
        // The manifests list covers available drivers alone, so its positions do not match those
        // of the drivers list: if driver 0 is unavailable and driver 1 is available, the first
        // manifest is that of driver 1.
        if (drivers.IsDriverAvailable(unDriver))
            manifests.append(manifest);
        listed.append(std::move(driver));
    }
    Json::Value report;
    report["drivers"] = std::move(listed);
    report["manifests"] = std::move(manifests);
    return report;
}

Json::Value DescribeActionManifest(const CInputActionManifest& manifest) {
    Json::Value report;
    report["version"] = manifest.GetVersion();
    report["minimum_required_version"] = manifest.GetMinimumRequiredVersion();
    report["supports_dominant_hand_setting"] = manifest.SupportsDominantHandSetting();
    report["category"] = ActionBindingCategoryToString(manifest.GetCategory());
    Json::Value& profiles = report["interaction_profiles"] = Json::arrayValue;
    for (const std::string& sProfile : manifest.GetInteractionProfiles())
        profiles.append(sProfile);

    Json::Value& sets = report["action_sets"] = Json::arrayValue;
    // The actions of all sets go into this one flat list, next to the sets and not inside them.
    // The references to both lists stay valid while report gains members, as a Json::Value keeps
    // its members in a map.
    Json::Value& actions = report["actions"] = Json::arrayValue;
    for (const CInputActionSet& set : manifest.GetActionSets()) {
        Json::Value& setReport = sets.append(Json::objectValue);
        setReport["name"] = set.sName;
        setReport["localized_name"] = set.sLocalizedName;
        setReport["usage"] = ActionSetUsageToString(set.eUsage);
        for (const InputAction_t& action : set.actions) {
            Json::Value& actionReport = actions.append(Json::objectValue);
            actionReport["name"] = action.sName;
            actionReport["localized_name"] = action.sLocalizedName;
            actionReport["type"] = ActionTypeToString(action.eType);
            actionReport["scope"] = ActionScopeToString(action.eScope);
            actionReport["requirement"] = ActionRequirementToString(action.eRequirement);
        }
    }
    Json::Value& options = report["options"] = Json::arrayValue;
    for (const ActionManifestOption_t& option : manifest.GetOptions()) {
        Json::Value& optionReport = options.append(Json::objectValue);
        optionReport["name"] = option.sName;
        optionReport["localized_name"] = option.sLocalizedName;
        optionReport["type"] = ActionOptionTypeToString(option.eType);
        optionReport["default"] = option.defaultValue;
    }
    return report;
}

Json::Value CWebRoutes::GetActionManifestReport(const std::string& sAppKey) const {
    // The function itself may be unset, and calling an empty std::function throws, hence the test.
    // The shared pointer keeps the manifest alive until the report is built, even if the server
    // drops its own reference meanwhile.
    const std::shared_ptr<const CInputActionManifest> pManifest =
        m_services.findActionManifest ? m_services.findActionManifest(sAppKey) : nullptr;
    // Answer turns this null into a 404.
    if (!pManifest)
        return Json::nullValue;
    Json::Value report = DescribeActionManifest(*pManifest);
    report["app_key"] = sAppKey;
    Json::Value& defaults = report["default_bindings"] = Json::objectValue;
    for (const DefaultBinding_t& binding : pManifest->GetDefaultBindings()) {
        std::vector<std::string> urls;
        pManifest->GetDefaultBindingsForControllerType(binding.sControllerType, urls);
        // Two default bindings may name the same controller type. Each pass fetches that type's
        // whole list and starts the array anew, so a repeated type does not get its URLs twice.
        Json::Value& list = defaults[binding.sControllerType] = Json::arrayValue;
        for (const std::string& sUrl : urls)
            list.append(sUrl);
    }
    return report;
}

// Gives one of two shapes: with a key, a single "value" and "default" with the outcome in "error";
// without one, objects of "values" and "defaults" for the whole section.
WebResponse_t CWebRoutes::GetSettings(const WebRequest_t& request) const {
    const std::string sSection = GetQuery(request, "section");
    const std::string sKey = GetQuery(request, "key");
    if (sSection.empty())
        return ErrorResponse(400, "section is missing");
    Json::Value answer;
    if (!sKey.empty()) {
        EVRSettingsError eError = VRSettingsError_None;
        // A failed read does not change the status: the answer is still a 200, and "error" carries
        // the name of eError.
        const CSettingValue value = m_services.settings.GetValue(sSection, sKey, &eError);
        answer["section"] = sSection;
        answer["key"] = sKey;
        answer["value"] = value.ToJson();
        answer["default"] = DefaultOf(sSection, sKey);
        answer["error"] = m_services.settings.GetSettingsErrorName(eError);
        return JsonResponse(answer);
    }
    std::vector<std::string> keys;
    m_services.settings.GetKeysInSection(sSection.c_str(), &keys);
    Json::Value& values = answer["values"] = Json::objectValue;
    Json::Value& defaults = answer["defaults"] = Json::objectValue;
    for (const std::string& sName : keys) {
        values[sName] = m_services.settings.GetValue(sSection, sName).ToJson();
        // A setting without a default is left out of "defaults", whereas the answer for a single
        // key shows a null there.
        if (Json::Value defaultValue = DefaultOf(sSection, sName); !defaultValue.isNull())
            defaults[sName] = std::move(defaultValue);
    }
    answer["section"] = sSection;
    return JsonResponse(answer);
}

// The error decides, not the value: a default of false, 0 or an empty text is returned as such,
// and null means that there is none.
Json::Value CWebRoutes::DefaultOf(const std::string& sSection, const std::string& sKey) const {
    EVRSettingsError eError = VRSettingsError_None;
    const CSettingValue value = m_services.settings.GetDefaultValue(sSection, sKey, &eError);
    return eError == VRSettingsError_None ? value.ToJson() : Json::Value();
}

WebResponse_t CWebRoutes::SetSetting(const WebRequest_t& request) const {
    Json::Value body;
    // A body such as [1, 2] is valid JSON but has no members to read, so it is refused along with
    // text that does not parse.
    if (Json_ParseString(request.sBody, body, nullptr) != JsonResult_Ok || !body.isObject())
        return ErrorResponse(400, "the body is no JSON object");
    const std::string sSection = JsonGetString(body, "section");
    const std::string sKey = JsonGetString(body, "key");
    // Empty when the member's JSON is of a kind that a setting cannot hold; the test below then
    // refuses the request before anything is written.
    const std::optional<CSettingValue> value = CSettingValue::FromJson(JsonMember(body, "value"));
    if (sSection.empty() || sKey.empty() || !value)
        return ErrorResponse(400, "section, key and a bool, number or text value are needed");
    // Answer has checked the query alone, so the names that arrive in the body are checked here,
    // before they reach the settings.
    if (HoldsControlCharacter(sSection))
        return ControlCharacterResponse("section");
    if (HoldsControlCharacter(sKey))
        return ControlCharacterResponse("key");
    const EVRSettingsError eError = m_services.settings.SetValue(sSection, sKey, *value);
    Json::Value answer;
    // A refusal by the settings manager shows three times: "success" is false, "error" holds its
    // name and the status is 400.
    answer["success"] = eError == VRSettingsError_None;
    answer["error"] = m_services.settings.GetSettingsErrorName(eError);
    return JsonResponse(answer, eError == VRSettingsError_None ? 200 : 400);
}
