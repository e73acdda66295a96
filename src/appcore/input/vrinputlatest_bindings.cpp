// What actions are bound to, and showing that to the user.

#include "appcore/input/vrinputlatest.h"

#include "appcore/system/vrsystemlatest.h"
#include "tandril/overlay.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/input/inputpaths.h"
#include "vrcommon/names/enumnames.h"
#include "vrcore/json.h"
#include "vrcore/strings.h"

namespace vr {

namespace {

// Tells callers which inputs drive an action, describes those inputs and their devices, and posts
// messages that have a user interface show the bindings. Questions about an action go through
// WithAction, which passes the bound action to a callback; questions about an origin go to
// m_origins; questions about a device read the binding documents that m_input holds, under its
// lock. The callout and binding UI calls turn handles into path strings, put them in a JSON
// message and send it through m_services.core.
constexpr char k_pchCalloutMailbox[] = "binding_callouts/main";

// No path has these handles. They let a developer try out the tutorial's callout.
constexpr VRActionSetHandle_t k_ulTutorialTestSet = 2;
constexpr VRActionHandle_t k_ulTutorialTestAction = 3;

Json::Value MakeMessage(const char* pchType) {
    Json::Value message;
    message["type"] = pchType;
    return message;
}

// Leaves the member out when the handle is invalid, so callers can pass optional handles unchecked
// and the message has no entry for what was not given.
void AddPath(Json::Value& message, const char* pchKey, const CPathAccessor& paths,
             PathHandle_t ulPath) {
    if (ulPath != k_ulInvalidPathHandle)
        message[pchKey] = paths.ToString(ulPath);
}

/// A chord has each of its sources as an origin.
std::vector<VRInputValueHandle_t> ListOrigins(const BoundAction_t& action,
                                              const CPathAccessor& paths) {
    std::vector<VRInputValueHandle_t> origins;
    // Keeps the order of first appearance. If one binding has origin A and the next has origin B
    // with chord sources B and A, the list is A, B.
    const auto Add = [&](VRInputValueHandle_t ulOrigin) {
        if (std::ranges::count(origins, ulOrigin) == 0)
            origins.push_back(ulOrigin);
    };
    for (const LiveBinding_t& binding : action.bindings) {
        Add(binding.ulOrigin);
        for (const std::string& sPath : binding.definition.chordSourcePaths)
            Add(paths.ToHandle(sPath));
    }
    return origins;
}

// Starts from a zeroed structure, so a member that is not set here reaches the application as
// zero. The names differ between the two sides: the slot comes from sInput and the input path from
// sComponentPath.
ActionBindingInfo_t DescribeBinding(const LiveBinding_t& binding) {
    ActionBindingInfo_t info{};
    SafeStrCopy(info.rchDevicePath, binding.definition.sDevicePath);
    SafeStrCopy(info.rchInputPath, binding.definition.sComponentPath);
    SafeStrCopy(info.rchMode, binding.definition.sMode);
    SafeStrCopy(info.rchSlot, binding.definition.sInput);
    return info;
}

} // namespace

// Shared by the calls that return text, so that they agree on errors: a null buffer is an invalid
// parameter, and a short one is reported as too small.
EVRInputError CVRInputLatest::DeliverText(std::string_view svText, char* pchBuffer,
                                          uint32_t unBufferSize) {
    if (!pchBuffer)
        return VRInputError_InvalidParam;
    // The copy returns the size that the text needs, which can exceed the buffer. A result of 12
    // for a buffer of 8 gives BufferTooSmall.
    return CopyStringToBuffer(svText, pchBuffer, unBufferSize) <= unBufferSize
               ? VRInputError_None
               : VRInputError_BufferTooSmall;
}

// The action set is ignored; the action handle alone selects the bindings.
EVRInputError CVRInputLatest::GetActionOrigins(VRActionSetHandle_t, VRActionHandle_t ulAction,
                                               VRInputValueHandle_t* pulOrigins, uint32_t unCount) {
    // A null array is accepted with a count of zero. An action without origins then succeeds, and
    // one with origins gives BufferTooSmall.
    if (!pulOrigins && unCount > 0)
        return Report(VRInputError_InvalidParam, __func__);
    // Clears the whole array before the lookup, so unused entries, and every entry after a failed
    // lookup, are invalid handles. The caller finds the end of the list by them, as no count is
    // returned.
    std::fill_n(pulOrigins, unCount, k_ulInvalidInputValueHandle);
    const auto list = [&](const CBindingEngine&, const BoundAction_t& action) {
        const std::vector<VRInputValueHandle_t> origins = ListOrigins(action, m_services.Paths());
        // All or nothing: with three origins and room for two, none is copied and the array stays
        // cleared.
        if (origins.size() > unCount)
            return VRInputError_BufferTooSmall;
        std::ranges::copy(origins, pulOrigins);
        return VRInputError_None;
    };
    return Report(WithAction(ulAction, list), __func__);
}

EVRInputError CVRInputLatest::GetOriginLocalizedName(VRInputValueHandle_t ulOrigin, char* pchBuffer,
                                                     uint32_t unBufferSize, uint32_t unSections) {
    if (unSections == 0)
        return Report(VRInputError_InvalidParam, __func__);
    if (!HasManifest())
        return Report(VRInputError_NoData, __func__);
    // An empty optional means that the origin could not be named. The buffer is then left
    // untouched and the handle is blamed, not the buffer.
    const std::optional<std::string> sName = m_origins.GetLocalizedName(ulOrigin, unSections);
    return Report(sName ? DeliverText(*sName, pchBuffer, unBufferSize) : VRInputError_InvalidHandle,
                  __func__);
}

EVRInputError CVRInputLatest::GetOriginTrackedDeviceInfo(VRInputValueHandle_t ulOrigin,
                                                         OriginTrackedDeviceInfo_t* pInfo,
                                                         uint32_t unInfoSize) {
    // The size must match exactly, because the caller's structure is overwritten as a whole below.
    if (!pInfo || unInfoSize != sizeof(*pInfo))
        return Report(VRInputError_InvalidParam, __func__);
    *pInfo = {.unDevice = k_unTrackedDeviceIndexInvalid};
    // The lock lasts for this if statement and is released before m_origins is asked. The check
    // separates having no frame yet, which is NoData, from a bad origin, which is InvalidHandle.
    // In both cases pInfo already names an invalid device.
    if (const std::scoped_lock lock(m_input); !m_input.GetFrame())
        return Report(VRInputError_NoData, __func__);
    const std::optional<OriginTrackedDeviceInfo_t> info = m_origins.GetDeviceInfo(ulOrigin);
    *pInfo = info.value_or(*pInfo);
    return Report(info ? VRInputError_None : VRInputError_InvalidHandle, __func__);
}

// Can be called twice: first with no array and a capacity of zero to learn the count, then with an
// array of that size. The bindings may change in between, so the second call can still find the
// array too small.
EVRInputError CVRInputLatest::GetActionBindingInfo(VRActionHandle_t ulAction,
                                                   ActionBindingInfo_t* pBindings,
                                                   uint32_t unBindingSize, uint32_t unCapacity,
                                                   uint32_t* punCount) {
    // The element size is checked even when there is no array, as sizeof does not evaluate the
    // pointer.
    if (!punCount || unBindingSize != sizeof(*pBindings) || (!pBindings && unCapacity > 0))
        return Report(VRInputError_InvalidParam, __func__);
    *punCount = 0;
    const auto describe = [&](const CBindingEngine&, const BoundAction_t& action) {
        *punCount = action.bindings.size();
        // The count is already stored, so a caller with room for two of three bindings gets
        // BufferTooSmall and the number 3, and its array is not written.
        if (*punCount > unCapacity)
            return VRInputError_BufferTooSmall;
        std::ranges::transform(action.bindings, pBindings, DescribeBinding);
        return VRInputError_None;
    };
    return Report(WithAction(ulAction, describe), __func__);
}

EVRInputError CVRInputLatest::GetComponentStateForBinding(const char* pchModel,
                                                          const char* pchComponent,
                                                          const ActionBindingInfo_t* pBindings,
                                                          uint32_t unBindingSize, uint32_t unCount,
                                                          ComponentState_t* pState) {
    // The element size matters here because the array is walked as a span of this structure;
    // another size would put every element after the first at the wrong place.
    if (!pchModel || !pchComponent || !pBindings || !pState || unBindingSize != sizeof(*pBindings))
        return Report(VRInputError_InvalidParam, __func__);
    const bool bFound = m_origins.GetComponentStateForBindings(pchModel, pchComponent,
                                                               {pBindings, unCount}, *pState);
    return Report(bFound ? VRInputError_None : VRInputError_InvalidRenderModel, __func__);
}

// Goes from a path to its device, from the device to its binding document, and returns one text
// member of that document. The result is empty if the refresh fails.
std::string CVRInputLatest::ReadBindingMember(PathHandle_t ulPath, const char* pchMember) {
    // Held to the end, because the document belongs to the files in m_input and is read in the
    // return statement.
    const std::scoped_lock lock(m_input);
    if (!m_input.Refresh())
        return {};
    std::string sDevicePath = m_services.Paths().ToString(ulPath);
    // Cuts the path down to its device part. The input is a temporary copy because the result is
    // written back to sDevicePath, which would otherwise be read and overwritten at once.
    SplitInputPath(std::string(sDevicePath), &sDevicePath, nullptr);
    return JsonGetString(m_input.GetFiles().FindDocument(sDevicePath), pchMember);
}

// After a failed refresh the empty text is delivered like any other, so the error code speaks of
// the buffer alone.
EVRInputError CVRInputLatest::GetBindingVariant(VRInputValueHandle_t ulDevice, char* pchBuffer,
                                                uint32_t unBufferSize) {
    return Report(DeliverText(ReadBindingMember(ulDevice, "variant"), pchBuffer, unBufferSize),
                  __func__);
}

std::string CVRInputLatest::GetCurrentInteractionProfile(PathHandle_t ulTopLevelPath) {
    return ReadBindingMember(ulTopLevelPath, "interaction_profile");
}

uint32_t CVRInputLatest::GetBindingGeneration() {
    // Without an engine every profile is empty, whatever the files say.
    const std::scoped_lock lock(m_input);
    // Refreshes before reading the number, so that a change found by this call is already counted
    // in it.
    return m_input.Refresh() ? m_input.GetGeneration() : 0;
}

// Collects the classes of the connected devices whose controller type is named by a loaded binding
// document. Two controllers of the same class give one entry, as the result is a set.
std::set<ETrackedDeviceClass> CVRInputLatest::GetInteractionDeviceClasses() {
    const std::scoped_lock lock(m_input);
    // The result is not needed: the documents are compared below whether or not there is an
    // engine.
    m_input.Refresh();
    std::set<ETrackedDeviceClass> classes;
    for (TrackedDeviceIndex_t unDevice = 0; unDevice < k_unMaxTrackedDeviceCount; ++unDevice) {
        const ETrackedDeviceClass eClass = m_services.system.GetSharedDeviceClass(unDevice);
        if (eClass == TrackedDeviceClass_Invalid)
            continue;
        const std::string sType = m_services.GetControllerType(
            m_services.properties.DeviceIndexToPropertyContainer(unDevice));
        for (const Json::Value& document : m_input.GetFiles().GetDocuments()) {
            if (JsonGetString(document, "controller_type") == sType)
                classes.insert(eClass);
        }
    }
    return classes;
}

// Builds the request that RequestBindingCallouts and ShowBindingsForActionSet share; each then
// adds its own member, the action or the origin to point out.
Json::Value CVRInputLatest::MakeCalloutRequest(std::span<const ActiveActionSet_t> sets) const {
    const CPathAccessor paths = m_services.Paths();
    Json::Value request = MakeMessage("request_binding_callouts");
    request["app_key"] = m_services.core.GetAppKey();
    // Assigned as an array at once, so the member exists and is a list even when there are no
    // sets. The reference points into request, so it must not outlive it.
    Json::Value& entries = request["action_sets"] = Json::arrayValue;
    for (const ActiveActionSet_t& set : sets) {
        Json::Value& entry = entries.append(Json::objectValue);
        AddPath(entry, "action_set", paths, set.ulActionSet);
        AddPath(entry, "restricted_to_device", paths, set.ulRestrictToDevice);
        AddPath(entry, "secondary_action_set", paths, set.ulSecondaryActionSet);
        entry["priority"] = set.nPriority;
    }
    return request;
}

// Two zero handles cancel the callouts, the test pair of handles asks for the tutorial's callout,
// and other handles ask for callouts for one action.
EVRInputError CVRInputLatest::RequestBindingCallouts(VRActionSetHandle_t ulActionSet,
                                                     VRActionHandle_t ulAction) {
    // Comes before the choice of message, so without a manifest a cancel is not sent either.
    if (!HasManifest())
        return Report(VRInputError_NoData, __func__);

    Json::Value message;
    if (!ulActionSet && !ulAction) {
        message = MakeMessage("cancel_binding_callouts");
    } else if (ulActionSet == k_ulTutorialTestSet && ulAction == k_ulTutorialTestAction) {
        // This branch must come before the lookup of the action, since the test handles would fail
        // it.
        message = MakeMessage("request_tutorial_callout");
        message["device_path"] = GetPathFromControllerRole(TrackedControllerRole_RightHand);
        message["input_path"] = "/input/trigger";
        message["text"] = "Test";
    } else if (const EVRInputError eError =
                   WithAction(ulAction, [](auto&, auto&) { return VRInputError_None; })) {
        // The callback does nothing but succeed, so an error here comes from looking up the
        // action. The action set is not checked.
        return Report(eError, __func__);
    } else {
        const ActiveActionSet_t set{ulActionSet};
        message = MakeCalloutRequest({&set, 1});
        AddPath(message, "action", m_services.Paths(), ulAction);
    }
    m_services.core.SendWebMessageJson(k_pchCalloutMailbox, message);
    return VRInputError_None;
}

EVRInputError CVRInputLatest::ShowBindingsForActionSet(const ActiveActionSet_t* pSets,
                                                       uint32_t unSetSize, uint32_t unCount,
                                                       VRInputValueHandle_t ulOriginToHighlight) {
    std::vector<ActiveActionSet_t> sets;
    // The sets are copied and checked before a message is built, so a bad array sends nothing.
    if (const EVRInputError eError = ReadActiveSets(pSets, unSetSize, unCount, sets))
        return Report(eError, __func__);
    Json::Value message = MakeCalloutRequest(sets);
    AddPath(message, "origin", m_services.Paths(), ulOriginToHighlight);
    m_services.core.SendWebMessageJson(k_pchCalloutMailbox, message);
    return VRInputError_None;
}

EVRInputError CVRInputLatest::OpenBindingUI(const char* pchAppKey, VRActionSetHandle_t ulActionSet,
                                            VRInputValueHandle_t ulDevice, bool bShowOnDesktop) {
    // A null key and an empty one both mean the calling application itself.
    const std::string sAppKey = *EmptyIfNull(pchAppKey) ? pchAppKey : m_services.core.GetAppKey();
    const EVRInputError eError = sAppKey.empty() ? VRInputError_InvalidParam : VRInputError_None;
    // Logged before the early return, so that a refused request leaves a trace too.
    LogInfo("[Input] Opening Binding UI. App: %s. Error: %s", sAppKey.c_str(),
            EVRInputErrorToString(eError));
    if (eError)
        return eError;

    // The dashboard is used when the overlay interface exists and the caller did not ask for the
    // desktop; otherwise the request goes to ShowUI.
    if (IVROverlay* pOverlays = vr_internal::VROverlay(); pOverlays && !bShowOnDesktop)
        pOverlays->ShowDashboard("system.webshell.controllerbinding");
    else
        m_services.core.ShowUI(ShowUIPage_ControllerBinding);

    // Sent after the UI has been asked to open, and in both cases, since opening it does not say
    // which application, action set or device to show.
    Json::Value message = MakeMessage("show_app_binding");
    message["app_key"] = sAppKey;
    AddPath(message, "action_set", m_services.Paths(), ulActionSet);
    AddPath(message, "device_path", m_services.Paths(), ulDevice);
    m_services.core.SendWebMessageJson("bindingui", message);
    return VRInputError_None;
}

} // namespace vr
