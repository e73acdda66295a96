#pragma once

#include "tandril/paths.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vr {

/// A `PropertyRead_t` addressed by the path below a handler's root.
struct PathHandlerRead_t {
    const char* pchRest;
    void* pBuffer;
    uint32_t unBufferSize;
    PropertyTypeTag unTag;
    uint32_t unRequiredSize;
    ETrackedPropertyError eError;
};

/// A `PropertyWrite_t` addressed by the path below a handler's root.
struct PathHandlerWrite_t {
    const char* pchRest;
    EPropertyWriteType eWriteType;
    ETrackedPropertyError eSetError;
    const void* pBuffer;
    uint32_t unBufferSize;
    PropertyTypeTag unTag;
    ETrackedPropertyError eError;
};

/// Serves every path below one root, in place of a property container.
class IPathHandler {
public:
    virtual ETrackedPropertyError ReadBatch(PropertyContainerHandle_t ulContainer,
                                            PathHandlerRead_t* pBatch, uint32_t unCount) = 0;
    virtual ETrackedPropertyError WriteBatch(PropertyContainerHandle_t ulContainer,
                                             PathHandlerWrite_t* pBatch, uint32_t unCount) = 0;

protected:
    ~IPathHandler() = default;
};

/// Hears when an alias path starts or stops pointing at a container.
class IAliasPathListener {
public:
    virtual void AliasPathAdded(PathHandle_t ulAliasPath, PropertyContainerHandle_t ulContainer,
                                uint64_t ulNewValue) = 0;
    virtual void AliasPathRemoved(PathHandle_t ulAliasPath, PropertyContainerHandle_t ulContainer,
                                  uint64_t ulOldValue) = 0;

protected:
    ~IAliasPathListener() = default;
};

struct KnownPath_t {
    std::string sPath; ///< As it was first spelt.
    PathHandle_t ulHandle;
};

/// The server's side of paths: aliases, which let a path lead into another container.
class IVRPathsInternal {
public:
    virtual void AddAliasRoot(const char* pchRoot) = 0;
    virtual ETrackedPropertyError SetAliasPath(PathHandle_t ulAliasPath,
                                               PropertyContainerHandle_t ulContainer,
                                               uint64_t ulValue) = 0;
    virtual void AddAliasPathListener(IAliasPathListener* pListener) = 0;
    /// 0 when either path is unknown.
    virtual PathHandle_t ConcatenatePaths(PathHandle_t ulFirst, PathHandle_t ulSecond) = 0;
    virtual PathHandle_t PropertyIdToPathHandle(uint32_t unPropertyId) = 0;
    /// In ascending order of handle.
    virtual std::vector<KnownPath_t> GetAllPaths() = 0;

protected:
    ~IVRPathsInternal() = default;
};

inline constexpr char IVRPathsInternal_Version[] = "IVRPathsInternal_XXX";

} // namespace vr
