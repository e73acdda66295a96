#pragma once

#include "trackhub/input/sharing/craftyardcallback.h"
#include "trackhub/input/sharing/storetask.h"

/// Publishes a binding and makes it the current one. A personal or public binding gets a new item;
/// an application has one autosave item per controller type, which is used again.
class CTaskUploadBinding final : public CStoreTask {
public:
    CTaskUploadBinding(CVRInputServer& server, BindingFileOption_t binding,
                       EActionBindingCategory eManifestCategory, CraftyardCallbackPtr pCallback)
        : CStoreTask(server), m_binding(std::move(binding)), m_eCategory(eManifestCategory),
          m_pCallback(std::move(pCallback)) {}

    void Start() override;
    void OnFinished() override;

private:
    bool IsAutosave() const { return m_binding.eSaveType == CraftyardSaveType_Autosave; }
    void Submit(QuarnItemId_t ulItem);
    void Adopt(QuarnItemId_t ulItem);
    void LogFailure(const std::string& sReason) const;

    const BindingFileOption_t m_binding;
    const EActionBindingCategory m_eCategory;
    const CraftyardCallbackPtr m_pCallback;
    std::string m_sTemporaryFile;
    std::string m_sItemUrl; ///< Set on success.
};
