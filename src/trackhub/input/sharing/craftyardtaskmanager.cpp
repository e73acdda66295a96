#include "trackhub/input/sharing/craftyardtaskmanager.h"

#include "trackhub/core/clients/eventqueue.h"
#include "trackhub/input/sharing/taskloadbindingfromurl.h"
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
    if (sFileKey.empty() || StringHasPrefix(sFileKey, "system.generated") || sFileKey == sAppKey) {
        LogWithLevel(LogLevel_Warning, "[Craftyard] Load complete for: %s\n", sAppKey.c_str());
        return true;
    }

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
    CreateDirectoryRecursive(StripFilename(GetUserBindingFilePath("noapp", "nocontroller")));
}

void CCraftyardTaskManager::RunFrame() {
    Tasks queued;
    {
        const std::scoped_lock lock(m_mutex);
        queued.swap(m_pending);
    }
    for (auto& pTask : queued) {
        pTask->Start();
        m_active.push_back(std::move(pTask));
    }

    for (auto& pTask : m_active) {
        pTask->RunFrame();
        if (pTask->IsFinished()) {
            pTask->OnFinished();
            pTask.reset();
        }
    }
    std::erase(m_active, nullptr);
}

void CCraftyardTaskManager::Queue(std::unique_ptr<CCraftyardTask> pTask) {
    const std::scoped_lock lock(m_mutex);
    m_pending.push_back(std::move(pTask));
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
    LoadBindingFromURL(sAppKey, sControllerType, sUrl,
                       [=](BindingFileOption_t&& binding, bool bLoaded) {
                           if (!bLoaded)
                               LogWithLevel(LogLevel_Warning, "[Craftyard] Load failed for: %s.\n",
                                            sAppKey.c_str());
                           const bool bSuccess = bLoaded && IsBindingForApp(binding);
                           if (const auto pListener = pCallback.lock())
                               pListener->OnSelectConfigComplete(binding, eReason, bSuccess);
                       });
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
    const std::string sOldUrl = selector.GetCurrentBindingUrl(sAppKey, sControllerType, eCategory);
    const uint64_t ulNewItem = GetCraftyardItemIdFromUrl(sUrl);
    if (ulNewItem != 0 && ulNewItem == GetCraftyardItemIdFromUrl(sOldUrl))
        return;

    const auto defaults = selector.GetDefaultBindingsForApp(sAppKey, sControllerType);
    const bool bNoChoice =
        (!defaults.empty() && sUrl == defaults.front()) ||
        sUrl == MakeAbsoluteUrl(GetUserBindingFilePath(sAppKey, sControllerType), {});

    const InputServices_t& services = m_server.GetServices();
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
    services.events.QueueEvent(vr::VREvent_Input_BindingSubscriptionChanged,
                               vr::k_unTrackedDeviceIndex_Hmd);
}
