#pragma once

#include "tandril/resources.h"

#include <string>
#include <vector>

namespace vr {

/// The named roots behind `IVRResources`.
class IVRResourcesInternal {
public:
    virtual std::string ResolveResourcePath(const std::string& sPath,
                                            const std::string& sDirectory) = 0;
    virtual void RegisterNamedPath(const std::string& sName,
                                   const std::string& sAbsoluteFolder) = 0;
    /// Appends the folders in that directory of the system root, then of each root as
    /// "{root}folder".
    virtual void ListResourceFolders(std::vector<std::string>* pFolders,
                                     const std::string& sDirectory) = 0;

protected:
    ~IVRResourcesInternal() = default;
};

} // namespace vr
