// The list, the manifests' values and the scene state. Requests that change anything are in
// vrapplicationslatest_requests.cpp.

#include "vrcommon/applications/vrapplicationslatest.h"

#include "vrcommon/applications/applicationserver.h"
#include "vrcommon/names/enumnames.h"
#include "vrcommon/sharedstate/applicationproperties.h"
#include "vrcore/files.h"
#include "vrcore/strings.h"
#include "vrcore/systeminfo.h"

namespace vr {
namespace {

using Error = EVRApplicationError;
using Manifest = CVRMsg_ApplicationInfo_Manifest;

constexpr struct {
    EVRApplicationProperty eProperty;
    bool (Manifest::*pfnIsSet)() const; ///< Null for a flag that always answers.
    bool (Manifest::*pfnGet)() const;
} k_boolProperties[] = {
    {VRApplicationProperty_IsDashboardOverlay_Bool, &Manifest::has_is_dashboard_overlay,
     &Manifest::is_dashboard_overlay},
    {VRApplicationProperty_IsTemplate_Bool, &Manifest::has_is_template, &Manifest::is_template},
    {VRApplicationProperty_IsInstance_Bool, &Manifest::has_is_instance, &Manifest::is_instance},
    {VRApplicationProperty_IsInternal_Bool, &Manifest::has_is_internal, &Manifest::is_internal},
    {VRApplicationProperty_WantsCompositorPause_Bool, nullptr, &Manifest::wants_compositor_pause},
    {VRApplicationProperty_IsHidden_Bool, &Manifest::has_is_hidden, &Manifest::is_hidden},
};

/// True when there is no error.
bool Report(Error eError, Error* peError) {
    if (peError)
        *peError = eError;
    return eError == VRApplicationError_None;
}

/// Leaves a buffer that is too small as it is.
Error CopyKey(const AppKeyBuffer_t& key, char* pchBuffer, uint32_t unBufferSize) {
    const std::string_view svKey = StringFromBuffer(key);
    if (!pchBuffer || svKey.size() >= unBufferSize)
        return VRApplicationError_BufferTooSmall;
    CopyStringToBuffer(svKey, pchBuffer, unBufferSize);
    return VRApplicationError_None;
}

/// Copies as much as fits, and returns the whole length.
uint32_t CopyList(std::span<const std::string> items, char* pchBuffer, uint32_t unBufferSize) {
    const std::string sList = JoinStrings(items, ",");
    if (pchBuffer && unBufferSize > 0)
        SafeStrCopy({pchBuffer, unBufferSize}, sList);
    return sList.size();
}

} // namespace

bool CVRApplicationsLatest::Init(IApplicationServer& server, OverlayCallback_t destroyOnClose) {
    m_pServer = &server;
    m_destroyOnClose = std::move(destroyOnClose);
    return m_state.Init() && !m_replyMailbox.Register("CVRApplicationsLatest");
}

void CVRApplicationsLatest::Cleanup() {
    m_replyMailbox.Unregister();
    m_state.Close();
    const std::scoped_lock lock(m_cacheMutex);
    m_cache.clear();
}

std::optional<SharedApplication_t> CVRApplicationsLatest::FindEntry(const char* pchAppKey) const {
    return WithState([&](const ApplicationsState_t& state) {
        const auto unIndex = FindSharedAppIndexByKey(state, EmptyIfNull(pchAppKey));
        return unIndex ? std::optional(state.entries[*unIndex]) : std::nullopt;
    });
}

CVRApplicationsLatest::InfoPtr CVRApplicationsLatest::GetApplicationInfo(const char* pchAppKey) {
    const std::optional<SharedApplication_t> entry = FindEntry(pchAppKey);
    if (!entry)
        return nullptr;
    const std::string sKey = StringToLower(pchAppKey);
    {
        const std::scoped_lock lock(m_cacheMutex);
        if (const InfoPtr& pInfo = m_cache[sKey]; pInfo && pInfo->revision() >= entry->unRevision)
            return pInfo;
    }

    CVRMsg_GetApplicationInfo request;
    request.set_app_key(sKey);
    std::optional<CVRMsg_ApplicationInfo> info = m_pServer->GetApplicationInfo(request);
    if (!info || info->error())
        return nullptr;
    const std::scoped_lock lock(m_cacheMutex);
    return m_cache[sKey] = std::make_shared<CVRMsg_ApplicationInfo>(*std::move(info));
}

std::vector<std::string>
CVRApplicationsLatest::FindKeys(const std::function<bool(const CVRMsg_ApplicationInfo&)>& is) {
    std::vector<std::string> keys = WithState([](const ApplicationsState_t& state) {
        std::vector<std::string> all;
        for (const SharedApplication_t& entry : state.GetApplications())
            all.emplace_back(StringFromBuffer(entry.key));
        return all;
    });
    std::erase_if(keys, [&](const std::string& sKey) {
        const InfoPtr pInfo = GetApplicationInfo(sKey.c_str());
        return !pInfo || !is(*pInfo);
    });
    return keys;
}

bool CVRApplicationsLatest::IsApplicationListed(const char* pchAppKey) {
    return FindEntry(pchAppKey).has_value();
}

uint32_t CVRApplicationsLatest::GetApplicationRecordCount() {
    return WithState([](const auto& state) { return state.GetApplications().size(); });
}

Error CVRApplicationsLatest::GetApplicationKeyAtIndex(uint32_t unIndex, char* pchBuffer,
                                                      uint32_t unBufferSize) {
    const auto pState = m_state.Lock();
    return pState && unIndex < pState->GetApplications().size()
               ? CopyKey(pState->entries[unIndex].key, pchBuffer, unBufferSize)
               : VRApplicationError_InvalidIndex;
}

Error CVRApplicationsLatest::GetApplicationKeyForProcess(uint32_t unPid, char* pchBuffer,
                                                         uint32_t unBufferSize) {
    if (unPid == 0)
        return VRApplicationError_InvalidParameter;
    const auto pState = m_state.Lock();
    const auto unIndex = pState ? FindSharedAppIndexByPid(*pState, unPid) : std::nullopt;
    return unIndex ? CopyKey(pState->entries[*unIndex].key, pchBuffer, unBufferSize)
                   : VRApplicationError_UnknownApplication;
}

uint32_t CVRApplicationsLatest::GetProcessIdForApplication(const char* pchAppKey) {
    if (GetWindowsVersion() < WindowsVersion_10 &&
        StringEqualsIgnoreCase(EmptyIfNull(pchAppKey), "tandril.component.scenemixer") &&
        StringEqualsIgnoreCase(GetExecutableBaseName(), "quarn"))
        return 0;
    return FindEntry(pchAppKey).value_or(SharedApplication_t{}).unProcessId;
}

const char* CVRApplicationsLatest::GetApplicationErrorName(Error eError) {
    return EVRApplicationErrorToString(eError);
}

uint32_t CVRApplicationsLatest::GetApplicationStringProperty(const char* pchAppKey,
                                                             EVRApplicationProperty eProperty,
                                                             char* pchBuffer, uint32_t unBufferSize,
                                                             Error* peError) {
    const InfoPtr pInfo = GetApplicationInfo(pchAppKey);
    std::string sValue;
    Report(pInfo ? GetApplicationPropertyString(eProperty, pInfo->manifest(), sValue)
                 : VRApplicationError_UnknownApplication,
           peError);
    return CopyStringToBuffer(sValue, pchBuffer, unBufferSize);
}

bool CVRApplicationsLatest::GetApplicationBoolProperty(const char* pchAppKey,
                                                       EVRApplicationProperty eProperty,
                                                       Error* peError) {
    const InfoPtr pInfo = GetApplicationInfo(pchAppKey);
    if (!pInfo)
        return Report(VRApplicationError_UnknownApplication, peError);
    for (const auto& property : k_boolProperties) {
        if (property.eProperty != eProperty)
            continue;
        const bool bSet = !property.pfnIsSet || (pInfo->manifest().*property.pfnIsSet)();
        return Report(bSet ? VRApplicationError_None : VRApplicationError_PropertyNotSet,
                      peError) &&
               (pInfo->manifest().*property.pfnGet)();
    }
    return Report(VRApplicationError_UnknownProperty, peError);
}

uint64_t CVRApplicationsLatest::GetApplicationUint64Property(const char* pchAppKey,
                                                             EVRApplicationProperty eProperty,
                                                             Error* peError) {
    const InfoPtr pInfo = GetApplicationInfo(pchAppKey);
    if (!pInfo)
        return Report(VRApplicationError_UnknownApplication, peError);
    if (eProperty != VRApplicationProperty_LastLaunchTime_Uint64)
        return Report(VRApplicationError_UnknownProperty, peError);
    const bool bSet =
        pInfo->options().has_last_launch_time() || pInfo->manifest().has_last_played_time();
    Report(bSet ? VRApplicationError_None : VRApplicationError_PropertyNotSet, peError);
    return std::max<uint64_t>(pInfo->options().last_launch_time(),
                              pInfo->manifest().last_played_time());
}

bool CVRApplicationsLatest::GetApplicationAutoLaunchOption(const char* pchAppKey) {
    const InfoPtr pInfo = GetApplicationInfo(pchAppKey);
    return pInfo && pInfo->options().autolaunch();
}

bool CVRApplicationsLatest::GetDefaultApplicationForMimeType(const char* pchMimeType,
                                                             char* pchBuffer,
                                                             uint32_t unBufferSize) {
    std::vector<std::string> keys = FindKeys([&](const CVRMsg_ApplicationInfo& info) {
        return HasMimeType(info.options().default_mime_types(), EmptyIfNull(pchMimeType));
    });
    keys.resize(std::min<size_t>(keys.size(), 1));
    return CopyList(keys, pchBuffer, unBufferSize) > 0;
}

bool CVRApplicationsLatest::GetApplicationMimeTypes(const char* pchAppKey, char* pchBuffer,
                                                    uint32_t unBufferSize) {
    const InfoPtr pInfo = GetApplicationInfo(pchAppKey);
    if (!pInfo)
        return false;
    std::vector<std::string> types;
    for (const CVRMsg_MimeType& type : pInfo->options().default_mime_types())
        types.push_back(type.mime_type());
    return CopyList(types, pchBuffer, unBufferSize) > 0;
}

uint32_t CVRApplicationsLatest::GetApplicationsForMimeType(const char* pchMimeType, char* pchBuffer,
                                                           uint32_t unBufferSize) {
    return CopyList(FindKeys([&](const CVRMsg_ApplicationInfo& info) {
                        return HasMimeType(info.manifest().mime_types(), EmptyIfNull(pchMimeType));
                    }),
                    pchBuffer, unBufferSize);
}

Error CVRApplicationsLatest::GetStartingApplicationKey(char* pchBuffer, uint32_t unBufferSize) {
    return CopyKey(WithState([](const auto& state) { return state.startingKey; }), pchBuffer,
                   unBufferSize);
}

EVRSceneApplicationState CVRApplicationsLatest::GetSceneApplicationState() {
    return WithState(::GetSceneApplicationState);
}

const char* CVRApplicationsLatest::GetSceneApplicationStateName(EVRSceneApplicationState eState) {
    return EVRSceneApplicationStateToString(eState);
}

uint32_t CVRApplicationsLatest::GetCurrentSceneProcessId() {
    const ApplicationsState_t* pState = m_state.GetUnlocked();
    return pState ? pState->unSceneProcessId : 0;
}

bool CVRApplicationsLatest::SetSceneApplicationFlags(uint8_t ucValue, uint32_t unFlags) {
    unFlags &= SceneFlag_Frames | SceneFlag_Skybox | SceneFlag_Stage | SceneFlag_Fade;
    const bool bStalled = ucValue != 0;
    const ApplicationsState_t* pKnown = m_state.GetUnlocked();
    if (!pKnown || (pKnown->unSceneFlags == unFlags && pKnown->bSceneFramesStalled == bStalled))
        return false;
    const auto pState = m_state.Lock();
    pState->unSceneFlags = unFlags;
    pState->bSceneFramesStalled = bStalled;
    return true;
}

bool CVRApplicationsLatest::IsQuittingApplication(uint32_t unPid) {
    const ApplicationsState_t* pState = m_state.GetUnlocked();
    return pState && pState->unQuittingProcessId == unPid;
}

bool CVRApplicationsLatest::IsApplicationTransitionPending() {
    return WithState([](const ApplicationsState_t& state) {
        return state.unSceneProcessId != 0 || state.eTransition == ESceneTransition::Launched ||
               state.eTransition == ESceneTransition::AwaitingLaunch;
    });
}

uint8_t CVRApplicationsLatest::GetSceneApplicationFlagByte() {
    const ApplicationsState_t* pState = m_state.GetUnlocked();
    return pState ? pState->unSceneStatus : 0;
}

} // namespace vr
