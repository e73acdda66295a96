/*
 * Declares the first paths table, which turns path strings into handles and back and reads or
 * writes values in batches, along with its shorter write record.
 */
#pragma once

#include "tandril/paths.h"

#include <cstddef>

namespace vr {

/// A `PathBatchWrite_t` that always notifies.
struct PathBatchWrite_001_t {
    PathHandle_t ulPath;
    EPropertyWriteType eWriteType;
    ETrackedPropertyError eSetError;
    const void* pBuffer;
    uint32_t unBufferSize;
    PropertyTypeTag unTag;
    ETrackedPropertyError eError;
    const char* pchPath;
};
// The old record must end exactly where bNotify begins, so that its fields match the start of the
// current one. Arrays still differ, as the current record is longer: from the second entry on,
// elements lie at other offsets and have to be converted one by one.
static_assert(sizeof(PathBatchWrite_001_t) == offsetof(PathBatchWrite_t, bNotify));

class IVRPaths_001 {
public:
    virtual ETrackedPropertyError ReadPathBatch(PropertyContainerHandle_t ulContainer,
                                                PathBatchRead_t* pBatch, uint32_t unCount) = 0;
    virtual ETrackedPropertyError WritePathBatch(PropertyContainerHandle_t ulContainer,
                                                 PathBatchWrite_001_t* pBatch,
                                                 uint32_t unCount) = 0;
    virtual ETrackedPropertyError StringToHandle(PathHandle_t* pulHandle, const char* pchPath) = 0;
    virtual ETrackedPropertyError HandleToString(PathHandle_t ulHandle, char* pchBuffer,
                                                 uint32_t unBufferSize, uint32_t* punSizeUsed) = 0;

protected:
    ~IVRPaths_001() = default;
};

inline constexpr char IVRPaths_001_Version[] = "IVRPaths_001";

} // namespace vr
