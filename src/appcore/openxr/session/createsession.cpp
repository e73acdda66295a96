/*
 * Creates the one session that an instance may have. The next chain is searched for a graphics
 * binding struct, from which the binding is made, or a headless one if there is no struct. The
 * session takes the binding, the compositor is made for the session, and the session's Init takes
 * the compositor. The session is registered and its handle written only when all of this has
 * succeeded, so an earlier failure leaves the instance without a session.
 */
#include "appcore/openxr/backends/headless.h"
#include "appcore/openxr/bindings/binding.h"
#include "appcore/openxr/bindings/graphicsrequirements.h"
#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/core/entrypoints.h"
#include "appcore/openxr/session/session.h"

#include <utility>

namespace {

constexpr XrStructureType k_graphicsBindingTypes[] = {
    XR_TYPE_GRAPHICS_BINDING_OPENGL_WIN32_KHR,
    XR_TYPE_GRAPHICS_BINDING_OPENGL_XLIB_KHR,
    XR_TYPE_GRAPHICS_BINDING_OPENGL_XCB_KHR,
    XR_TYPE_GRAPHICS_BINDING_OPENGL_WAYLAND_KHR,
    XR_TYPE_GRAPHICS_BINDING_OPENGL_ES_ANDROID_KHR,
    XR_TYPE_GRAPHICS_BINDING_VULKAN_KHR,
    XR_TYPE_GRAPHICS_BINDING_D3D11_KHR,
    XR_TYPE_GRAPHICS_BINDING_D3D12_KHR,
    XR_TYPE_GRAPHICS_BINDING_EGL_MNDX};

// Expects pFound to be null on entry, and leaves it null if the chain has no graphics binding.
// That is not an error here: CreateBinding decides whether the session may be headless.
XrResult FindGraphicsBinding(const XrSessionCreateInfo& info, const XrBaseInStructure*& pFound) {
    for (auto* pLink = static_cast<const XrBaseInStructure*>(info.next); pLink;
         pLink = pLink->next) {
        // Unknown structs are skipped with a warning. The exchange stores each binding and returns
        // the one before it, so with a D3D11 struct followed by a Vulkan one, the second finds the
        // first and the call fails.
        if (std::ranges::count(k_graphicsBindingTypes, pLink->type) == 0)
            LogWithLevel(
                LogLevel_Warning,
                "xrCreateSession: Ignoring unsupported structs in next chain of type: %d\n",
                pLink->type);
        else if (std::exchange(pFound, pLink))
            return QXR_ERROR(XR_ERROR_GRAPHICS_DEVICE_INVALID,
                             "xrCreateSession: Only one graphics binding is allowed");
    }
    return XR_SUCCESS;
}

XrResult CreateBinding(CQxrInstance& instance, const XrBaseInStructure* pStructure,
                       std::unique_ptr<IXrBinding>& pBinding) {
    if (!pStructure) {
        if (!instance.IsEnabled(EExtension::MND_headless))
            return QXR_ERROR(XR_ERROR_GRAPHICS_DEVICE_INVALID,
                             "xrCreateSession: No binding struct was provided");
        pBinding = std::make_unique<CQxrGraphicsBindingHeadless>();
        return XR_SUCCESS;
    }

    const CQxrInstance::GraphicsQueries_t& queries = instance.GetGraphicsQueries();
    // Checked before GetGraphicsRequirements() is dereferenced below, here and in
    // CreateSessionCompositor.
    if (!queries.bRequirements)
        return QXR_ERROR(
            XR_ERROR_GRAPHICS_REQUIREMENTS_CALL_MISSING,
            "xrCreateSession: failed to call xr*GetGraphicsRequirements before xrCreateSession\n");
    // Vulkan needs a second query beforehand, the one that names the physical device.
    if (pStructure->type == XR_TYPE_GRAPHICS_BINDING_VULKAN_KHR && !queries.bVulkanDevice)
        return QXR_ERROR(
            XR_ERROR_VALIDATION_FAILURE,
            "xrCreateSession: failed to call xrGetVulkanGraphicsDevice before xrCreateSession");
    pBinding = instance.GetGraphicsRequirements()->CreateXrBinding(*pStructure);
    if (!pBinding)
        return QXR_ERROR(XR_ERROR_GRAPHICS_DEVICE_INVALID,
                         "xrCreateSession: Failed to create binding");
    // The struct is used twice: first to make the binding, then to initialize it. A binding that
    // fails here is still in pBinding, and goes when the caller returns.
    if (const XrResult eResult = pBinding->Init(*pStructure); XR_FAILED(eResult))
        return QXR_REFUSAL(eResult, "xrCreateSession: Failed to initialize binding");
    return XR_SUCCESS;
}

// The compositor is built on a reference to the session, so the session must exist first and must
// outlive it.
XrResult CreateSessionCompositor(CQxrSession& session, bool bHeadless,
                                 std::unique_ptr<CQxrCompositor>& pCompositor) {
    if (bHeadless)
        pCompositor = std::make_unique<CQxrCompositorHeadless>(session);
    else
        pCompositor = session.GetInstance().GetGraphicsRequirements()->CreateCompositor(session);
    // A back-end that gives no compositor is reported as an invalid device, instead of being
    // dereferenced.
    return pCompositor ? pCompositor->Init() : XR_ERROR_GRAPHICS_DEVICE_INVALID;
}

} // namespace

XrResult qxr_xrCreateSession(XrInstance hInstance, const XrSessionCreateInfo* pInfo,
                             XrSession* phSession) {
    QXR_REQUIRE(CQxrInstance, instance, hInstance);
    QXR_VALIDATE(IsValidStructure(pInfo) && phSession);
    if (pInfo->systemId == XR_NULL_SYSTEM_ID)
        return XR_ERROR_SYSTEM_INVALID;
    if (pInfo->systemId != instance.GetSystemId())
        return QXR_ERROR(XR_ERROR_SYSTEM_INVALID,
                         "xrCreateSession: bad system ID. Arg (%lu), Instance( %lu ) ",
                         pInfo->systemId, instance.GetSystemId());

    // One lock for all instances, held until the session is registered. Otherwise two threads
    // could both count zero sessions and both create one.
    static std::mutex s_creationMutex;
    const std::lock_guard lock(s_creationMutex);
    if (instance.CountChildren<CQxrSession>() != 0)
        return QXR_ERROR(XR_ERROR_LIMIT_REACHED,
                         "xrCreateSession: Reached limit of supported number of sessions");

    const XrBaseInStructure* pStructure = nullptr;
    std::unique_ptr<IXrBinding> pBinding;
    QXR_TRY(FindGraphicsBinding(*pInfo, pStructure));
    QXR_TRY(CreateBinding(instance, pStructure, pBinding));

    auto pSession = std::make_unique<CQxrSession>(instance, std::move(pBinding));
    // Declared after pSession, so that on failure it is destroyed first, while the session it
    // refers to is still there.
    std::unique_ptr<CQxrCompositor> pCompositor;
    // The binding has been moved into the session by now, but a null pStructure still tells that
    // the session is headless.
    if (const XrResult eResult = CreateSessionCompositor(*pSession, !pStructure, pCompositor);
        XR_FAILED(eResult))
        return QXR_ERROR(eResult, "xrCreateSession: Failed to create compositor");
    if (const XrResult eResult = pSession->Init(std::move(pCompositor)); XR_FAILED(eResult))
        return QXR_REFUSAL(eResult, "xrCreateSession: Failed to create session");
    *phSession = instance.RegisterChild(std::move(pSession)).GetHandle();
    return XR_SUCCESS;
}
