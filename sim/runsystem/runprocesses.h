#pragma once

#include <cstdint>
#include <vector>

/// The processes of the run: every process of this user whose run folder is this one's, but this
/// program, its watcher and those who started it. Those who started it have the same run folder
/// if it came from further up, and are never ended here.
class CRunProcesses {
public:
    /// Of this program and those who started it, as they are now.
    CRunProcesses();

    std::vector<uint32_t> List() const;

    /// Every process of the run is asked to end as a logout asks it, and waited for; any still
    /// there when the allowance is up is killed, as is any that came meanwhile.
    void EndAll() const;

    /// Starts a process that outlives this program: once this program has gone, however it went,
    /// even killed, it ends what is left of the run, the program that was run and all that it
    /// started with it. For the start of main, while this process has one thread.
    void EndAllWhenThisProgramEnds();

private:
    std::vector<uint32_t> m_spared;
};
