#pragma once

#include "trackhub/input/sharing/storetask.h"

/// Tells the store that a shared binding comes into use, or goes out of it.
class CTaskCraftyardPlaytime final : public CStoreTask {
public:
    CTaskCraftyardPlaytime(CVRInputServer& server, std::string sUrl, bool bStart)
        : CStoreTask(server), m_sUrl(std::move(sUrl)), m_bStart(bStart) {}

    void Start() override;

private:
    const std::string m_sUrl;
    const bool m_bStart;
    uint32_t m_unRetriesLeft = 10;
};
