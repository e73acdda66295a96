#pragma once

#include "scenemixer/context/watchedswitch.h"
#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcommon/sharedstate/systemlayerstate.h"
#include "vrcore/ipc/sharedblock.h"
#include "vrcore/ipc/syncobjects.h"

#include <map>
#include <memory>

namespace vr {

/// Shows the notifications that clients queue in the block, one toast at a time: picks the next,
/// asks the toast renderer to draw it, grows, holds and shrinks the toast in front of the user, and
/// tells the notification's owner as it goes.
class CNotificationsManager {
public:
    explicit CNotificationsManager(CSharedBlock<SystemLayerSharedState_t>& sharedState)
        : m_sharedState(sharedState) {}

    /// Creates the toast overlay and the mailbox through which clients hand over images.
    bool Init();
    void Shutdown();

    /// The main thread.
    void ProcessMailbox() { m_mailbox.PumpMessages(); }

    /// @name The render thread
    ///@{
    void SetPaused(bool bPaused) { m_bPaused = bPaused; }
    void RunFrame();
    ///@}

    /// @name Any thread
    ///@{
    /// Whether a toast with an owner is fully shown.
    bool IsOverlayToastDisplayed();
    /// The dashboard comes up over the toast: the owner hears of it, and a transient toast goes.
    void BeginInteraction();
    VROverlayHandle_t GetCurrentToastOwner();
    ///@}

private:
    struct Ended_t {
        VROverlayHandle_t ulOwner;
        uint64_t ulUserValue;
        VRNotificationId_t unId;
    };

    void OnSetNotificationImage(const Json::Value& request);
    void StartNextToast(int64_t nNow);
    void DestroyFinished();

    CSharedBlock<SystemLayerSharedState_t>& m_sharedState;
    CVRMailbox m_mailbox;
    bool m_bPaused = true;
    CWatchedSwitch m_doNotDisturb{"notifications", "DoNotDisturb"};
    /// Kept open until the notification is freed, so that they outlive the clients' handles.
    /// Guarded by the block's lock.
    std::map<VRNotificationId_t, std::unique_ptr<IPC::ISharedMem>> m_images;
};

} // namespace vr
