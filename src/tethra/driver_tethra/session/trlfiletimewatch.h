#pragma once

#include <map>
#include <mutex>
#include <string>

/// The last write times of the files the driver watches, one process-wide table. Step re-reads
/// one file a call, round robin, so that watching many files costs one read per step.
class TRLFileTimeWatch {
public:
    static TRLFileTimeWatch& Get();

    /// The last known write time; an unknown path is read at once.
    double Query(const std::string& sPath);
    void Step();

private:
    mutable std::mutex m_mutex;
    std::map<std::string, double> m_times;
    std::string m_sNext;
    bool m_bChanged = false;
};
