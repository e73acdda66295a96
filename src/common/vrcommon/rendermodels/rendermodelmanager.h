/*
 * Declares the object that answers for device models by name: their meshes, their textures, their
 * components and where a component is for a given input. Meshes and textures go through pairs of
 * calls: an _Async load, which the caller repeats until the returned error says that it is done,
 * and a Free call that takes the pointer back. Component queries go by model and component name,
 * which the private GetModelInfo and FindComponent turn into shared, read-only descriptions. The
 * data sits behind m_pTables, so a change to its layout does not touch this header.
 */
#pragma once

#include "tandril/internal/rendermodelsinternal.h"

#include <memory>

// Named without their headers, since they are used here only through pointers and references. A
// source file that calls into them has to include the full definitions.
class IDeviceSimulation;

namespace vr {
class IAppCoreInternal;
class IVRPaths;
class IVRResourcesInternal;
class IVRSettings;
} // namespace vr

/// Serves the models of devices, in the server and in every client. Requests only look things up
/// and queue work for a load thread, so they can be made in every frame, from any thread.
/// Outside Init and Shutdown it knows no model.
class CRenderModelManager final : public vr::IVRRenderModels, public vr::IVRRenderModelsInternal {
public:
    using Error = vr::EVRRenderModelError;

    CRenderModelManager();
    // Has to be defined where Tables_t is complete, because the unique_ptr deletes it there.
    // Defaulting it in this header would break files that destroy a manager without knowing
    // Tables_t.
    ~CRenderModelManager();

    /// The server has no client core.
    bool Init(vr::IVRSettings& settings, vr::IVRResourcesInternal& resources, vr::IVRPaths& paths,
              vr::IAppCoreInternal* pAppCore);

    /// Frees everything that was handed out. No other call may be running.
    void Shutdown();

    /// After Init. Null ends it.
    void SetDeviceSimulation(IDeviceSimulation* pSimulation);

    // The call does not wait for the load thread, so *ppMesh may be used only once the returned
    // error reports success. A caller that is told to wait asks again later, for example in its
    // next frame.
    Error LoadRenderModel_Async(const char* pchModel, vr::RenderModelMesh_t** ppMesh) override;
    void FreeRenderModel(vr::RenderModelMesh_t* pMesh) override;
    Error LoadTextureMap_Async(vr::TextureID_t nTextureId,
                               vr::RenderModelTexture_t** ppTexture) override;
    void FreeTexture(vr::RenderModelTexture_t* pTexture) override;
    // The device passes as a void pointer, so the compiler cannot check its kind. The result goes
    // back through FreeDeviceTexture; FreeTexture is for the RenderModelTexture_t of
    // LoadTextureMap_Async.
    Error LoadDeviceTexture_Async(vr::TextureID_t nTextureId, void* pDevice,
                                  void** ppDeviceTexture) override;
    // Fills a texture that the caller already has, so no new pointer comes back and there is
    // nothing to hand to FreeDeviceTexture.
    Error LoadIntoDeviceTexture_Async(vr::TextureID_t nTextureId, void* pDeviceTexture) override;
    void FreeDeviceTexture(void* pDeviceTexture) override;
    uint32_t GetRenderModelListName(uint32_t unIndex, char* pchBuffer,
                                    uint32_t unBufferSize) override;
    uint32_t GetRenderModelListCount() override;
    uint32_t GetModelComponentCount(const char* pchModel) override;
    uint32_t GetModelComponentName(const char* pchModel, uint32_t unIndex, char* pchBuffer,
                                   uint32_t unBufferSize) override;
    uint64_t GetModelComponentButtonMask(const char* pchModel, const char* pchComponent) override;
    uint32_t GetModelComponentRenderModelName(const char* pchModel, const char* pchComponent,
                                              char* pchBuffer, uint32_t unBufferSize) override;
    bool GetComponentStateForDevicePath(const char* pchModel, const char* pchComponent,
                                        vr::PathHandle_t ulDevicePath,
                                        const vr::ControllerModeState_t* pMode,
                                        vr::ComponentState_t* pState) override;
    bool GetComponentStateForControllerState(const char* pchModel, const char* pchComponent,
                                             const vr::VRControllerState_t* pControllerState,
                                             const vr::ControllerModeState_t* pMode,
                                             vr::ComponentState_t* pState) override;
    bool ModelHasComponent(const char* pchModel, const char* pchComponent) override;
    uint32_t GetRenderModelThumbnail(const char* pchModel, char* pchBuffer, uint32_t unBufferSize,
                                     Error* peError) override;
    uint32_t GetRenderModelFilePath(const char* pchModel, char* pchBuffer, uint32_t unBufferSize,
                                    Error* peError) override;
    const char* GetRenderModelErrorName(Error eError) override;

    // The id returned here is what the texture loads above expect as nTextureId.
    vr::TextureID_t FindOrAddTextureFile(const char* pchPath,
                                         const vr::TextureOptions_t* pOptions) override;
    // Differs from GetComponentStateForDevicePath in how the device is named: by its property
    // container instead of by a path.
    bool GetComponentStateForResolvedDevice(const char* pchModel, const char* pchComponent,
                                            vr::PropertyContainerHandle_t ulDevice,
                                            const vr::ControllerModeState_t* pMode,
                                            vr::ComponentState_t* pState) override;
    bool FindComponentForInputSource(const char* pchModel, vr::PathHandle_t ulSource,
                                     char* pchBuffer, uint32_t unBufferSize) override;
    bool ComponentUsesInputSource(const char* pchModel, const char* pchComponent,
                                  vr::PathHandle_t ulSource) override;
    bool GetComponentStateForInput(const char* pchModel, const char* pchComponent,
                                   const vr::PathHandle_t* pulSource,
                                   const vr::ComponentInput_t& input,
                                   const vr::ControllerModeState_t* pMode,
                                   vr::ComponentState_t* pState) override;
    // The results go into a vector and a string that the caller owns, so nothing has to be given
    // back through a Free call.
    bool LoadTextureImageData(vr::TextureID_t nTextureId, std::vector<uint8_t>* pBytes,
                              std::string* psMimeType) override;
    void ClearModelInfoCaches() override;
    void ClearDeviceModelInfoCache() override;

private:
    struct Tables_t;

    // The result is shared and const: a caller that holds it can go on reading while
    // ClearModelInfoCaches runs, and cannot change it for others. Writing struct in the return
    // type also declares ModelInfo_t at global scope, which spares an include.
    std::shared_ptr<const struct ModelInfo_t>
    GetModelInfo(const char* pchModel, vr::PropertyContainerHandle_t ulDevice = 0);
    std::shared_ptr<const struct ComponentInfo_t>
    FindComponent(const char* pchModel, const char* pchComponent,
                  vr::PropertyContainerHandle_t ulDevice = 0);

    std::unique_ptr<Tables_t> m_pTables;
};
