/*
 * Connects to a running server, sets up a renderer on the GPU and drives the composition passes by
 * hand. StartPasses must come first, as it makes the back buffer and the passes that Record uses.
 * Submit puts a picture into an eye's texture, and FinishOnGpu switches to the asynchronous cycle.
 * Record then writes a frame into the deferred context, and Execute runs it and waits. The public
 * frame, eyes and systemLayer carry the settings from one step to the next.
 */
#include "support/composition/compositionrig.h"

#include "scenemixer/passes/passsupport.h"
#include "tandril/extendeddisplay.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"

#include <stdexcept>

using namespace vr;

namespace support {
namespace {

void Require(bool bCondition, const char* pchWhat) {
    if (!bCondition)
        throw std::runtime_error(std::string("The composition rig has no ") + pchWhat);
}

/// Leaves out what would start a compositor.
void* FindInterface(const char* pchVersion) {
    const std::string_view svVersion = pchVersion;
    const bool bOfCompositor =
        svVersion.starts_with("IVROverlay") || svVersion.starts_with("IVRDriverDirect");
    return bOfCompositor ? nullptr : VR_GetGenericInterface(pchVersion, nullptr);
}

} // namespace

CCompositionRig::CCompositionRig() {
    Require(VR_Init(VRApplication_Background) == VRInitError_None, "server");
    InitInterfaceContext(FindInterface, true);
    Require(vr_internal::VRExtendedDisplay() && compositorState.Init() && systemLayerState.Init(),
            "headset");
    // Puts the default state into the shared block, whatever it held before. What Lock returns
    // lives until the end of this statement, so the construction is finished before it goes.
    std::construct_at(systemLayerState.Lock().Get());

    pDevice = gpu::CreateDevice();
    Require(bool(pDevice), "GPU");
    m_pDeferredContext = pDevice->CreateDeferredContext();
    Require(renderer.Init(*pDevice, pDevice->GetImmediateContext(), m_pDeferredContext.Get(),
                          vr_internal::VRResources()),
            "renderer");

    frame.flSceneVisibility = 1;
    for (const EVREye eEye : k_bothEyes) {
        frame.eyes[eEye].matEyeToHead =
            Matrix44_FromMatrix34(VRSystem()->GetEyeToHeadTransform(eEye));
        eyes[eEye].layer.matProjection = VRSystem()->GetProjectionMatrix(eEye, 0.1f, 1000);
    }
}

CCompositionRig::~CCompositionRig() {
    // The context goes first, because its interfaces came from the server connection that the next
    // call shuts down.
    ClearInterfaceContext();
    VR_ShutdownInternal();
}

void CCompositionRig::StartPasses(PassContext_t context) {
    context.pRenderer = &renderer;
    context.pCompositorState = &compositorState;
    context.pSystemLayerState = &systemLayerState;
    int32_t nX = 0, nY = 0;
    vr_internal::VRExtendedDisplay()->GetWindowBounds(&nX, &nY, &context.unDisplayWidth,
                                                      &context.unDisplayHeight);
    backBuffer = MakeTexture(renderer, context.unDisplayWidth, context.unDisplayHeight,
                             {.flags = {.bRenderable = true}});
    // With a driver that takes the frames directly, the passes are not given the back buffer at
    // their start, though Record still hands it to BeginFrame.
    if (!context.pDriverDirect)
        context.pBackBuffer = backBuffer;
    pPasses = std::make_unique<CComposition>();
    Require(pPasses->Init(context) == VRInitError_None, "passes");
    pPasses->PreparePanelPipelines();
}

void CCompositionRig::Submit(EVREye eEye, const Image_t& picture, uint32_t unIndex,
                             bool bTypedSrgb) {
    COwnedTexture& texture = m_textures[eEye][unIndex];
    TextureCreateInfo info = DescribeColorTarget("Scene", true);
    info.flags.bTypedFormat = bTypedSrgb;
    texture = MakeTexture(renderer, picture.unWidth, picture.unHeight, info, picture.pixels.data());
    // Waits until the upload is done before the texture's handle goes into the layer for the
    // passes to use.
    pDevice->GetImmediateContext().WaitForIdle();
    eyes[eEye].layer.textures.rulColor[unIndex] = renderer.GetTextureSharedHandle(texture);
    eyes[eEye].layer.textures.unIndex = unIndex;
}

void CCompositionRig::FinishOnGpu(uint32_t unIndex, const HmdMatrix34_t& xfHead) {
    SceneTextureIndexConstantBuffer_t block{};
    if (!m_indexBuffer)
        m_indexBuffer = {renderer, renderer.CreateConstantBuffer(sizeof(block), &m_ulIndexBuffer)};

    SceneTextureFrame_t finished{.unIndex = unIndex};
    for (const EVREye eEye : k_bothEyes) {
        eyes[eEye].bAsynchronous = true;
        eyes[eEye].layer.ulTextureIndexBuffer = m_ulIndexBuffer;
        // The eye's pose in the world is the head's pose times the eye's offset: an unturned head
        // at x = 1 with an eye at 0.03 gives 1.03. Projection and bounds are copied as they are
        // now, so later changes to eyes need another call.
        finished.eyes[eEye] = {.xfEyeToWorld =
                                   xfHead * Matrix34_FromMatrix44(frame.eyes[eEye].matEyeToHead),
                               .matProjection = eyes[eEye].layer.matProjection,
                               .bounds = eyes[eEye].layer.bounds};
    }
    BuildTextureIndexEntry(block, finished);
    block.unCurrentIndex = unIndex;
    renderer.UpdateConstantBuffer(m_indexBuffer, &block);
    pDevice->GetImmediateContext().WaitForIdle();
}

void CCompositionRig::Record(bool bClear) {
    renderer.SetUseDeferredContext(true);
    if (bClear)
        renderer.ClearTexture(backBuffer, nullptr);
    pPasses->BeginFrame(eyes[Eye_Left], backBuffer, 0);
    for (const EVREye eEye : k_bothEyes) {
        // The system layer is drawn at one of two points. Off the panel it comes before the
        // distortion, which is told through bDrawn whether there is a layer to use. On the panel
        // it comes after, over the distorted picture, and bDrawn stays false.
        const bool bOnPanel = pPasses->IsSystemLayerInDistortPass();
        const bool bDrawn = !bOnPanel && pPasses->RenderSystemLayer(eEye, frame, systemLayer);
        pPasses->RenderDistort(eEye, frame, eyes[eEye], bDrawn);
        if (bOnPanel)
            pPasses->RenderSystemLayer(eEye, frame, systemLayer);
    }
    pPasses->EndFrame();
    // Switched back so that the uploads and buffer updates of Submit and FinishOnGpu go to the
    // immediate context again, which is the one they wait for.
    renderer.SetUseDeferredContext(false);
}

void CCompositionRig::Execute() {
    gpu::IContext& context = pDevice->GetImmediateContext();
    context.ExecuteCommandList(*m_pDeferredContext->FinishCommandList(true), false);
    // The read back below needs the frame's results, so the GPU must have finished first.
    context.WaitForIdle();
    pPasses->FlipGhostCorrection();
    pPasses->ReadBackSceneTextureIndex(true);
    pPasses->CompleteMirrorOverlay();
}

void CCompositionRig::TurnBackBuffers() {
    for (COwnedTexture& other : m_otherBackBuffers) {
        if (!other) {
            other = MakeTexture(renderer, backBuffer->unWidth, backBuffer->unHeight,
                                {.flags = {.bRenderable = true}});
        }
    }
    // With A as the back buffer and B and C as the others, the two swaps give B, then C and A. A
    // is thus drawn into again after three calls.
    std::swap(backBuffer, m_otherBackBuffers[0]);
    std::swap(m_otherBackBuffers[0], m_otherBackBuffers[1]);
}

} // namespace support
