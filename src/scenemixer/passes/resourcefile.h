#pragma once

#include "tandril/resources.h"
#include "vrcommon/context/interfacecontext.h"

#include <vector>

/// A file of the runtime or of a driver; empty when it is missing or cannot be read.
inline std::vector<uint8_t> ReadResourceFile(const char* pchName) {
    vr::IVRResources& resources = *vr_internal::VRResources();
    std::vector<uint8_t> file(resources.LoadSharedResource(pchName, nullptr, 0));
    if (!file.empty() && resources.LoadSharedResource(pchName, reinterpret_cast<char*>(file.data()),
                                                      file.size()) != file.size())
        file.clear();
    return file;
}
