#pragma once

#include "trackhub/input/sharing/craftyardcallback.h"
#include "trackhub/input/sharing/craftyardtask.h"

#include <functional>
#include <mutex>

class CVRInputServer;

/// Runs every operation on binding files, local ones too, as tasks on the store worker's thread,
/// where the store's replies arrive. Any thread may queue.
class CCraftyardTaskManager {
public:
    explicit CCraftyardTaskManager(CVRInputServer& server) : m_server(server) {}

    /// Makes the folder of the user's binding files.
    void Init();

    /// For the store worker, whether or not a store runs. What is queued meanwhile waits a frame.
    void RunFrame();

    /// Called whenever a task is queued, so that its frame need not wait out the worker's
    /// interval: an application's start waits for the bindings that its tasks load. Set before
    /// anything is queued.
    void SetWakeWorker(std::function<void()> wakeWorker) { m_wakeWorker = std::move(wakeWorker); }

    /// The completion is called exactly once.
    void LoadBindingFromURL(const std::string& sAppKey, const std::string& sControllerType,
                            const std::string& sUrl, BindingLoadCompletion completion);

    /// Loads the binding, and reports whether it may be chosen for the application.
    void SelectBindingConfig(const std::string& sAppKey, const std::string& sControllerType,
                             const std::string& sUrl, ESelectBindingReason eReason,
                             CraftyardCallbackPtr pCallback);

    void QueryAppBindings(const std::string& sAppKey, const std::string& sControllerType,
                          CraftyardCallbackPtr pCallback);

    /// Writes the user's binding file at once. True when an upload was queued as well, as the
    /// autosave, personal and public save types ask.
    bool SaveBinding(BindingFileOption_t binding, EActionBindingCategory eManifestCategory,
                     CraftyardCallbackPtr pCallback);
    void DeleteBindingConfig(const std::string& sUrl, CraftyardCallbackPtr pCallback);

    void StartPlaytime(const std::string& sUrl);
    void StopPlaytime(const std::string& sUrl);

    /// Records the user's choice in the settings, at once.
    void UpdateSubscription(const std::string& sAppKey, EActionBindingCategory eCategory,
                            const std::string& sControllerType, const std::string& sUrl);

private:
    using Tasks = std::vector<std::unique_ptr<CCraftyardTask>>;

    void Queue(std::unique_ptr<CCraftyardTask> pTask);

    CVRInputServer& m_server;
    std::function<void()> m_wakeWorker;
    Tasks m_active; ///< The worker's own.

    std::mutex m_mutex;
    Tasks m_pending;
};
