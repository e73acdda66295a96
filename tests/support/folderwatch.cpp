/*
 * Collects the names that appear in a folder through a non-blocking inotify descriptor. The kernel
 * queues events from construction on, and TakeNewNames empties that queue.
 */
#include "support/folderwatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace support {

CFolderWatch::CFolderWatch(const std::string& sFolder)
    : m_nInotify(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // A shared object is made nameless and linked in once it is ready: both count as appearing.
    if (m_nInotify < 0 ||
        inotify_add_watch(m_nInotify, sFolder.c_str(), IN_CREATE | IN_MOVED_TO) < 0)
        throw std::runtime_error("Unable to watch " + sFolder + ": " + std::strerror(errno));
}

CFolderWatch::~CFolderWatch() {
    close(m_nInotify);
}

std::vector<std::string> CFolderWatch::TakeNewNames() {
    std::vector<std::string> names;
    // Aligned because the events are read in place as inotify_event.
    alignas(inotify_event) char rchBuffer[16 * 1024];
    // An empty queue makes the read fail instead of wait, which ends the loop.
    for (ssize_t nRead; (nRead = read(m_nInotify, rchBuffer, sizeof(rchBuffer))) > 0;) {
        for (ssize_t nAt = 0; nAt < nRead;) {
            const auto* pEvent = reinterpret_cast<const inotify_event*>(rchBuffer + nAt);
            names.emplace_back(pEvent->len ? pEvent->name : "");
            // Events vary in length: each is a header plus len bytes of padded name.
            nAt += static_cast<ssize_t>(sizeof(inotify_event) + pEvent->len);
        }
    }
    return names;
}

} // namespace support
