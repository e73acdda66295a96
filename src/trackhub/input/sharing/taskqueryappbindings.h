#pragma once

#include "trackhub/input/bindings/actionmanifestcache.h"
#include "trackhub/input/sharing/craftyardcallback.h"
#include "trackhub/input/sharing/storetask.h"

/// Lists the bindings that the user can choose from: the developer's, the current one, the user's
/// own items, the most played public ones, and the files in the imports folder. A query that fails
/// only leaves its part out.
class CTaskQueryAppBindings final : public CStoreTask {
public:
    CTaskQueryAppBindings(CVRInputServer& server, std::string sAppKey, std::string sControllerType,
                          CraftyardCallbackPtr pCallback)
        : CStoreTask(server), m_sAppKey(std::move(sAppKey)),
          m_sControllerType(std::move(sControllerType)), m_pCallback(std::move(pCallback)) {}

    void Start() override;
    void OnFinished() override;

private:
    struct Query_t {
        QuarnQuery_t ulQuery;
        const char* pchName;
        bool bDeveloper = false;
        bool bOnlyRecentlyPlayed = false;
    };

    void PlanQueries(IQuarnUserContent& content, const std::vector<QuarnItemId_t>& developerItems,
                     QuarnItemId_t ulCurrentItem);
    void SendQuery(size_t unQuery);
    void AddItem(IQuarnUserContent& content, const Query_t& query, uint32_t unIndex);
    void AddLocalFileToResults(const std::string& sUrl, CraftyardSaveType eSaveType);

    const std::string m_sAppKey;
    const std::string m_sControllerType;
    const CraftyardCallbackPtr m_pCallback;
    ManifestPtr m_pManifest;
    std::vector<Query_t> m_queries;
    std::vector<BindingQueryResult_t> m_results;
};
