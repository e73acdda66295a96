#pragma once

#include "tandril/eventtypes.h"
#include "tandril/properties.h"

#include <cstdint>
#include <string>

namespace vr {

/// One read of a batch.
struct PathBatchRead_t {
    PathHandle_t ulPath; ///< When 0, it is filled in from `pchPath`.
    void* pBuffer;
    uint32_t unBufferSize;
    PropertyTypeTag unTag;        ///< Out.
    uint32_t unRequiredSize;      ///< Out.
    ETrackedPropertyError eError; ///< Out.
    const char* pchPath;
};
static_assert(sizeof(PathBatchRead_t) == 40);

/// One write of a batch.
struct PathBatchWrite_t {
    PathHandle_t ulPath; ///< When 0, it is filled in from `pchPath`.
    EPropertyWriteType eWriteType;
    ETrackedPropertyError eSetError;
    const void* pBuffer;
    uint32_t unBufferSize;
    PropertyTypeTag unTag;
    ETrackedPropertyError eError; ///< Out.
    const char* pchPath;
    bool bNotify; ///< Posts `VREvent_PathValueWritten`.
};
static_assert(sizeof(PathBatchWrite_t) == 56);

class IPathHandler;

/// Properties that are addressed by a path such as "/user/hand/left".
class IVRPaths {
public:
    virtual ETrackedPropertyError ReadPathBatch(PropertyContainerHandle_t ulContainer,
                                                PathBatchRead_t* pBatch, uint32_t unCount) = 0;
    virtual ETrackedPropertyError WritePathBatch(PropertyContainerHandle_t ulContainer,
                                                 PathBatchWrite_t* pBatch, uint32_t unCount) = 0;
    /// Paths that differ only in case share a handle.
    virtual ETrackedPropertyError StringToHandle(PathHandle_t* pulHandle, const char* pchPath) = 0;
    virtual ETrackedPropertyError HandleToString(PathHandle_t ulHandle, char* pchBuffer,
                                                 uint32_t unBufferSize, uint32_t* punSizeUsed) = 0;

    /// For the runtime's own use: who serves the path, and the path below that handler's root.
    virtual ETrackedPropertyError FindPathHandler(const std::string& sPath, std::string* psRest,
                                                  IPathHandler** ppHandler) = 0;
    /// For the runtime's own use.
    virtual void PostPathEvent(EVREventType eType, PropertyContainerHandle_t ulContainer,
                               PathHandle_t ulPath) = 0;

protected:
    ~IVRPaths() = default;
};

inline constexpr char IVRPaths_Version[] = "IVRPaths_002";

} // namespace vr
