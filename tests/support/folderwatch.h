#pragma once

#include <string>
#include <vector>

namespace support {

/// Hears of every name that appears in one folder while it lives, such as the shared objects that
/// the processes of a system make in its run folder. Throws when the folder cannot be watched.
class CFolderWatch {
public:
    explicit CFolderWatch(const std::string& sFolder);
    CFolderWatch(const CFolderWatch&) = delete;
    ~CFolderWatch();

    /// The names that appeared since the last call, in order; never waits.
    std::vector<std::string> TakeNewNames();

private:
    int m_nInotify;
};

} // namespace support
