#pragma once

#include "tandril/controllerstate.h"
#include "tandril/errors.h"
#include "tandril/geometry.h"
#include "tandril/handles.h"

#include <cstdint>

namespace vr {

using TextureID_t = int32_t;
inline constexpr TextureID_t k_nInvalidTextureId = -1;

struct RenderModelVertex_t {
    HmdVector3_t vPosition;
    HmdVector3_t vNormal;
    HmdVector2_t vTextureCoordinate; ///< v runs downward.
};
static_assert(sizeof(RenderModelVertex_t) == 32);

struct RenderModelMesh_t {
    const RenderModelVertex_t* pVertices;
    uint32_t unVertexCount;
    const uint16_t* pIndices; ///< Three for each triangle.
    uint32_t unTriangleCount;
    TextureID_t nDiffuseTextureId;
};
static_assert(sizeof(RenderModelMesh_t) == 32);

enum ERenderModelTextureFormat : int32_t {
    RenderModelTextureFormat_RGBA8_SRGB = 0,
};

struct RenderModelTexture_t {
    uint16_t usWidth;
    uint16_t usHeight;
    const uint8_t* pPixels; ///< Every mip level, largest first, without gaps.
    ERenderModelTextureFormat eFormat;
    uint16_t usMipLevels;
};
static_assert(sizeof(RenderModelTexture_t) == 24);

struct ControllerModeState_t {
    bool bScrollWheelVisible;
};

enum EComponentStateFlags : uint32_t {
    ComponentState_Static = 0x01,
    ComponentState_Visible = 0x02,
    ComponentState_Touched = 0x04,
    ComponentState_Pressed = 0x08,
    ComponentState_Scrolled = 0x10,
};

/// Where a moving part of a model is now.
struct ComponentState_t {
    HmdMatrix34_t xfComponentModelToDevice; ///< For drawing it.
    HmdMatrix34_t xfComponentLocalToDevice; ///< For attaching things to it.
    uint32_t unFlags;                       ///< `EComponentStateFlags`.
};
static_assert(sizeof(ComponentState_t) == 100);

/// The models of devices, with their components and textures. An `_Async` operation answers
/// `VRRenderModelError_Loading` until its result is there, and each result is freed once.
class IVRRenderModels {
public:
    virtual EVRRenderModelError LoadRenderModel_Async(const char* pchModel,
                                                      RenderModelMesh_t** ppMesh) = 0;
    virtual void FreeRenderModel(RenderModelMesh_t* pMesh) = 0;
    virtual EVRRenderModelError LoadTextureMap_Async(TextureID_t nTextureId,
                                                     RenderModelTexture_t** ppTexture) = 0;
    virtual void FreeTexture(RenderModelTexture_t* pTexture) = 0;
    /// These three take devices and textures of the Direct3D 11 device model.
    virtual EVRRenderModelError LoadDeviceTexture_Async(TextureID_t nTextureId, void* pDevice,
                                                        void** ppDeviceTexture) = 0;
    virtual EVRRenderModelError LoadIntoDeviceTexture_Async(TextureID_t nTextureId,
                                                            void* pDeviceTexture) = 0;
    virtual void FreeDeviceTexture(void* pDeviceTexture) = 0;

    virtual uint32_t GetRenderModelListName(uint32_t unIndex, char* pchBuffer,
                                            uint32_t unBufferSize) = 0;
    virtual uint32_t GetRenderModelListCount() = 0;

    virtual uint32_t GetModelComponentCount(const char* pchModel) = 0;
    virtual uint32_t GetModelComponentName(const char* pchModel, uint32_t unIndex, char* pchBuffer,
                                           uint32_t unBufferSize) = 0;
    /// The buttons that move the component, as in `VRControllerState_t`.
    virtual uint64_t GetModelComponentButtonMask(const char* pchModel,
                                                 const char* pchComponent) = 0;
    virtual uint32_t GetModelComponentRenderModelName(const char* pchModel,
                                                      const char* pchComponent, char* pchBuffer,
                                                      uint32_t unBufferSize) = 0;
    /// `pMode` may be null.
    virtual bool GetComponentStateForDevicePath(const char* pchModel, const char* pchComponent,
                                                PathHandle_t ulDevicePath,
                                                const ControllerModeState_t* pMode,
                                                ComponentState_t* pState) = 0;
    virtual bool GetComponentStateForControllerState(const char* pchModel, const char* pchComponent,
                                                     const VRControllerState_t* pControllerState,
                                                     const ControllerModeState_t* pMode,
                                                     ComponentState_t* pState) = 0;
    virtual bool ModelHasComponent(const char* pchModel, const char* pchComponent) = 0;

    virtual uint32_t GetRenderModelThumbnail(const char* pchModel, char* pchBuffer,
                                             uint32_t unBufferSize,
                                             EVRRenderModelError* peError) = 0;
    virtual uint32_t GetRenderModelFilePath(const char* pchModel, char* pchBuffer,
                                            uint32_t unBufferSize,
                                            EVRRenderModelError* peError) = 0;
    virtual const char* GetRenderModelErrorName(EVRRenderModelError eError) = 0;

protected:
    ~IVRRenderModels() = default;
};

inline constexpr char IVRRenderModels_Version[] = "IVRRenderModels_006";

} // namespace vr
