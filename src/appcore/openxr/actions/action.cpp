/*
 * Creates and retires action sets and their actions, and holds the name checks and small
 * input-system helpers that the other action code shares. A create call checks its arguments, then
 * the names against living siblings, and hands the new object to its parent, which owns it. Names
 * build on one another: a set's input path becomes the prefix of its actions' paths. An action set
 * must not have been attached when an action is added to it.
 */
#include "appcore/openxr/actions/action.h"

#include "appcore/openxr/actions/instanceinput.h"
#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/core/entrypoints.h"
#include "appcore/openxr/instance/instance.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/paths/pathtext.h"

#include <algorithm>
#include <cstring>

using namespace vr;

namespace {

// Sets and actions go through the same two validators below, which use the action limits for both.
// If the limits differed, set names would be measured against the wrong one.
static_assert(XR_MAX_ACTION_NAME_SIZE == XR_MAX_ACTION_SET_NAME_SIZE &&
              XR_MAX_LOCALIZED_ACTION_NAME_SIZE == XR_MAX_LOCALIZED_ACTION_SET_NAME_SIZE);

// Looks at no more than the fixed array, so a name without a terminator is not read past its end.
// Such a name measures 64, the full array size, and is refused; 63 characters is the longest that
// passes. Format is tested first, so an overlong name with a slash gives the path error.
XrResult ValidateActionName(const char* pchName) {
    const std::string_view svName(pchName, strnlen(pchName, XR_MAX_ACTION_NAME_SIZE));
    if (SanitizePathComponent(svName) != svName || svName.find('/') != svName.npos)
        return XR_ERROR_PATH_FORMAT_INVALID;
    return svName.empty() || svName.size() == XR_MAX_ACTION_NAME_SIZE ? XR_ERROR_NAME_INVALID
                                                                      : XR_SUCCESS;
}

XrResult ValidateLocalizedActionName(const char* pchName) {
    const size_t unLength = strnlen(pchName, XR_MAX_LOCALIZED_ACTION_NAME_SIZE);
    return unLength == 0 || unLength == XR_MAX_LOCALIZED_ACTION_NAME_SIZE
               ? XR_ERROR_LOCALIZED_NAME_INVALID
               : XR_SUCCESS;
}

/// For a new child of that parent.
template <class Child>
XrResult CheckNames(const CQxrParentBase& parent, const char* pchName,
                    const char* pchLocalizedName) {
    QXR_TRY(ValidateActionName(pchName));
    QXR_TRY(ValidateLocalizedActionName(pchLocalizedName));
    // ForEachChild runs to the end, so the first error found is kept and later siblings are
    // skipped. Retired siblings don't count, which frees a name for reuse once its owner is
    // destroyed.
    XrResult eResult = XR_SUCCESS;
    parent.ForEachChild<Child>([&](const Child& other) {
        if (eResult != XR_SUCCESS || other.IsRetired())
            return;
        if (other.GetName().sName == pchName)
            eResult = XR_ERROR_NAME_DUPLICATED;
        else if (other.GetName().sLocalizedName == pchLocalizedName)
            eResult = XR_ERROR_LOCALIZED_NAME_DUPLICATED;
    });
    return eResult;
}

/// One whose extension is not enabled is left out.
XrResult TranslateSubactionPaths(CQxrInstanceInput& input, std::span<const XrPath> paths,
                                 std::vector<XrPath>& translated) {
    for (const XrPath ulPath : paths) {
        const std::string sPath = input.GetText(ulPath);
        // Refuses the whole list when a path is given twice or is not a top-level user path, even
        // if that path would have been left out below.
        if (!IsTopLevelUserPath(sPath) || std::ranges::count(paths, ulPath) > 1)
            return XR_ERROR_PATH_UNSUPPORTED;
        if (input.IsUserPathEnabled(sPath))
            translated.push_back(input.TranslateSubactionPath(ulPath));
    }
    return XR_SUCCESS;
}

} // namespace

// A set named "play" gets the path "/actions/play", and an input action "fire" in it gets
// "/actions/play/in/fire". sInputPath is built from sName, so sName must stay declared before it.
// The handle stays 0 when there is no input interface.
ActionName_t::ActionName_t(const std::string& sParentPath, const char* pchName,
                           const char* pchLocalizedName)
    : sName(pchName), sLocalizedName(pchLocalizedName), sInputPath(sParentPath + sName) {
    if (IVRInput* pInput = vr_internal::VRInput())
        pInput->GetActionSetHandle(sInputPath.c_str(), &ulInputHandle);
}

bool CQxrActionSet::HasSubactionPath(XrPath ulPath) const {
    bool bFound = false;
    ForEachChild<CQxrAction>(
        [&](const CQxrAction& action) { bFound |= action.HasSubactionPath(ulPath); });
    return bFound;
}

CQxrAction::CQxrAction(CQxrActionSet& set, const XrActionCreateInfo& info,
                       std::vector<XrPath> subactionPaths)
    : m_set(set),
      m_name(set.GetName().sInputPath +
                 (info.actionType == XR_ACTION_TYPE_VIBRATION_OUTPUT ? "/out/" : "/in/"),
             info.actionName, info.localizedActionName),
      m_eType(info.actionType), m_subactionPaths(std::move(subactionPaths)) {}

bool CQxrAction::HasSubactionPath(XrPath ulPath) const {
    return std::ranges::count(m_subactionPaths, ulPath) != 0;
}

// Callers must look at the active flag as well, since success may also mean that there was nothing
// to read.
XrResult ToXrResult(EVRInputError eError) {
    switch (eError) {
    case VRInputError_None:
    case VRInputError_NoData:
        return XR_SUCCESS;
    case VRInputError_WrongType:
        return XR_ERROR_ACTION_TYPE_MISMATCH;
    case VRInputError_InvalidHandle:
        return XR_ERROR_HANDLE_INVALID;
    default:
        return XR_ERROR_RUNTIME_FAILURE;
    }
}

TrackedDeviceIndex_t GetOriginDevice(VRInputValueHandle_t ulOrigin) {
    OriginTrackedDeviceInfo_t info;
    // A nonzero result is an error, and info is then not read, as it was never initialised.
    return vr_internal::VRInput()->GetOriginTrackedDeviceInfo(ulOrigin, &info, sizeof(info))
               ? k_unTrackedDeviceIndexInvalid
               : info.unDevice;
}

XrResult qxr_xrCreateActionSet(XrInstance hInstance, const XrActionSetCreateInfo* pInfo,
                               XrActionSet* phSet) {
    QXR_REQUIRE(CQxrInstance, instance, hInstance);
    QXR_VALIDATE(IsValidStructure(pInfo) && phSet);
    QXR_TRY(
        CheckNames<CQxrActionSet>(instance, pInfo->actionSetName, pInfo->localizedActionSetName));
    *phSet = instance.RegisterChild(std::make_unique<CQxrActionSet>(instance, *pInfo)).GetHandle();
    return XR_SUCCESS;
}

XrResult qxr_xrDestroyActionSet(XrActionSet hSet) {
    QXR_REQUIRE(CQxrActionSet, set, hSet);
    set.Retire();
    return XR_SUCCESS;
}

XrResult qxr_xrCreateAction(XrActionSet hSet, const XrActionCreateInfo* pInfo, XrAction* phAction) {
    QXR_REQUIRE(CQxrActionSet, set, hSet);
    QXR_VALIDATE(IsValidStructure(pInfo) && phAction);
    QXR_TRY(CheckNames<CQxrAction>(set, pInfo->actionName, pInfo->localizedActionName));
    // A null array is accepted as long as the count is 0.
    QXR_VALIDATE(pInfo->countSubactionPaths == 0 || pInfo->subactionPaths);
    std::vector<XrPath> subactionPaths;
    QXR_TRY(TranslateSubactionPaths(set.GetInstance().GetInput(),
                                    {pInfo->subactionPaths, pInfo->countSubactionPaths},
                                    subactionPaths));
    // Comes after the argument checks, so a bad name or path is reported even for a set that is
    // already attached.
    if (set.WasAttached())
        return XR_ERROR_ACTIONSETS_ALREADY_ATTACHED;
    *phAction =
        set.RegisterChild(std::make_unique<CQxrAction>(set, *pInfo, std::move(subactionPaths)))
            .GetHandle();
    return XR_SUCCESS;
}

XrResult qxr_xrDestroyAction(XrAction hAction) {
    QXR_REQUIRE(CQxrAction, action, hAction);
    // The object stays with its set, so references held by spaces remain valid.
    action.Retire();
    return XR_SUCCESS;
}
