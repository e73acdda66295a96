/*
 * Answers render model requests by checking the arguments and passing them on to the tables behind
 * m_pTables, which hold model information, meshes and textures. Init creates the tables and
 * Shutdown destroys them; without them, requests that need them yield an error, 0, false or null.
 * m_pTables is read without a lock, so Init and Shutdown have to run while no other call is under
 * way. Component queries go through FindComponent, and the calls for a component's state differ in
 * where the input comes from before ComputeComponentState does the work.
 */
#include "vrcommon/rendermodels/rendermodelmanager.h"

#include "tandril/containerhandles.h"
#include "vrcommon/names/enumnames.h"
#include "vrcommon/rendermodels/componentstate.h"
#include "vrcommon/rendermodels/meshtable.h"
#include "vrcommon/rendermodels/modelcatalog.h"
#include "vrcore/files.h"
#include "vrcore/strings.h"
#include "vrcore/threadwatchdog.h"

using namespace vr;
using Error = EVRRenderModelError;

namespace {

// No text means an invalid model, while an empty text is a success. The returned size is what the
// text needs, not what was copied: 20 for a buffer of 8 gives BufferTooSmall and tells the caller
// how much to provide. The error pointer may be null.
uint32_t CopyText(const std::optional<std::string>& sText, char* pchBuffer, uint32_t unBufferSize,
                  Error* peError) {
    const uint32_t unSize = sText ? CopyStringToBuffer(*sText, pchBuffer, unBufferSize) : 0;
    if (peError) {
        *peError = !sText                  ? VRRenderModelError_InvalidModel
                   : unSize > unBufferSize ? VRRenderModelError_BufferTooSmall
                                           : VRRenderModelError_None;
    }
    return unSize;
}

} // namespace

// The order of the members matters. The thread comes first because both tables take a reference to
// it as they are constructed, and the textures precede the meshes, which refer to them.
struct CRenderModelManager::Tables_t {
    Tables_t(IVRSettings& settings, IVRResourcesInternal& resources, IVRPaths& pathInterface,
             IAppCoreInternal* pAppCore)
        : paths(&pathInterface), catalog(resources, pathInterface, pAppCore),
          textures(*pLoadThread), meshes(*pLoadThread, textures, settings) {}

    /// The thread's jobs write to the tables.
    ~Tables_t() { pLoadThread.reset(); }

    // As the first member it would be destroyed last, after the tables that its jobs use. The
    // destructor therefore resets it by hand, which stops and joins the thread while the tables
    // still exist.
    std::unique_ptr<CRenderModelLoadThread> pLoadThread =
        std::make_unique<CRenderModelLoadThread>();
    const CPathAccessor paths;
    CModelCatalog catalog;
    CTextureTable textures;
    CMeshTable meshes;
};

// Defaulted at a point where Tables_t is complete, so that m_pTables can be created and destroyed
// from here.
CRenderModelManager::CRenderModelManager() = default;
CRenderModelManager::~CRenderModelManager() = default;

bool CRenderModelManager::Init(IVRSettings& settings, IVRResourcesInternal& resources,
                               IVRPaths& paths, IAppCoreInternal* pAppCore) {
    // The catalogue keeps a reference to the resources and the raw application core pointer, so
    // both must live until Shutdown. On a second Init the new tables are built before the old ones
    // go.
    m_pTables = std::make_unique<Tables_t>(settings, resources, paths, pAppCore);
    return true;
}

void CRenderModelManager::Shutdown() {
    // Waits for a job that is running, since the tables join their thread as they are destroyed.
    m_pTables.reset();
}

// The pointer is not remembered without tables, so this has to follow Init and be repeated after
// another one. Ownership stays with the caller.
void CRenderModelManager::SetDeviceSimulation(IDeviceSimulation* pSimulation) {
    if (m_pTables)
        m_pTables->catalog.SetDeviceSimulation(pSimulation);
}

Error CRenderModelManager::LoadRenderModel_Async(const char* pchModel, RenderModelMesh_t** ppMesh) {
    const CThreadWatchdogLocation location("CRenderModelManager::LoadRenderModel_Async");
    // Tested apart from the other arguments, because the next branch writes through this pointer.
    if (!ppMesh)
        return VRRenderModelError_InvalidArg;
    // EmptyIfNull lets one test cover both a null and an empty name.
    if (!m_pTables || !*EmptyIfNull(pchModel)) {
        *ppMesh = nullptr;
        return VRRenderModelError_InvalidArg;
    }
    // Loads the file of the model that is shown in this one's place, so the mesh can come from
    // another path than the one GetRenderModelFilePath reports.
    return m_pTables->meshes.LoadMesh(m_pTables->catalog.GetShownModelPath(pchModel), *ppMesh);
}

void CRenderModelManager::FreeRenderModel(RenderModelMesh_t* pMesh) {
    if (m_pTables && pMesh)
        m_pTables->meshes.FreeMesh(pMesh);
}

Error CRenderModelManager::LoadTextureMap_Async(TextureID_t nTextureId,
                                                RenderModelTexture_t** ppTexture) {
    return m_pTables && ppTexture ? m_pTables->textures.LoadTextureMap(nTextureId, *ppTexture)
                                  : VRRenderModelError_InvalidArg;
}

void CRenderModelManager::FreeTexture(RenderModelTexture_t* pTexture) {
    if (m_pTables && pTexture)
        m_pTables->textures.FreeTextureMap(pTexture);
}

Error CRenderModelManager::LoadDeviceTexture_Async(TextureID_t nTextureId, void* pDevice,
                                                   void** ppDeviceTexture) {
    if (!m_pTables || !pDevice || !ppDeviceTexture)
        return VRRenderModelError_InvalidArg;
    gpu::ITexture* pTexture = nullptr;
    // The device arrives as an untyped pointer that must really be a gpu::IDevice, as the cast
    // cannot check it.
    const Error eError = m_pTables->textures.LoadDeviceTexture(
        nTextureId, *static_cast<gpu::IDevice*>(pDevice), pTexture);
    // The caller's pointer is left alone while the texture loads, so polling does not overwrite
    // it. Any other result writes it, and a failure for which the table set no texture writes
    // null.
    if (eError != VRRenderModelError_Loading)
        *ppDeviceTexture = pTexture;
    return eError;
}

// Fills a texture that the caller already has, which must really be a gpu::ITexture.
Error CRenderModelManager::LoadIntoDeviceTexture_Async(TextureID_t nTextureId,
                                                       void* pDeviceTexture) {
    if (!m_pTables || !pDeviceTexture)
        return VRRenderModelError_InvalidArg;
    return m_pTables->textures.LoadIntoDeviceTexture(nTextureId,
                                                     *static_cast<gpu::ITexture*>(pDeviceTexture));
}

void CRenderModelManager::FreeDeviceTexture(void* pDeviceTexture) {
    if (m_pTables && pDeviceTexture)
        m_pTables->textures.FreeDeviceTexture(static_cast<gpu::ITexture*>(pDeviceTexture));
}

TextureID_t CRenderModelManager::FindOrAddTextureFile(const char* pchPath,
                                                      const TextureOptions_t* pOptions) {
    // The file has to exist when it is added, or no id is given out for it.
    if (!m_pTables || !FileExists(EmptyIfNull(pchPath)))
        return k_nInvalidTextureId;
    // Null options mean a default TextureOptions_t.
    return m_pTables->textures.FindOrAddTexture(pchPath, pOptions ? *pOptions : TextureOptions_t());
}

bool CRenderModelManager::LoadTextureImageData(TextureID_t nTextureId, std::vector<uint8_t>* pBytes,
                                               std::string* psMimeType) {
    // Both output pointers are tested before they are dereferenced in the last operand.
    return m_pTables && pBytes && psMimeType &&
           m_pTables->textures.LoadTextureImageData(nTextureId, *pBytes, *psMimeType);
}

uint32_t CRenderModelManager::GetRenderModelListName(uint32_t unIndex, char* pchBuffer,
                                                     uint32_t unBufferSize) {
    if (!m_pTables)
        return 0;
    // This is a copy of the list, so the bounds check and the read see the same names even if
    // another thread changes the catalogue in between.
    const std::vector<std::string> names = m_pTables->catalog.EnsureRenderModelList();
    return unIndex < names.size() ? CopyStringToBuffer(names[unIndex], pchBuffer, unBufferSize) : 0;
}

uint32_t CRenderModelManager::GetRenderModelListCount() {
    return m_pTables ? m_pTables->catalog.EnsureRenderModelList().size() : 0;
}

uint32_t CRenderModelManager::GetRenderModelThumbnail(const char* pchModel, char* pchBuffer,
                                                      uint32_t unBufferSize, Error* peError) {
    const auto pInfo = GetModelInfo(pchModel);
    // A known model without a thumbnail gives an empty text and no error; only a null record is
    // reported as an invalid model.
    return CopyText(pInfo ? std::optional(pInfo->sThumbnail) : std::nullopt, pchBuffer,
                    unBufferSize, peError);
}

uint32_t CRenderModelManager::GetRenderModelFilePath(const char* pchModel, char* pchBuffer,
                                                     uint32_t unBufferSize, Error* peError) {
    // Stays empty without tables or a name, which CopyText reports as an invalid model. Whether
    // the file exists is not checked, so an unknown name still yields a path and no error.
    std::optional<std::string> sPath;
    if (m_pTables && pchModel)
        sPath = m_pTables->catalog.GetRenderModelAbsolutePath(pchModel);
    return CopyText(sPath, pchBuffer, unBufferSize, peError);
}

// Needs no tables, so it also works before Init and after Shutdown.
const char* CRenderModelManager::GetRenderModelErrorName(Error eError) {
    return EVRRenderModelErrorToString(eError);
}

std::shared_ptr<const ModelInfo_t>
CRenderModelManager::GetModelInfo(const char* pchModel, PropertyContainerHandle_t ulDevice) {
    if (!m_pTables)
        return nullptr;
    // A handle of 0 stands for no device and gives the model's own record. Any other handle gives
    // one whose input paths suit that device.
    return ulDevice ? m_pTables->catalog.GetModelInfoForDevice(ulDevice, pchModel)
                    : m_pTables->catalog.GetModelInfo(pchModel);
}

std::shared_ptr<const ComponentInfo_t>
CRenderModelManager::FindComponent(const char* pchModel, const char* pchComponent,
                                   PropertyContainerHandle_t ulDevice) {
    const auto pInfo = GetModelInfo(pchModel, ulDevice);
    // The result points at the component but shares ownership of the whole record, so it stays
    // valid even if the caches are cleared meanwhile. When the component is not found the pointer
    // is null though it may still own the record, so callers have to test the pointer itself.
    return {pInfo, pInfo && pchComponent ? pInfo->FindComponentByName(pchComponent) : nullptr};
}

uint32_t CRenderModelManager::GetModelComponentCount(const char* pchModel) {
    const auto pInfo = GetModelInfo(pchModel);
    return pInfo ? pInfo->components.size() : 0;
}

uint32_t CRenderModelManager::GetModelComponentName(const char* pchModel, uint32_t unIndex,
                                                    char* pchBuffer, uint32_t unBufferSize) {
    const auto pInfo = GetModelInfo(pchModel);
    // The index follows the order of the components in the record, and one past the end gives 0.
    return pInfo && unIndex < pInfo->components.size()
               ? CopyStringToBuffer(pInfo->components[unIndex].sName, pchBuffer, unBufferSize)
               : 0;
}

uint64_t CRenderModelManager::GetModelComponentButtonMask(const char* pchModel,
                                                          const char* pchComponent) {
    const auto pComponent = FindComponent(pchModel, pchComponent);
    // A result of 0 can mean an unknown component as well as one without a button or axis in
    // range.
    return pComponent ? pComponent->GetButtonMask() : 0;
}

uint32_t CRenderModelManager::GetModelComponentRenderModelName(const char* pchModel,
                                                               const char* pchComponent,
                                                               char* pchBuffer,
                                                               uint32_t unBufferSize) {
    const auto pComponent = FindComponent(pchModel, pchComponent);
    // What is copied is the absolute path of the component's file, not a short name. A component
    // without a file gives 0, just as an unknown one does.
    return pComponent && !pComponent->sModelPath.empty()
               ? CopyStringToBuffer(pComponent->sModelPath, pchBuffer, unBufferSize)
               : 0;
}

bool CRenderModelManager::ModelHasComponent(const char* pchModel, const char* pchComponent) {
    return FindComponent(pchModel, pchComponent) != nullptr;
}

bool CRenderModelManager::FindComponentForInputSource(const char* pchModel, PathHandle_t ulSource,
                                                      char* pchBuffer, uint32_t unBufferSize) {
    // The buffer is required, as it is the only way to return the name. It is emptied before the
    // search, so that a caller who ignores the result reads no stale name.
    if (!pchBuffer || unBufferSize == 0)
        return false;
    *pchBuffer = '\0';
    const auto pInfo = GetModelInfo(pchModel);
    const ComponentInfo_t* pComponent = pInfo ? pInfo->FindComponentBySource(ulSource) : nullptr;
    // True only when the whole name fits. A name that needs 8 bytes fits a buffer of 8, but not
    // one of 7.
    return pComponent &&
           CopyStringToBuffer(pComponent->sName, pchBuffer, unBufferSize) <= unBufferSize;
}

bool CRenderModelManager::ComponentUsesInputSource(const char* pchModel, const char* pchComponent,
                                                   PathHandle_t ulSource) {
    const auto pComponent = FindComponent(pchModel, pchComponent);
    return pComponent && pComponent->UsesSource(ulSource);
}

bool CRenderModelManager::GetComponentStateForDevicePath(const char* pchModel,
                                                         const char* pchComponent,
                                                         PathHandle_t ulDevicePath,
                                                         const ControllerModeState_t* pMode,
                                                         ComponentState_t* pState) {
    // The device's property container is itself stored as a property under the device's path in
    // the root container. A handle of 0 means that there is no such device, and the call fails
    // before any model is looked up.
    const uint64_t ulDevice =
        m_pTables ? m_pTables->paths.Get<uint64_t>(k_ulRootPathContainer, ulDevicePath) : 0;
    return ulDevice &&
           GetComponentStateForResolvedDevice(pchModel, pchComponent, ulDevice, pMode, pState);
}

bool CRenderModelManager::GetComponentStateForResolvedDevice(const char* pchModel,
                                                             const char* pchComponent,
                                                             PropertyContainerHandle_t ulDevice,
                                                             const ControllerModeState_t* pMode,
                                                             ComponentState_t* pState) {
    // The handle goes into the lookup too, so that the paths read below are those of the real
    // device where it simulates another.
    const auto pComponent = FindComponent(pchModel, pchComponent, ulDevice);
    // The caller's state is untouched on failure. A component that was found also proves that
    // m_pTables is set, so it is used below without another test.
    if (!pComponent || !pState)
        return false;
    *pState = ComputeComponentState(
        *pComponent, ComponentInputFromPaths(*pComponent, m_pTables->paths, ulDevice), pMode);
    return true;
}

bool CRenderModelManager::GetComponentStateForControllerState(
    const char* pchModel, const char* pchComponent, const VRControllerState_t* pControllerState,
    const ControllerModeState_t* pMode, ComponentState_t* pState) {
    // No device is known here, so the component comes from the model's own record and not from one
    // adapted to a device.
    const auto pComponent = FindComponent(pchModel, pchComponent);
    if (!pComponent || !pState)
        return false;
    *pState = ComputeComponentState(
        *pComponent, ComponentInputFromControllerState(*pComponent, pControllerState), pMode);
    return true;
}

bool CRenderModelManager::GetComponentStateForInput(const char* pchModel, const char* pchComponent,
                                                    const PathHandle_t* pulSource,
                                                    const ComponentInput_t& input,
                                                    const ControllerModeState_t* pMode,
                                                    ComponentState_t* pState) {
    // The input comes from the caller, and ComponentInputFromCaller fits it to this component with
    // the given source before the state is computed.
    const auto pComponent = FindComponent(pchModel, pchComponent);
    if (!pComponent || !pState)
        return false;
    *pState = ComputeComponentState(*pComponent,
                                    ComponentInputFromCaller(*pComponent, pulSource, input), pMode);
    return true;
}

// Records already handed out stay valid, because their holders share ownership with the cache.
void CRenderModelManager::ClearModelInfoCaches() {
    if (m_pTables)
        m_pTables->catalog.ClearModelInfoCaches();
}

// Meant for the records adapted to a device, which the catalogue keeps in a map apart from those
// stored by name.
void CRenderModelManager::ClearDeviceModelInfoCache() {
    if (m_pTables)
        m_pTables->catalog.ClearDeviceModelInfoCache();
}
