/*
 * Hands work on bindings to tasks and drives those tasks frame by frame. A request puts a task in
 * the pending list under the lock and wakes the worker; the worker's next frame takes the whole
 * list, starts the tasks and runs them until each reports that it is finished. Saving the user's
 * file and recording a subscription do their local part on the caller's thread, and only an upload
 * goes through the queue. Listeners are held weakly and are locked just before they are called.
 */
#include "trackhub/input/sharing/craftyardtaskmanager.h"

#include "trackhub/core/clients/eventqueue.h"
#include "trackhub/input/sharing/taskdeletebindingconfig.h"
#include "trackhub/input/sharing/taskloadbindingfromurl.h"
#include "trackhub/input/sharing/taskplaytime.h"
#include "trackhub/input/sharing/taskqueryappbindings.h"
#include "trackhub/input/sharing/taskuploadbinding.h"
#include "trackhub/input/vrinputserver.h"
#include "vrcommon/input/bindingurls.h"
#include "vrcommon/settings/settingsmanager.h"
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

namespace {

/// Files are also written while an application runs under a key that was made up for it.
bool IsBindingForApp(const BindingFileOption_t& binding) {
    const std::string sFileKey = JsonGetString(binding.document, "app_key");
    const std::string& sAppKey = binding.sAppKey;
    // A file without a key, or with a generated system key, fits every application.
    if (sFileKey.empty() || StringHasPrefix(sFileKey, "system.generated") || sFileKey == sAppKey) {
        LogWithLevel(LogLevel_Warning, "[Craftyard] Load complete for: %s\n", sAppKey.c_str());
        return true;
    }

    // A generated key and a store key are taken for the same application, whichever of them the
    // file has. A file for "application.generated.x" passes for "quarn.app.5", and the reverse; a
    // file for "quarn.app.6" does not, as neither key is generated.
    const auto StandsFor = [](const std::string& sGenerated, const std::string& sStore) {
        return StringHasPrefix(sGenerated, "application.generated") &&
               StringHasPrefix(sStore, "quarn.app");
    };
    const bool bAccepted = StandsFor(sFileKey, sAppKey) || StandsFor(sAppKey, sFileKey);
    LogWithLevel(
        bAccepted ? LogLevel_Warning : LogLevel_Error,
        "[Craftyard] SelectBindingConfig %s is for app \"%s\" and we're setting the config "
        "for \"%s\"\n",
        bAccepted ? "file" : "failed. File", sFileKey.c_str(), sAppKey.c_str());
    return bAccepted;
}

} // namespace

void CCraftyardTaskManager::Init() {
    // The two names only complete a path, whose last part is then cut off to leave the folder.
    CreateDirectoryRecursive(StripFilename(GetUserBindingFilePath("noapp", "nocontroller")));
}

void CCraftyardTaskManager::RunFrame() {
    Tasks queued;
    {
        // The lock covers only the swap. Tasks run without it, so a task may queue another one;
        // with the lock held that would deadlock, as std::mutex is not recursive.
        const std::scoped_lock lock(m_mutex);
        queued.swap(m_pending);
    }
    // A task joins the active list right after its start, so it gets its first RunFrame in this
    // same frame and may even finish in it.
    for (auto& pTask : queued) {
        pTask->Start();
        m_active.push_back(std::move(pTask));
    }

    for (auto& pTask : m_active) {
        pTask->RunFrame();
        if (pTask->IsFinished()) {
            pTask->OnFinished();
            // Destroys the task at once but leaves an empty slot, since erasing here would
            // invalidate the loop's iterators. The slots go after the loop.
            pTask.reset();
        }
    }
    std::erase(m_active, nullptr);
}

void CCraftyardTaskManager::Queue(std::unique_ptr<CCraftyardTask> pTask) {
    {
        const std::scoped_lock lock(m_mutex);
        m_pending.push_back(std::move(pTask));
    }
    // Woken after the push and outside the lock, so the worker finds the task and need not wait
    // for the mutex.
    if (m_wakeWorker)
        m_wakeWorker();
}

void CCraftyardTaskManager::LoadBindingFromURL(const std::string& sAppKey,
                                               const std::string& sControllerType,
                                               const std::string& sUrl,
                                               BindingLoadCompletion completion) {
    LogWithLevel(LogLevel_Detail, "[Craftyard] Load. ControllerType: %s. App: %s. Path: %s\n",
                 sControllerType.c_str(), sAppKey.c_str(), sUrl.c_str());
    Queue(std::make_unique<CTaskLoadBindingFromURL>(m_server, sAppKey, sControllerType, sUrl,
                                                    std::move(completion)));
}

void CCraftyardTaskManager::SelectBindingConfig(const std::string& sAppKey,
                                                const std::string& sControllerType,
                                                const std::string& sUrl,
                                                ESelectBindingReason eReason,
                                                CraftyardCallbackPtr pCallback) {
    LogWithLevel(LogLevel_Detail,
                 "[Craftyard] Select. ControllerType: %s. App: %s. Path: %s. Reason %d.\n",
                 sControllerType.c_str(), sAppKey.c_str(), sUrl.c_str(), eReason);
    // The load can end after this call has returned, so the lambda holds copies of the key, the
    // reason and the weak pointer, and nothing of this object.
    LoadBindingFromURL(sAppKey, sControllerType, sUrl,
                       [=](BindingFileOption_t&& binding, bool bLoaded) {
                           if (!bLoaded)
                               LogWithLevel(LogLevel_Warning, "[Craftyard] Load failed for: %s.\n",
                                            sAppKey.c_str());
                           // The key check needs the loaded document, so it is left out after a
                           // failed load; the listener hears of that too, with success false.
                           const bool bSuccess = bLoaded && IsBindingForApp(binding);
                           if (const auto pListener = pCallback.lock())
                               pListener->OnSelectConfigComplete(binding, eReason, bSuccess);
                       });
}

void CCraftyardTaskManager::QueryAppBindings(const std::string& sAppKey,
                                             const std::string& sControllerType,
                                             CraftyardCallbackPtr pCallback) {
    LogWithLevel(LogLevel_Detail, "[Craftyard] Query. ControllerType: %s. App: %s\n",
                 sControllerType.c_str(), sAppKey.c_str());
    Queue(std::make_unique<CTaskQueryAppBindings>(m_server, sAppKey, sControllerType,
                                                  std::move(pCallback)));
}

bool CCraftyardTaskManager::SaveBinding(BindingFileOption_t binding,
                                        EActionBindingCategory eManifestCategory,
                                        CraftyardCallbackPtr pCallback) {
    const std::string sPath = GetUserBindingFilePath(binding.sAppKey, binding.sControllerType);
    // The flag for the autosave is set only after the file has been written. The return value
    // tells of the upload alone, so a caller cannot read from it whether the write succeeded.
    if (!sPath.empty() && WriteStringToFileAtomic(sPath, binding.sText)) {
        if (const auto pListener = pCallback.lock())
            pListener->OnPendingFileSaved(sPath, binding);
        const std::string sKey =
            BuildNeedToUpdateAutosaveKey(binding.sControllerType, eManifestCategory);
        m_server.GetServices().settings.SetBool(binding.sAppKey.c_str(), sKey.c_str(), true);
    }

    const CraftyardSaveType eType = binding.eSaveType;
    const bool bUpload = eType == CraftyardSaveType_Autosave ||
                         eType == CraftyardSaveType_Personal || eType == CraftyardSaveType_Public;
    LogWithLevel(LogLevel_Warning, "[Craftyard] Save %s task. Type: %d. App: %s\n",
                 bUpload ? "with" : "without", eType, binding.sAppKey.c_str());
    if (bUpload)
        Queue(std::make_unique<CTaskUploadBinding>(m_server, std::move(binding), eManifestCategory,
                                                   std::move(pCallback)));
    return bUpload;
}

void CCraftyardTaskManager::DeleteBindingConfig(const std::string& sUrl,
                                                CraftyardCallbackPtr pCallback) {
    LogWithLevel(LogLevel_Detail, "[Craftyard] Delete. Path: %s\n", sUrl.c_str());
    Queue(std::make_unique<CTaskDeleteBindingConfig>(m_server, sUrl, std::move(pCallback)));
}

void CCraftyardTaskManager::StartPlaytime(const std::string& sUrl) {
    LogWithLevel(LogLevel_Detail, "[Craftyard] Start playtime: %s\n", sUrl.c_str());
    Queue(std::make_unique<CTaskCraftyardPlaytime>(m_server, sUrl, true));
}

void CCraftyardTaskManager::StopPlaytime(const std::string& sUrl) {
    LogWithLevel(LogLevel_Detail, "[Craftyard] Stop playtime: %s\n", sUrl.c_str());
    Queue(std::make_unique<CTaskCraftyardPlaytime>(m_server, sUrl, false));
}

void CCraftyardTaskManager::UpdateSubscription(const std::string& sAppKey,
                                               EActionBindingCategory eCategory,
                                               const std::string& sControllerType,
                                               const std::string& sUrl) {
    LogWithLevel(LogLevel_Detail,
                 "[Craftyard] Update Subscription. ControllerType: %s. App: %s. New Path: %s. "
                 "Category %d.\n",
                 sControllerType.c_str(), sAppKey.c_str(), sUrl.c_str(), eCategory);
    const CBindingSelector& selector = m_server.GetSelector();
    // Read before the settings change below, as the old URL is still needed to unsubscribe and to
    // store as the previous one.
    const std::string sOldUrl = selector.GetCurrentBindingUrl(sAppKey, sControllerType, eCategory);
    const uint64_t ulNewItem = GetCraftyardItemIdFromUrl(sUrl);
    // Zero means that the URL names no item. Without the first test two local files would both
    // give zero and count as the same choice.
    if (ulNewItem != 0 && ulNewItem == GetCraftyardItemIdFromUrl(sOldUrl))
        return;

    // The application's first default and the user's own file at its usual path are not stored as
    // a choice; the current key is removed instead.
    const auto defaults = selector.GetDefaultBindingsForApp(sAppKey, sControllerType);
    const bool bNoChoice =
        (!defaults.empty() && sUrl == defaults.front()) ||
        sUrl == MakeAbsoluteUrl(GetUserBindingFilePath(sAppKey, sControllerType), {});

    const InputServices_t& services = m_server.GetServices();
    if (IQuarnUserContent* pContent = FindUserContent(m_server)) {
        const uint64_t ulOldItem = GetCraftyardItemIdFromUrl(sOldUrl);
        const std::string sAutosave = services.settings.GetStringValue(
            sAppKey, BuildAutosaveBindingUrl(sControllerType, eCategory));
        // The item that holds the autosave stays subscribed. With old item 7, autosave 7 and new
        // item 9, the user gets 9 and keeps 7; with autosave 8, item 7 is dropped.
        if (ulOldItem != 0 && ulOldItem != GetCraftyardItemIdFromUrl(sAutosave))
            pContent->UnsubscribeFromItem(ulOldItem);
        if (ulNewItem != 0)
            pContent->SubscribeToItem(ulNewItem);
    }

    const auto Store = [&](const std::string& sKey, const std::string& sValue) {
        if (sValue.empty())
            services.settings.RemoveKeyInSection(sAppKey.c_str(), sKey.c_str());
        else
            services.settings.SetString(sAppKey.c_str(), sKey.c_str(), sValue.c_str());
    };
    Store(BuildCurrentBindingUrl(sControllerType, eCategory), bNoChoice ? "" : sUrl);
    Store(BuildPreviousBindingUrl(sControllerType, eCategory), sOldUrl);
    Store(BuildCurrentBindingUrl(sControllerType, ActionBindingCategory_Unknown), {});
    Store(BuildPreviousBindingUrl(sControllerType, ActionBindingCategory_Unknown), {});
    // Queued last, so whoever reacts to it finds the new settings.
    services.events.QueueEvent(vr::VREvent_Input_BindingSubscriptionChanged,
                               vr::k_unTrackedDeviceIndex_Hmd);
}
