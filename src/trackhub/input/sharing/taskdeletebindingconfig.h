#pragma once

#include "trackhub/input/sharing/craftyardcallback.h"
#include "trackhub/input/sharing/storetask.h"

/// Withdraws one of the user's items from all lists. It still loads for those who have chosen it.
class CTaskDeleteBindingConfig final : public CStoreTask {
public:
    CTaskDeleteBindingConfig(CVRInputServer& server, std::string sUrl,
                             CraftyardCallbackPtr pCallback)
        : CStoreTask(server), m_sUrl(std::move(sUrl)), m_pCallback(std::move(pCallback)) {}

    void Start() override;
    void OnFinished() override;

private:
    void MarkDeleted(const QuarnItemDetails_t& item);

    const std::string m_sUrl;
    const CraftyardCallbackPtr m_pCallback;
    bool m_bSuccess = false;
};
