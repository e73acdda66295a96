#pragma once

#include "support/privatefolders.h"
#include "tandril/resources.h"
#include "vrcore/files.h"

#include <string>

namespace support {

/// The runtime's own shaders, for a renderer made in a test.
class CRuntimeShaders final : public vr::IVRResources {
public:
    uint32_t LoadSharedResource(const char* pchName, char* pchBuffer, uint32_t unSize) override {
        return ReadFileToBuffer(RuntimePath(std::string("resources/") + pchName), pchBuffer,
                                unSize);
    }
    uint32_t GetResourceFullPath(const char*, const char*, char*, uint32_t) override { return 0; }
};

} // namespace support
