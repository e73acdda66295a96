#include "trackhub/input/sharing/taskplaytime.h"

#include "vrcommon/input/bindingurls.h"
#include "vrcore/log.h"

void CTaskCraftyardPlaytime::Start() {
    const QuarnItemId_t ulItem = GetCraftyardItemIdFromUrl(m_sUrl);
    IQuarnUserContent* pContent = Content();
    if (ulItem == 0 || !pContent)
        return;
    const QuarnCall_t ulCall =
        m_bStart ? pContent->StartPlaytimeTracking(ulItem) : pContent->StopPlaytimeTracking(ulItem);
    Await<QuarnCallResult_t>(ulCall, [this](const auto& reply) {
        if (reply.eResult == k_EResultOK)
            return;
        const char* pchVerb = m_bStart ? "start" : "stop";
        LogWithLevel(LogLevel_Error,
                     "[Craftyard] Failed with '%s' asking Quarn to %s playtime tracking for %s\n",
                     CraftyardResultToString(reply.eResult).c_str(), pchVerb, m_sUrl.c_str());
        if (m_unRetriesLeft-- > 0)
            return Start();
        LogWithLevel(LogLevel_Error,
                     "[Craftyard] Giving up retrying to %s playtime tracking for %s\n", pchVerb,
                     m_sUrl.c_str());
    });
}
