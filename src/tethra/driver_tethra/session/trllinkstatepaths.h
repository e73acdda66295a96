#pragma once

#include "tethra/driver_tethra/session/itrllinkstatepaths.h"

#include "tandril/paths.h"

/// The path values of the global root that tell the system a streaming link is in use.
class TRLLinkStatePaths final : public ITRLLinkStatePaths {
public:
    explicit TRLLinkStatePaths(vr::IVRPaths* pPaths) : m_pPaths(pPaths) {}
    void MarkLinkEnvironment() override;

private:
    vr::IVRPaths* m_pPaths;
};
