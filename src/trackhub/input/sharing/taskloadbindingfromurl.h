#pragma once

#include "trackhub/input/sharing/bindingfileoption.h"
#include "trackhub/input/sharing/storetask.h"

class CVRInputServer;
struct ControllerTypeInfo_t;

/// Reads a binding, checks it against the application's action manifest, and adapts it to the
/// controller type that it is wanted for.
class CTaskLoadBindingFromURL final : public CStoreTask {
public:
    CTaskLoadBindingFromURL(CVRInputServer& server, std::string sAppKey,
                            std::string sControllerType, std::string sUrl,
                            BindingLoadCompletion completion);

    void Start() override;

private:
    void LoadItem(const QuarnItemDetails_t& item);
    void LoadInstalledItem(QuarnItemId_t ulItem, CraftyardSaveType eSaveType);

    /// These two end the task.
    void LoadBindingFile(const std::string& sPath, CraftyardSaveType eSaveType);
    void Fail() { Complete(BindingFileOption_t(m_request), false); }

    bool ReadBinding(const std::string& sPath, BindingFileOption_t& binding) const;
    bool AdaptToControllerType(BindingFileOption_t& binding) const;
    bool Remap(BindingFileOption_t& binding, const ControllerTypeInfo_t& type) const;
    void Complete(BindingFileOption_t&& binding, bool bSuccess);

    const BindingFileOption_t m_request;
    const BindingLoadCompletion m_completion;
};
