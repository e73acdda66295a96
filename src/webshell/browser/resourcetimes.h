#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

/// When each of a view's resources started to load, so that a slow one is reported when it ends.
/// One entry per address: a second start of the same address before the first ends replaces it.
/// Any thread.
class CResourceTimes {
public:
    /// Loads slower than this are logged as a warning.
    static constexpr double k_flSlowSeconds = 0.5;

    void Start(const std::string& sUrl, double flNow);
    /// Seconds since its start; 0 for an address without one, such as after Clear.
    double Finish(const std::string& sUrl, double flNow);
    void Clear();

private:
    std::mutex m_mutex;
    std::map<std::string, double> m_startTimes;
};
