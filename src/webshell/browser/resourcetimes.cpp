/*
 * Times each load by pairing a start with the finish for the same address; the finish consumes the
 * start, so a second finish in a row gives 0.
 */
#include "webshell/browser/resourcetimes.h"

void CResourceTimes::Start(const std::string& sUrl, double flNow) {
    std::scoped_lock lock(m_mutex);
    m_startTimes[sUrl] = flNow;
}

double CResourceTimes::Finish(const std::string& sUrl, double flNow) {
    std::scoped_lock lock(m_mutex);
    const auto it = m_startTimes.find(sUrl);
    if (it == m_startTimes.end())
        return 0;
    const double flSeconds = flNow - it->second;
    m_startTimes.erase(it);
    return flSeconds;
}

void CResourceTimes::Clear() {
    std::scoped_lock lock(m_mutex);
    m_startTimes.clear();
}
