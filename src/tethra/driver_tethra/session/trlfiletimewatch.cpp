#include "tethra/driver_tethra/session/trlfiletimewatch.h"

#include "tethra/driver_tethra/session/trldriverfiles.h"

TRLFileTimeWatch& TRLFileTimeWatch::Get() {
    static TRLFileTimeWatch s_watch;
    return s_watch;
}

double TRLFileTimeWatch::Query(const std::string& sPath) {
    {
        const std::scoped_lock lock(m_mutex);
        if (const auto it = m_times.find(sPath); it != m_times.end())
            return it->second;
    }
    const double flTime = TRLGetFileWriteTime(sPath);
    const std::scoped_lock lock(m_mutex);
    m_times[sPath] = flTime;
    m_bChanged = true;
    return flTime;
}

void TRLFileTimeWatch::Step() {
    std::string sPath;
    {
        const std::scoped_lock lock(m_mutex);
        m_bChanged = false;
        if (m_times.empty())
            return;
        auto it = m_times.upper_bound(m_sNext);
        if (it == m_times.end())
            it = m_times.begin();
        sPath = m_sNext = it->first;
    }
    const double flTime = TRLGetFileWriteTime(sPath);
    const std::scoped_lock lock(m_mutex);
    m_times[sPath] = flTime;
}
