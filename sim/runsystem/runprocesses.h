#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// The processes of the run: every process of this user whose run folder is this one's and that
/// carries this run's mark in its environment, but this program, its watcher and those who
/// started it. The mark, LUMETRA_RUNNER, is the one that this program was started with, as
/// scripts/run gives it to the processes that it starts beside, else this program's own; it keeps
/// a later run in the same run folder, and those who started this one, out of it.
class CRunProcesses {
public:
    /// Of this program and those who started it, as they are now. Marks the environment that
    /// everything started from now on inherits.
    CRunProcesses();
    /// Lets the watcher go and waits for it, once this program has ended the run itself.
    ~CRunProcesses();
    CRunProcesses(const CRunProcesses&) = delete;
    CRunProcesses& operator=(const CRunProcesses&) = delete;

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
    std::string m_sMark; ///< "NAME=VALUE", as it stands in an environment.
    int m_nWatcherPipe = -1;
    int m_nWatcher = 0;
};
