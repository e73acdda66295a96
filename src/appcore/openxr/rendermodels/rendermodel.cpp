/*
 * Implements render model handles, their node states and the spaces that follow their devices.
 * Creating a model runs Init, which takes the device's model name and lists its animatable nodes,
 * and the later calls work from that copy. The order of the node names is shared: element i of a
 * state array belongs to name i, and the asset's node properties use the same order. Asking for a
 * model's properties converts it through the asset cache, which has to happen before an asset can
 * be made from its UUID.
 */
#include "appcore/openxr/rendermodels/rendermodel.h"

#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/core/entrypoints.h"
#include "appcore/openxr/instance/deviceproperties.h"
#include "appcore/openxr/rendermodels/assetcache.h"
#include "appcore/openxr/session/session.h"
#include "appcore/openxr/spaces/space.h"
#include "tandril/internal/rendermodelsinternal.h"
#include "tandril/propertyaccessor.h"

using namespace vr;

namespace {

/// Follows a model's device while the application has the input focus.
class CQxrRenderModelSpace final : public CQxrSpace {
public:
    // Takes the device's index and not the model, so the space goes on working after the model's
    // handle is destroyed. The session is held by reference and has to outlive it.
    CQxrRenderModelSpace(const CQxrSession& session, TrackedDeviceIndex_t unDevice)
        : CQxrSpace(XrPoseIdentity()), m_session(session), m_unDevice(unDevice) {}

private:
    // Checked at each call, so the space loses its location when focus goes and regains it when
    // focus returns, with no need to create it again.
    Location_t LocateOrigin(XrTime nTime) const override {
        return m_session.GetState() == XR_SESSION_STATE_FOCUSED
                   ? LocateDevicePose(m_unDevice, nTime)
                   : Location_t{};
    }

    const CQxrSession& m_session;
    const TrackedDeviceIndex_t m_unDevice;
};

std::vector<std::string> ListAnimatableNodes(const char* pchModel) {
    IVRRenderModels& models = *vr_internal::VRRenderModels();
    std::vector<std::string> names;
    const uint32_t unCount = models.GetModelComponentCount(pchModel);
    for (uint32_t unIndex = 0; unIndex < unCount; ++unIndex) {
        // The first call, with no buffer, gives the size including the terminator, and the second
        // fills the buffer. For "tip" that is 4 characters. A size of zero leaves the buffer
        // empty, which the check below skips.
        std::string sBuffer(models.GetModelComponentName(pchModel, unIndex, nullptr, 0), 0);
        models.GetModelComponentName(pchModel, unIndex, sBuffer.data(), sBuffer.size());
        // Reading it as a C string drops the terminator that the buffer's own length counts, so
        // the stored name is "tip" with 3 characters and compares equal to other strings.
        const char* pchName = sBuffer.c_str();
        if (sBuffer.empty())
            LogWithLevel(LogLevel_Warning,
                         "[xrRenderModel] Failed to get name for component index: %i. Skipping.",
                         unIndex);
        else if (!models.GetModelComponentRenderModelName(pchModel, pchName, nullptr, 0))
            LogWithLevel(
                LogLevel_Warning,
                "[xrRenderModel] Component was not a render model component: %s. Skipping.",
                pchName);
        else
            names.push_back(pchName);
    }
    return names;
}

} // namespace

// Has to succeed before the other members are of use, since the name and the nodes are empty until
// then. Both are read once, so a device that changes its model later does not alter this object.
XrResult CQxrRenderModelEXT::Init() {
    m_sName = GetTrackedDeviceStringProperty(m_unDevice, Prop_RenderModelName_String);
    if (m_sName.empty())
        return QXR_ERROR(XR_ERROR_RENDER_MODEL_ID_INVALID_EXT,
                         "[xrRenderModel] Requested ID did not have a valid render model");
    m_nodeNames = ListAnimatableNodes(m_sName.c_str());
    LogInfo("[xrRenderModel] Initializing render model for %s with %zu nodes", m_sName.c_str(),
            m_nodeNames.size());
    for (const std::string& sNode : m_nodeNames)
        LogInfo("[xrRenderModel] \t %s", sNode.c_str());
    return XR_SUCCESS;
}

// The span must not be longer than the list of node names, as the loop indexes that list without a
// check. The entry point ensures this by comparing the counts.
void CQxrRenderModelEXT::ReadNodeStates(std::span<XrRenderModelNodeStateEXT> states) const {
    const PropertyContainerHandle_t ulDevice =
        CPropertyAccessor(vr_internal::VRProperties()).TrackedDeviceToPropertyContainer(m_unDevice);
    // Zeroed, so the components are asked for in their default mode, with no scroll wheel showing.
    const ControllerModeState_t mode{};
    for (size_t unNode = 0; unNode < states.size(); ++unNode) {
        const char* pchNode = m_nodeNames[unNode].c_str();
        // Left unset here and read only after the call has filled it.
        ComponentState_t state;
        if (vr_internal::VRRenderModelsInternal()->GetComponentStateForResolvedDevice(
                m_sName.c_str(), pchNode, ulDevice, &mode, &state))
            states[unNode] = {HmdMatrix34ToXrPose(state.xfComponentModelToDevice),
                              (state.unFlags & ComponentState_Visible) != 0};
        else
            LogWithLevel(LogLevel_Warning, "[xrRenderModel] Failed to get state for: %s - %s",
                         m_sName.c_str(), pchNode);
    }
}

XrResult qxr_xrCreateRenderModelEXT(XrSession hSession, const XrRenderModelCreateInfoEXT* pInfo,
                                    XrRenderModelEXT* phModel) {
    QXR_REQUIRE(CQxrSession, session, hSession);
    if (!pInfo)
        return QXR_ERROR(XR_ERROR_VALIDATION_FAILURE, "[xrRenderModel] createInfo was nullptr");
    QXR_VALIDATE(IsValidStructure(pInfo) && phModel);
    // The null id is 0, which as a device index would mean the headset, so it has to be refused
    // before the conversion to an index.
    if (pInfo->renderModelId == XR_NULL_RENDER_MODEL_ID_EXT)
        return QXR_ERROR(XR_ERROR_RENDER_MODEL_ID_INVALID_EXT,
                         "[xrRenderModel] invalid render model id");

    auto pModel =
        std::make_unique<CQxrRenderModelEXT>(session, TrackedDeviceIndex_t(pInfo->renderModelId));
    // Runs before the model is registered, so a failure frees the object here and the application
    // never receives a handle to it.
    if (const XrResult eResult = pModel->Init())
        return QXR_ERROR(eResult, "[xrRenderModel] failed to initialize xrRenderModelEXT");
    *phModel = session.RegisterChild(std::move(pModel)).GetHandle();
    return XR_SUCCESS;
}

XrResult qxr_xrDestroyRenderModelEXT(XrRenderModelEXT hModel) {
    QXR_REQUIRE(CQxrRenderModelEXT, model, hModel);
    model.Destroy();
    return XR_SUCCESS;
}

XrResult qxr_xrGetRenderModelPropertiesEXT(XrRenderModelEXT hModel,
                                           const XrRenderModelPropertiesGetInfoEXT* pInfo,
                                           XrRenderModelPropertiesEXT* pProperties) {
    if (!pProperties)
        return QXR_ERROR(XR_ERROR_VALIDATION_FAILURE, "[xrRenderModel] parameter was nullptr");
    QXR_REQUIRE(CQxrRenderModelEXT, model, hModel);
    QXR_VALIDATE(IsValidOrNull(pInfo) && IsValidStructure(pProperties));
    // Written before the conversion, so the count is there even if making the UUID fails. It is
    // the exact length that the state and asset property calls demand.
    pProperties->animatableNodeCount = uint32_t(model.GetNodeNames().size());
    // The first request for a model can take long, as it waits for the meshes to load. Later ones
    // are a lookup.
    return CQxrRenderModelAssetCache::Get().GetOrCreateAssetUuid(
        model.GetName(), model.GetNodeNames(), pProperties->cacheId);
}

XrResult qxr_xrGetRenderModelStateEXT(XrRenderModelEXT hModel,
                                      const XrRenderModelStateGetInfoEXT* pInfo,
                                      XrRenderModelStateEXT* pState) {
    QXR_REQUIRE(CQxrRenderModelEXT, model, hModel);
    if (!pInfo || !pState)
        return QXR_ERROR(XR_ERROR_VALIDATION_FAILURE, "[xrRenderModel] Parameter was nullptr");
    QXR_VALIDATE(IsValidStructure(pInfo) && IsValidStructure(pState));
    // Must be equal, not just large enough, because each state is matched to a node name by
    // position.
    if (pState->nodeStateCount != model.GetNodeNames().size())
        return QXR_ERROR(XR_ERROR_VALIDATION_FAILURE,
                         "[xrRenderModel] nodeStateCount was not equal to animatableNodeCount");
    // A model without separate nodes has a count of zero and may pass a null array.
    QXR_VALIDATE(pState->nodeStateCount == 0 || pState->nodeStates);
    model.ReadNodeStates({pState->nodeStates, pState->nodeStateCount});
    return XR_SUCCESS;
}

XrResult qxr_xrCreateRenderModelSpaceEXT(XrSession hSession,
                                         const XrRenderModelSpaceCreateInfoEXT* pInfo,
                                         XrSpace* phSpace) {
    // Comes first because the model's handle is read out of this structure below.
    if (!IsValidStructure(pInfo))
        return QXR_ERROR(
            XR_ERROR_VALIDATION_FAILURE,
            "[xrRenderModel] createInfo was invalid (either nullptr or mismatched type)");
    QXR_REQUIRE(CQxrSession, session, hSession);
    QXR_REQUIRE(CQxrRenderModelEXT, model, pInfo->renderModel);
    QXR_VALIDATE(phSpace);
    *phSpace =
        session.RegisterChild(std::make_unique<CQxrRenderModelSpace>(session, model.GetDevice()))
            .GetHandle();
    return XR_SUCCESS;
}
