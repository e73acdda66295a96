#pragma once

#include "tandril/initerror.h"
#include "tandril/internal/pathsinternal.h"
#include "vrcommon/paths/pathmanagerbase.h"
#include "vrcommon/properties/eventposter.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class CPropertyManager;
class CVRMsg_Path_StringToHandle;
class CVRMsg_Path_StringToHandleResponse;
class CVRMsg_Path_HandleToString;
class CVRMsg_Path_HandleToStringResponse;

/// The system's one registry of paths. Nothing is ever removed from it. For any thread; events are
/// posted and listeners called without its lock.
class CPathManager_Server final : public CPathManagerBase, public vr::IVRPathsInternal {
public:
    explicit CPathManager_Server(CPropertyManager& properties);

    /// Creates the alias information container and the root path container.
    vr::EVRInitError Init(EventPoster postEvent);

    vr::ETrackedPropertyError StringToHandle(vr::PathHandle_t* pulHandle,
                                             const char* pchPath) override;
    /// Gives the text as it was first spelt.
    vr::ETrackedPropertyError HandleToString(vr::PathHandle_t ulHandle, char* pchBuffer,
                                             uint32_t unBufferSize, uint32_t* punSizeUsed) override;
    vr::ETrackedPropertyError FindPathHandler(const std::string& sPath, std::string* psRest,
                                              vr::IPathHandler** ppHandler) override;
    void PostPathEvent(vr::EVREventType eType, vr::PropertyContainerHandle_t ulContainer,
                       vr::PathHandle_t ulPath) override;

    /// Also sets the root as an alias path in the container, with the identifier as its value.
    vr::ETrackedPropertyError RegisterPathHandler(const std::string& sRoot,
                                                  vr::PropertyContainerHandle_t ulContainer,
                                                  vr::IPathHandler* pHandler,
                                                  vr::PathHandle_t* pulIdentifier);
    vr::ETrackedPropertyError UnregisterPathHandler(const std::string& sRoot);

    /// Says where alias paths will be set, as "/a/b" or "/a/*". Only before the first handle.
    void AddAliasRoot(const char* pchRoot) override;
    vr::ETrackedPropertyError SetAliasPath(vr::PathHandle_t ulAliasPath,
                                           vr::PropertyContainerHandle_t ulContainer,
                                           uint64_t ulValue) override;
    void AddAliasPathListener(vr::IAliasPathListener* pListener) override;
    void RemoveAliasPathListener(vr::IAliasPathListener* pListener);
    vr::PathHandle_t ConcatenatePaths(vr::PathHandle_t ulFirst, vr::PathHandle_t ulSecond) override;
    vr::PathHandle_t PropertyIdToPathHandle(uint32_t unPropertyId) override;
    std::vector<vr::KnownPath_t> GetAllPaths() override;

    /// These answer the two requests of CPathManager_Client.
    void Answer(const CVRMsg_Path_StringToHandle& request,
                CVRMsg_Path_StringToHandleResponse& response);
    void Answer(const CVRMsg_Path_HandleToString& request,
                CVRMsg_Path_HandleToStringResponse& response);

private:
    using Components = std::vector<std::string>;

    struct Wildcard_t {
        vr::PathHandle_t ulHandle;
        vr::PathHandle_t ulRestPath;
        std::string sPrefix; ///< Up to the "*", with the "/" before it.
    };

    vr::ETrackedPropertyError AddPath(const std::string& sText, const std::string& sLower,
                                      vr::PathHandle_t* pulHandle);
    std::optional<Wildcard_t> ParseWildcard(const std::string& sLower);
    bool IsUnderAliasRoot(const std::string& sLower) const;
    vr::ETrackedPropertyError WriteAliasInfo(vr::PathHandle_t ulPath, const std::string& sText,
                                             vr::PathHandle_t ulAliasPath);
    void ResolvePendingPaths(vr::PathHandle_t ulAliasPath);
    void WriteWildcardMatches(const Wildcard_t& wildcard);

    CPropertyManager& m_propertyManager;
    const uint32_t m_unProcessId;
    EventPoster m_postEvent;

    /// Guards all below. Adding a path adds the paths that it is made of.
    std::recursive_mutex m_lock;
    std::vector<vr::IAliasPathListener*> m_aliasListeners;
    std::unordered_map<std::string, vr::PathHandle_t> m_handlesByLowerText;
    std::map<vr::PathHandle_t, std::string> m_textsByHandle;
    std::map<std::string, vr::PathHandle_t> m_setAliasPaths;
    std::vector<Components> m_aliasRoots;
    std::vector<Wildcard_t> m_wildcards;
    std::vector<vr::KnownPath_t> m_pendingAliasPaths; ///< Under a root, but under no set alias.
    std::map<std::string, vr::IPathHandler*> m_handlersByRoot;
    uint32_t m_unNextSequence = 1;
};
