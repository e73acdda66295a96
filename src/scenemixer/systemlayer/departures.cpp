/*
 * Clears out of the shared system layer state what a process leaves there when it quits, and
 * postpones this for a process that has handed over to another. A prepared transition stores an
 * old and a new pid and moves the flagged overlays across; the rest goes once the new process
 * becomes the scene application. That pair of pids decides whether a quit acts at once. Stage
 * paths wait in a queue with its own mutex until they are collected.
 */
#include "scenemixer/systemlayer/departures.h"

#include "vrcommon/overlays/sharedoverlay.h"
#include "vrcommon/sharedstate/globalevents.h"
#include "vrcore/json.h"
#include "vrcore/process.h"
#include "vrcore/strings.h"

#include <cinttypes>

using namespace vr;

namespace {

void DropOverlaysOf(SystemLayerSharedState_t& state, uint32_t unPid) {
    state.ForEachOverlay([&](VROverlayHandle_t ulOverlay, SystemLayerOverlay_t& overlay) {
        if (overlay.unCreatorPid == unPid) {
            LogInfo("Destroying overlay %" PRIX64
                    " %s (%s)from pid %u because that process disconnected\n",
                    ulOverlay, std::string(state.GetOverlayKey(ulOverlay)).c_str(),
                    std::string(StringFromBuffer(overlay.rchName)).c_str(), unPid);
            SharedOverlay_Destroy(state, ulOverlay, false);
        }
        // Each pass zeroes the reader entry it found, so the search moves on until this process
        // reads no slot of the overlay.
        while (const std::optional<TextureReader_t> reader = overlay.FindTextureSlot(unPid))
            overlay.textureSlots[reader->unSlot].unReaderPids[reader->unPosition] = 0;
    });
}

} // namespace

void CDepartures::RegisterHandlers(CVRMailbox& mailbox) {
    mailbox.RegisterHandler("clear_stage", [this](const Json::Value& message) {
        ClearStageOverride(JsonGetUint32(message, "pid"));
    });
    mailbox.RegisterHandler(
        "prepare_internal_process_transition", [this, &mailbox](const Json::Value& message) {
            PrepareTransition(JsonGetUint32(message, "old_pid"), JsonGetUint32(message, "new_pid"));
            // Sent after the overlays have changed hands, so whoever waits for the reply finds the
            // new pid already in place.
            Json::Value reply;
            reply["type"] = "prepare_internal_process_transition_response";
            mailbox.SendReply(message, std::move(reply));
        });
}

void CDepartures::ProcessEvent(const VREvent_t& event) {
    const uint32_t unPid = event.data.process.unPid;
    if (event.eType == VREvent_ProcessQuit) {
        OnProcessDisconnected(unPid);
    } else if (event.eType == VREvent_SceneApplicationChanged && unPid == m_unTransitionNewPid &&
               (m_unTransitionOldPid != 0 || unPid != 0)) {
        LogInfo("Destroying resources from %u now that %u is rendering\n", m_unTransitionOldPid,
                unPid);
        m_unTransitionNewPid = 0;
        // The old pid is zeroed before the call runs; were it still set, OnProcessDisconnected
        // would take the process for one that is waiting and return early.
        OnProcessDisconnected(std::exchange(m_unTransitionOldPid, 0));
    }
}

void CDepartures::PrepareTransition(uint32_t unOldPid, uint32_t unNewPid) {
    m_unTransitionOldPid = unOldPid;
    m_unTransitionNewPid = unNewPid;

    const auto pState = m_sharedState.Lock();
    pState->ForEachOverlay([&](VROverlayHandle_t ulOverlay, SystemLayerOverlay_t& overlay) {
        const auto HandOver = [&](uint32_t& unPid, const char* pchRole) {
            if (unPid != unOldPid)
                return;
            unPid = unNewPid;
            LogInfo("Changing over %s from %s %u to owner %u because of internal process "
                    "transition\n",
                    std::string(pState->GetOverlayKey(ulOverlay)).c_str(), pchRole, unOldPid,
                    unNewPid);
        };
        // Overlays without this flag keep the old pid, and those it created are destroyed when the
        // new process renders.
        if (overlay.unFlags & VROverlayFlags_TransferOwnershipToInternalProcess) {
            HandOver(overlay.unCreatorPid, "owner");
            HandOver(overlay.unRenderingPid, "renderer");
        }
    });
}

void CDepartures::OnProcessDisconnected(uint32_t unPid) {
    // In the block, 0 stands for nobody.
    if (unPid == 0)
        return;
    if (unPid == m_unTransitionNewPid && m_unTransitionOldPid != 0) {
        // It will never render, so the one that handed over to it is let go now, or when it ends.
        LogInfo("%u ended before it rendered; %u keeps nothing for it\n", unPid,
                m_unTransitionOldPid);
        m_unTransitionNewPid = 0;
        const uint32_t unOldPid = std::exchange(m_unTransitionOldPid, 0);
        // With 100 handing over to 200, a quit of 200 clears both pids; if 100 has already gone,
        // its postponed clean-up runs here, and that of 200 follows below.
        if (!IsProcessRunning(unOldPid))
            OnProcessDisconnected(unOldPid);
    }
    // Its successor has yet to render; ProcessEvent calls again with this pid when it does.
    if (unPid == m_unTransitionOldPid)
        return;

    bool bHadSkybox = false;
    // The block is held only in this scope: ClearStageOverride takes m_pendingLock first and then
    // the block, and a call from in here would reverse that order.
    if (const auto pState = m_sharedState.Lock()) {
        DropOverlaysOf(*pState, unPid);
        if (pState->unDashboardSummonBlockerPid == unPid)
            SystemLayerState_SetEnabledFlag(*pState, true);
        bHadSkybox = pState->unSkyboxOverridePid == unPid;
        if (bHadSkybox) {
            pState->ulSkyboxOverrideTextures = {};
            pState->unSkyboxOverridePid = 0;
        }
        if (pState->unKeyboardOwnerPid == unPid)
            Keyboard_Hide(*pState);
    }
    m_fades.CancelColors(unPid);
    ClearStageOverride(unPid);
    if (bHadSkybox)
        PostGlobalEvent(VREvent_SceneApplicationStateChanged);
}

void CDepartures::ClearStageOverride(uint32_t unPid) {
    const std::lock_guard lock(m_pendingLock);
    const auto pState = m_sharedState.Lock();
    if (pState->stage.unPid != unPid)
        return;
    // Copied out first, because the reset on the next line wipes the buffer.
    std::string sPath(StringFromBuffer(pState->stage.rchPath));
    pState->stage = {};
    if (!sPath.empty())
        m_StagesToUnload.push_back(std::move(sPath));
}

std::vector<std::string> CDepartures::TakeStagesToUnload() {
    const std::lock_guard lock(m_pendingLock);
    return std::exchange(m_StagesToUnload, {});
}
