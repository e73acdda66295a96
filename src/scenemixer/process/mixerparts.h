#pragma once

class CMixerContext;
class CRenderThread;
class SharedResourceManager;

namespace vr {
class CHmdDistort;
}

/// What the clients' requests act on. All of it outlasts the connections.
struct MixerParts_t {
    CMixerContext& context;
    SharedResourceManager& resources;
    vr::CHmdDistort& distort;
    CRenderThread& renderThread;
};
