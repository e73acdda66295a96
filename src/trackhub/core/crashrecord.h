#pragma once

#include <atomic>
#include <cstdint>
#include <string>

/// Remembers a crash of the server from one run to the next, so that a driver that brings it down
/// cannot do so again and again.
///
/// The record is one line: the Unix time of the crash, how many runs in a row have crashed, and
/// the seconds that the run had lasted.
class CCrashRecord {
public:
    static constexpr char k_pchFileName[] = "trackhub_crash_timestamp.txt";

    /// Takes the previous run's record, and has a crash of this run leave one from now on.
    /// True when safe mode is called for: after a crash in the last ten minutes that came within
    /// two minutes of a start, or followed another.
    bool Arm(const std::string& sConfigFolder);
    void Disarm() { m_bArmed = false; }

    /// Runs inside the crash handler.
    void OnCrash() const;

private:
    std::string m_sPath;
    int32_t m_nEarlierCrashes = 0;
    std::atomic<bool> m_bArmed = false;
};
