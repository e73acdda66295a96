#pragma once

#include "tandril/rendermodels.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vr {

struct TextureOptions_t {
    bool bGenerateMips = true;
    bool bAllowCompression = true;
    bool bPremultiplyAlpha = false;
};

/// The input that moves one component.
struct ComponentInput_t {
    float x, y;
    bool bPressed;
    bool bTouched;
    HmdMatrix34_t xfPose;
};

/// Textures from any file, and the ties between components and input sources.
class IVRRenderModelsInternal {
public:
    /// `k_nInvalidTextureId` when there is no such file. `pOptions` may be null.
    virtual TextureID_t FindOrAddTextureFile(const char* pchPath,
                                             const TextureOptions_t* pOptions) = 0;
    /// `ulDevice` is what a device path points at, or 0.
    virtual bool GetComponentStateForResolvedDevice(const char* pchModel, const char* pchComponent,
                                                    PropertyContainerHandle_t ulDevice,
                                                    const ControllerModeState_t* pMode,
                                                    ComponentState_t* pState) = 0;
    virtual bool FindComponentForInputSource(const char* pchModel, PathHandle_t ulSource,
                                             char* pchBuffer, uint32_t unBufferSize) = 0;
    virtual bool ComponentUsesInputSource(const char* pchModel, const char* pchComponent,
                                          PathHandle_t ulSource) = 0;
    /// `pulSource` may be null.
    virtual bool GetComponentStateForInput(const char* pchModel, const char* pchComponent,
                                           const PathHandle_t* pulSource,
                                           const ComponentInput_t& input,
                                           const ControllerModeState_t* pMode,
                                           ComponentState_t* pState) = 0;
    /// The texture as the bytes of an image file.
    virtual bool LoadTextureImageData(TextureID_t nTextureId, std::vector<uint8_t>* pBytes,
                                      std::string* psMimeType) = 0;
    virtual void ClearModelInfoCaches() = 0;
    virtual void ClearDeviceModelInfoCache() = 0;

protected:
    ~IVRRenderModelsInternal() = default;
};

inline constexpr char IVRRenderModelsInternal_Version[] = "IVRRenderModelsInternal_XXX";

} // namespace vr
