#include "vrcommon/paths/pathmanagerserver.h"

#include "generated_proto/vr_path_messages.pb.h"
#include "os/process.h"
#include "vrcommon/properties/propertymanager.h"
#include "vrcore/log.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <atomic>

using namespace vr;

namespace {

constexpr std::string_view k_svAny = "*";

/// Far above the sequence numbers of paths.
std::atomic<uint32_t> g_unLastHandlerSequence = 0x10000000;

/// Whether the path is the root or lies below it.
bool IsAtOrBelow(std::string_view svPath, std::string_view svRoot) {
    return StringHasPrefix(svPath, svRoot) &&
           (svPath.size() == svRoot.size() || svPath[svRoot.size()] == '/');
}

/// At least "/a/b", where "a" is no "*".
bool HasRootForm(const std::vector<std::string>& components) {
    return components.size() >= 3 && components[0].empty() && components[1] != k_svAny;
}

template <class Equal = std::ranges::equal_to>
bool StartsWith(std::span<const std::string> path, std::span<const std::string> root,
                Equal equal = {}) {
    return path.size() >= root.size() && std::ranges::equal(path.first(root.size()), root, equal);
}

bool ComponentsMatch(const std::string& sFirst, const std::string& sSecond) {
    return sFirst == sSecond || sFirst == k_svAny || sSecond == k_svAny;
}

} // namespace

CPathManager_Server::CPathManager_Server(CPropertyManager& properties)
    : CPathManagerBase(properties), m_propertyManager(properties),
      m_unProcessId(os::GetCurrentProcessId()) {}

EVRInitError CPathManager_Server::Init(EventPoster postEvent) {
    m_postEvent = std::move(postEvent);
    for (const auto& [ulContainer, pchName] :
         {std::pair(k_ulPathAliasInfoContainer, "k_ulPathAliasInfoContainer"),
          std::pair(k_ulRootPathContainer, "k_ulRootPathContainer")}) {
        if (m_propertyManager.CreateSharedContainer(ulContainer) != TrackedProp_Success) {
            LogInfo("m_pProperties->CreatePropertyContainer( %s ) Failed", pchName);
            return VRInitError_Init_Internal;
        }
    }
    return VRInitError_None;
}

void CPathManager_Server::AddAliasRoot(const char* pchRoot) {
    pchRoot = EmptyIfNull(pchRoot);
    const std::scoped_lock lock(m_lock);
    if (!m_textsByHandle.empty()) {
        LogInfo("Attempt to add alias root %s after a path handle was generated. That is not "
                "supported\n",
                pchRoot);
        return;
    }
    Components components = SplitString(StringToLower(pchRoot), '/');
    if (!HasRootForm(components)) {
        LogInfo("Invalid alias root %s. Must be of the form /something[/somethingelse][/*]\n",
                pchRoot);
        return;
    }
    if (components.back() == k_svAny)
        components.pop_back();
    m_aliasRoots.push_back(std::move(components));
}

ETrackedPropertyError CPathManager_Server::StringToHandle(PathHandle_t* pulHandle,
                                                          const char* pchPath) {
    if (!pulHandle || !pchPath || !*pchPath)
        return TrackedProp_InvalidOperation;
    const std::string sLower = StringToLower(pchPath);

    const std::scoped_lock lock(m_lock);
    const auto found = m_handlesByLowerText.find(sLower);
    if (found == m_handlesByLowerText.end())
        return AddPath(pchPath, sLower, pulHandle);
    *pulHandle = found->second;
    return TrackedProp_Success;
}

ETrackedPropertyError CPathManager_Server::AddPath(const std::string& sText,
                                                   const std::string& sLower,
                                                   PathHandle_t* pulHandle) {
    const uint32_t unSequence = m_unNextSequence++;
    const auto HandleOfKind = [&](EPathHandleKind eKind) {
        return MakePathHandle(eKind, m_unProcessId, unSequence);
    };
    const auto IsRootOfPath = [&](const auto& entry) { return IsAtOrBelow(sLower, entry.first); };

    PathHandle_t ulHandle = HandleOfKind(PathHandleKind_Plain);
    if (std::optional<Wildcard_t> wildcard = ParseWildcard(sLower)) {
        ulHandle = wildcard->ulHandle = HandleOfKind(PathHandleKind_Wildcard);
        WriteWildcardMatches(m_wildcards.emplace_back(std::move(*wildcard)));
    } else if (std::ranges::any_of(m_handlersByRoot, IsRootOfPath)) {
        ulHandle = HandleOfKind(PathHandleKind_Handled);
    } else if (const auto alias = std::ranges::find_if(m_setAliasPaths, IsRootOfPath);
               alias != m_setAliasPaths.end()) {
        ulHandle = HandleOfKind(PathHandleKind_Alias);
        if (const ETrackedPropertyError eError = WriteAliasInfo(ulHandle, sText, alias->second))
            return eError;
    } else if (IsUnderAliasRoot(sLower)) {
        ulHandle = HandleOfKind(PathHandleKind_Alias);
        m_pendingAliasPaths.push_back({sLower, ulHandle});
    }

    m_handlesByLowerText.emplace(sLower, ulHandle);
    m_textsByHandle.emplace(ulHandle, sText);
    *pulHandle = ulHandle;
    return TrackedProp_Success;
}

std::optional<CPathManager_Server::Wildcard_t>
CPathManager_Server::ParseWildcard(const std::string& sLower) {
    const Components components = SplitString(sLower, '/');
    const auto star = std::ranges::find(components, k_svAny);
    if (!HasRootForm(components) || star == components.end())
        return std::nullopt;

    Wildcard_t wildcard{.sPrefix = JoinStrings({components.begin(), star}, "/") + "/"};
    const std::string sRest = sLower.substr(wildcard.sPrefix.size() + k_svAny.size());
    if (!sRest.empty() && StringToHandle(&wildcard.ulRestPath, sRest.c_str()))
        return std::nullopt;

    const auto MatchesRoot = [&](const Components& root) {
        return StartsWith({components.begin(), star + 1}, root, ComponentsMatch);
    };
    if (std::ranges::none_of(m_aliasRoots, MatchesRoot)) {
        LogInfo("Invalid wildcard root %s. Must match an alias\n", sLower.c_str());
        return std::nullopt;
    }
    return wildcard;
}

bool CPathManager_Server::IsUnderAliasRoot(const std::string& sLower) const {
    const Components components = SplitString(sLower, '/');
    return std::ranges::any_of(
        m_aliasRoots, [&](const Components& root) { return StartsWith(components, root); });
}

ETrackedPropertyError CPathManager_Server::WriteAliasInfo(PathHandle_t ulPath,
                                                          const std::string& sText,
                                                          PathHandle_t ulAliasPath) {
    PathAliasInfo_t info{ulAliasPath, k_ulInvalidPathHandle};
    const std::string sRest = sText.substr(m_textsByHandle.at(ulAliasPath).size());
    if (!sRest.empty()) {
        if (const ETrackedPropertyError eError = StringToHandle(&info.ulRestPath, sRest.c_str()))
            return eError;
    }
    return CPropertyAccessor(&m_properties)
        .Set(k_ulPathAliasInfoContainer, PathHandleToPropertyId(ulPath), info);
}

void CPathManager_Server::ResolvePendingPaths(PathHandle_t ulAliasPath) {
    const std::string& sAlias = m_textsByHandle.at(ulAliasPath);
    // Taken out of the list first, since a rest path may be a new pending path itself.
    for (KnownPath_t& pending : std::exchange(m_pendingAliasPaths, {})) {
        if (!IsAtOrBelow(pending.sPath, sAlias) ||
            WriteAliasInfo(pending.ulHandle, pending.sPath, ulAliasPath) != TrackedProp_Success) {
            m_pendingAliasPaths.push_back(std::move(pending));
        }
    }
}

void CPathManager_Server::WriteWildcardMatches(const Wildcard_t& wildcard) {
    std::vector<PathWildcardEntry_t> entries;
    for (const auto& [sAlias, ulAliasPath] : m_setAliasPaths) {
        if (StringHasPrefix(sAlias, wildcard.sPrefix))
            entries.push_back({ulAliasPath, wildcard.ulRestPath});
    }
    if (entries.empty())
        return;
    CPropertyAccessor(&m_properties)
        .SetArray<PathWildcardEntry_t>(k_ulPathAliasInfoContainer,
                                       PathHandleToPropertyId(wildcard.ulHandle), entries);
}

ETrackedPropertyError CPathManager_Server::HandleToString(PathHandle_t ulHandle, char* pchBuffer,
                                                          uint32_t unBufferSize,
                                                          uint32_t* punSizeUsed) {
    if (pchBuffer && unBufferSize > 0)
        pchBuffer[0] = '\0';
    const std::scoped_lock lock(m_lock);
    const auto found = m_textsByHandle.find(ulHandle);
    if (found == m_textsByHandle.end())
        return TrackedProp_InvalidOperation;
    return CopyPathText(found->second, pchBuffer, unBufferSize, punSizeUsed);
}

ETrackedPropertyError CPathManager_Server::SetAliasPath(PathHandle_t ulAliasPath,
                                                        PropertyContainerHandle_t ulContainer,
                                                        uint64_t ulValue) {
    if (ulContainer == k_ulInvalidPropertyContainer) {
        LogInfo("Can't set an alias path without a container to set it in\n");
        return TrackedProp_InvalidOperation;
    }

    std::unique_lock lock(m_lock);
    const auto text = m_textsByHandle.find(ulAliasPath);
    if (text == m_textsByHandle.end())
        return TrackedProp_InvalidOperation;

    const CPropertyAccessor properties(&m_properties);
    const ETrackedDeviceProperty eProperty = PathHandleToPropertyId(ulAliasPath);
    const uint64_t ulOldValue = properties.GetUint64Property(ulContainer, eProperty);
    if (const auto eError = properties.SetUint64Property(ulContainer, eProperty, ulValue))
        return eError;

    const bool bIsNewAlias = m_setAliasPaths.emplace(text->second, ulAliasPath).second;
    ResolvePendingPaths(ulAliasPath);
    if (bIsNewAlias) {
        for (const Wildcard_t& wildcard : m_wildcards)
            WriteWildcardMatches(wildcard);
    }
    const std::vector<IAliasPathListener*> listeners = m_aliasListeners;
    lock.unlock();

    PostPathEvent(VREvent_AliasPathSet, ulContainer, ulAliasPath);
    for (IAliasPathListener* pListener : listeners) {
        if (ulOldValue != 0)
            pListener->AliasPathRemoved(ulAliasPath, ulContainer, ulOldValue);
        pListener->AliasPathAdded(ulAliasPath, ulContainer, ulValue);
    }
    return TrackedProp_Success;
}

void CPathManager_Server::AddAliasPathListener(IAliasPathListener* pListener) {
    const std::scoped_lock lock(m_lock);
    m_aliasListeners.push_back(pListener);
}

void CPathManager_Server::RemoveAliasPathListener(IAliasPathListener* pListener) {
    const std::scoped_lock lock(m_lock);
    std::erase(m_aliasListeners, pListener);
}

PathHandle_t CPathManager_Server::ConcatenatePaths(PathHandle_t ulFirst, PathHandle_t ulSecond) {
    const std::scoped_lock lock(m_lock);
    const auto first = m_textsByHandle.find(ulFirst);
    const auto second = m_textsByHandle.find(ulSecond);
    if (first == m_textsByHandle.end() || second == m_textsByHandle.end())
        return k_ulInvalidPathHandle;
    return CPathAccessor(this).ToHandle(first->second + second->second);
}

PathHandle_t CPathManager_Server::PropertyIdToPathHandle(uint32_t unPropertyId) {
    const auto eKind = static_cast<EPathHandleKind>(unPropertyId >> k_unPathKindShift);
    if (eKind != PathHandleKind_Plain && eKind != PathHandleKind_Alias &&
        eKind != PathHandleKind_Wildcard) {
        return k_ulInvalidPathHandle;
    }
    return MakePathHandle(eKind, m_unProcessId, unPropertyId & k_unBelowPathKindMask);
}

std::vector<KnownPath_t> CPathManager_Server::GetAllPaths() {
    const std::scoped_lock lock(m_lock);
    std::vector<KnownPath_t> paths;
    for (const auto& [ulHandle, sText] : m_textsByHandle)
        paths.push_back({sText, ulHandle});
    return paths;
}

void CPathManager_Server::PostPathEvent(EVREventType eType, PropertyContainerHandle_t ulContainer,
                                        PathHandle_t ulPath) {
    if (m_postEvent)
        m_postEvent(MakePathEvent(eType, k_unTrackedDeviceIndexInvalid, ulContainer, ulPath));
}

ETrackedPropertyError
CPathManager_Server::RegisterPathHandler(const std::string& sRoot,
                                         PropertyContainerHandle_t ulContainer,
                                         IPathHandler* pHandler, PathHandle_t* pulIdentifier) {
    if (const std::scoped_lock lock(m_lock);
        !pHandler || !pulIdentifier || !m_handlersByRoot.emplace(sRoot, pHandler).second) {
        return TrackedProp_InvalidOperation;
    }
    *pulIdentifier =
        MakePathHandle(PathHandleKind_Handled, m_unProcessId, ++g_unLastHandlerSequence);
    const ETrackedPropertyError eError =
        SetAliasPath(CPathAccessor(this).ToHandle(sRoot), ulContainer, *pulIdentifier);
    if (eError != TrackedProp_Success)
        UnregisterPathHandler(sRoot);
    return eError;
}

ETrackedPropertyError CPathManager_Server::UnregisterPathHandler(const std::string& sRoot) {
    const std::scoped_lock lock(m_lock);
    return m_handlersByRoot.erase(sRoot) ? TrackedProp_Success : TrackedProp_InvalidOperation;
}

ETrackedPropertyError CPathManager_Server::FindPathHandler(const std::string& sPath,
                                                           std::string* psRest,
                                                           IPathHandler** ppHandler) {
    if (!psRest || !ppHandler)
        return TrackedProp_InvalidOperation;
    const std::scoped_lock lock(m_lock);
    for (const auto& [sRoot, pHandler] : m_handlersByRoot) {
        if (StringHasPrefix(sPath, sRoot)) {
            *psRest = sPath.substr(sRoot.size());
            *ppHandler = pHandler;
            return TrackedProp_Success;
        }
    }
    return CPathManagerBase::FindPathHandler(sPath, psRest, ppHandler);
}

void CPathManager_Server::Answer(const CVRMsg_Path_StringToHandle& request,
                                 CVRMsg_Path_StringToHandleResponse& response) {
    PathHandle_t ulHandle = k_ulInvalidPathHandle;
    response.set_error(StringToHandle(&ulHandle, request.path().c_str()));
    response.set_handle(ulHandle);
}

void CPathManager_Server::Answer(const CVRMsg_Path_HandleToString& request,
                                 CVRMsg_Path_HandleToStringResponse& response) {
    ETrackedPropertyError eError;
    response.set_path(CPathAccessor(this).ToString(request.handle(), &eError));
    response.set_error(eError);
}
