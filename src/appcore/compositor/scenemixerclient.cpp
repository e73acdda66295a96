/*
 * Connects a process to the compositor, keeps that connection alive and forwards requests over it.
 * Connect opens the pipe, then prepares shared textures from the adapter in the shared state, then
 * resets the frames; AcceptJoinedCompositor repeats the last two steps after a loss. RejoinIfLost
 * drives recovery, called from the event drain or from the wait for poses. Other methods send
 * one-way messages, pass frames to m_frames, or read and write the shared blocks directly.
 */
#include "appcore/compositor/scenemixerclient.h"

#include "generated_proto/vr_compositor_messages.pb.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "vrcommon/sharedstate/fademessages.h"
#include "vrcore/ipc/requests.h"
#include "vrcore/process.h"
#include "vrcore/strings.h"
#include "vrcore/timer.h"

using namespace vr;

namespace {

constexpr double k_flRejoinIntervalSeconds = 0.1;

// Builds the whole record before it is stored, tagged with this process's id. A null transform
// becomes the identity, so the model is placed without any offset.
StageOverride_t MakeStageOverride(const char* pchModelPath, const HmdMatrix34_t* pTransform,
                                  const StageRenderSettings_t& settings) {
    StageOverride_t stage{.unPid = ProcessGetCurrentId(),
                          .primaryColor = settings.primaryColor,
                          .secondaryColor = settings.secondaryColor,
                          .flInnerRadius = settings.flInnerRadius,
                          .flOuterRadius = settings.flOuterRadius,
                          .flFresnel = settings.flFresnelStrength,
                          .bBackfaceCulling = settings.bBackfaceCulling,
                          .bGreyscale = settings.bGreyscale,
                          .bWireframe = settings.bWireframe,
                          .transform = pTransform ? *pTransform : k_identityMatrix34};
    SafeStrCopy(stage.rchPath, pchModelPath);
    return stage;
}

} // namespace

// m_frames and the resource manager are built from m_connection, so it must stay declared ahead of
// them in the class.
CSceneMixerClient::CSceneMixerClient(const SceneMixerBlocks_t& blocks,
                                     const SceneMixerServices_t& services)
    : CSceneMixerClientBase(blocks, services), m_connection(services.core),
      m_frames(*this, m_connection, blocks.compositor, services) {}

EVRInitError CSceneMixerClient::Connect(IVRDriverDirectInternal* pDriverDirect) {
    // An open connection is kept as it is, and a different pDriverDirect passed now is ignored.
    if (IsConnected())
        return VRInitError_None;
    // Kept for ForceReconnect and for a later rejoin, which both set up the textures again without
    // a caller to supply it.
    m_pDriverDirect = pDriverDirect;
    if (const EVRInitError eError = InitLimited())
        return eError;
    if (const EVRInitError eError = m_connection.Open())
        return eError;
    // Readable only once the pipe is open. CaptureSceneFocus compares this id with the compositor
    // named in the shared block.
    m_unJoinedCompositorId = m_connection.GetPipe().GetPeerProcessId();

    m_SharedTextures.Init(m_services->system, ReadState(&CompositorSharedState_t::ulAdapterLuid),
                          pDriverDirect);
    m_frames.Reset();
    return VRInitError_None;
}

// Textures are released while the connection is still open, and the frames are reset last, as in
// Connect.
void CSceneMixerClient::Disconnect() {
    m_SharedTextures.ReleaseAll();
    m_connection.Close();
    // Zero means no compositor is joined, which makes CaptureSceneFocus skip its comparison of
    // compositor ids.
    m_unJoinedCompositorId = 0;
    m_mirrorTextures.DropCounts();
    m_frames.Reset();
}

void CSceneMixerClient::Shutdown() {
    Disconnect();
    m_frames.ResetModes();
    // Lets the next CaptureSceneFocus replace another process's id again, as a first capture may.
    m_bFocusNeverCaptured = true;
}

void CSceneMixerClient::OnEventsDrained() {
    // A rejoin resets the frames, so a scene application must not do it from here while its frame
    // thread is using them.
    if (!m_frames.IsSceneApplication())
        RejoinIfLost();
}

void CSceneMixerClient::RejoinIfLost() {
    // A thread that finds another one already rejoining returns at once, so neither frames nor
    // events wait for this mutex. A client that was disconnected on purpose is not rejoined
    // either.
    const std::unique_lock lock(m_rejoinMutex, std::try_to_lock);
    if (!lock || !IsConnected())
        return;
    // The flag stays set between failed attempts, so the loss is logged and the counts are dropped
    // once per loss, not on each try.
    if (!m_bCompositorLost) {
        if (m_connection.IsCompositorAlive())
            return;
        ForgetLostCompositor();
    }
    const double flNow = GetSecondsSinceStart();
    if (flNow < m_flNextRejoinTime)
        return;
    // Set before the attempt, so a failed one counts too: after a try at 5.00 seconds, calls
    // before 5.10 return early. The initial 0 lets the first try go ahead at once.
    m_flNextRejoinTime = flNow + k_flRejoinIntervalSeconds;
    if (m_connection.Rejoin() == VRInitError_None)
        AcceptJoinedCompositor();
}

void CSceneMixerClient::ForgetLostCompositor() {
    LogInfo("Lost the connection to scenemixer (pid %u): joining the next one\n",
            m_unJoinedCompositorId.load());
    m_bCompositorLost = true;
    // The textures that this process shares stay, and the next compositor opens them by their
    // handles: an overlay whose picture does not change is not handed over again. The mirror
    // textures' counts went with the compositor. The id stays until another compositor is
    // joined, so that the focus is not taken from one that is none of this process's.
    m_mirrorTextures.DropCounts();
}

// Brings the client to the state Connect leaves, but with the stored driver pointer. The new
// compositor may run on another adapter, so its LUID is read afresh.
void CSceneMixerClient::AcceptJoinedCompositor() {
    m_bCompositorLost = false;
    m_unJoinedCompositorId = m_connection.GetPipe().GetPeerProcessId();
    LogInfo("Joined scenemixer (pid %u)\n", m_unJoinedCompositorId.load());
    m_SharedTextures.Init(m_services->system, ReadState(&CompositorSharedState_t::ulAdapterLuid),
                          m_pDriverDirect);
    m_frames.Reset();
}

// Connect returns early while connected, so Disconnect must come first. Unlike Shutdown, this
// keeps the chosen modes and the record of an earlier focus capture.
void CSceneMixerClient::ForceReconnect() {
    Disconnect();
    Connect(m_pDriverDirect);
}

ESceneMixerError CSceneMixerClient::SubmitLayerTexture(void* pCallerToken, bool* pbHalfFrame,
                                                       uint32_t unLayer, const Texture_t* pTexture,
                                                       const VRTextureBounds_t* pBounds,
                                                       EVRSubmitFlags eFlags) {
    // Only the layer equal to Eye_Right maps to the right eye; other numbers go in as the left
    // eye, with the layer number passed along. A non-null caller token prepares the texture
    // without submitting it.
    const ESceneMixerError eError =
        m_frames.Submit({.eEye = unLayer == Eye_Right ? Eye_Right : Eye_Left,
                         .pTexture = pTexture,
                         .pBounds = pBounds,
                         .eFlags = eFlags,
                         .unLayer = unLayer,
                         .bPrepareOnly = pCallerToken != nullptr});
    // Written after a failed submit as well, so the caller learns the state of the frame either
    // way.
    if (pbHalfFrame)
        *pbHalfFrame = m_frames.IsHalfSubmitted();
    return eError;
}

void CSceneMixerClient::RequestClearFrameBuffer() {
    SendOneWay<VRMsg_CompositorClearFrameBuffer>(m_connection.GetPipe());
}

void CSceneMixerClient::RequestBringToFront() {
    SendOneWay<VRMsg_CompositorBringToFront>(m_connection.GetPipe());
}

void CSceneMixerClient::RequestGoToBack() {
    SendOneWay<VRMsg_CompositorGoToBack>(m_connection.GetPipe());
}

void CSceneMixerClient::RequestDumpImages() {
    SendOneWay<VRMsg_CompositorDumpImages>(m_connection.GetPipe());
}

void CSceneMixerClient::RequestDumpImagesAll() {
    SendOneWay<VRMsg_CompositorDumpImagesAll>(m_connection.GetPipe());
}

void CSceneMixerClient::CompositorQuit() {
    LogWithLevel(LogLevel_Warning, "ISceneMixer.CompositorQuit has been deprecated\n");
}

uint32_t CSceneMixerClient::GetSceneFocusProcessId() {
    return ReadState(&CompositorSharedState_t::unSceneFocusProcessId);
}

// Not a pure query: when the base class says no, the sync held by the shared textures is released
// before returning.
bool CSceneMixerClient::MayRenderScene() {
    if (CSceneMixerClientBase::MayRenderScene())
        return true;
    m_SharedTextures.ReleaseSync();
    return false;
}

bool CSceneMixerClient::IsDashboardVisible() {
    return m_services->systemInternal.IsDashboardVisible();
}

void CSceneMixerClient::SetPresentOverride(bool bEnable) {
    // The block has room for one process id, so the latest call decides; 0 means no override.
    if (const auto pState = m_blocks.compositor.Lock())
        pState->unForceInterleavedOnProcessId = bEnable ? ProcessGetCurrentId() : 0;
}

ESceneMixerError CSceneMixerClient::SetStageOverride(const char* pchModelPath,
                                                     const HmdMatrix34_t* pTransform,
                                                     const StageRenderSettings_t* pSettings,
                                                     uint32_t /*unSettingsSize*/) {
    if (!pchModelPath)
        return SceneMixerError_RequestFailed;
    if (!CaptureSceneFocus())
        return SceneMixerError_DoNotHaveFocus;

    // The path is copied out so that the error below can be logged after the block is unlocked.
    std::string sPresentPath;
    if (const auto pState = m_blocks.systemLayer.Lock()) {
        sPresentPath = StringFromBuffer(pState->stage.rchPath);
        // An empty path marks the stage as free. Check and write happen under one lock, so two
        // processes cannot both claim it.
        if (sPresentPath.empty()) {
            pState->stage = MakeStageOverride(pchModelPath, pTransform,
                                              pSettings ? *pSettings : StageRenderSettings_t{});
            return SceneMixerError_None;
        }
    }
    LogWithLevel(LogLevel_Error,
                 "Stage override already set to '%s'! Use ClearStageOverride to free existing "
                 "resources first.\n",
                 sPresentPath.c_str());
    return SceneMixerError_AlreadySet;
}

void CSceneMixerClient::ClearStageOverride() {
    // The block is not changed here; the clearing is asked for by message. A SetStageOverride
    // right afterwards may therefore still find the old path and report AlreadySet.
    Json::Value message;
    message["type"] = "clear_stage";
    message["pid"] = ProcessGetCurrentId();
    m_services->core.SendWebMessageJson(k_pchSystemLayerMailbox, message);
}
