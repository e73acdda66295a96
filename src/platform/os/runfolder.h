#pragma once

#include "os/error.h"

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace os {

/// The owner-only folder that makes a set of processes one running system: its sockets, locks and
/// shared objects all live there. It is made when missing, and refused (EACCES) when it is not
/// the run folder user's, also for root.
CResult<std::string> GetRunFolder();

/// For the helper service alone, which runs as root for the user whose system it serves: the run
/// folder that $LUMETRA_RUN_DIR or $XDG_RUNTIME_DIR names is taken as that user's, and from now
/// on her folder, the shared objects that she made there and her server's pipes count as this
/// process's own. That user, or why the folder will not do. Call it before any thread starts.
CResult<uid_t> ServeRunFolderOwner();

/// The user whose run folder this process works in: its own, unless it serves another's.
uid_t GetRunFolderUser();

/// Who owns the run folder as the environment names it; nothing where there is none.
std::optional<uid_t> GetRunFolderOwner();

/// Tells when the run folder that a process belongs to is removed, or another has taken its place:
/// then the system that it was part of has gone, and nobody can reach the process any more.
class CRunFolderWatch {
public:
    /// Of the run folder as the environment names it, which must exist already.
    static CResult<CRunFolderWatch> Start();

    /// One system call; for any thread.
    bool IsGone() const;

    const std::string& Path() const { return m_sFolder; }

private:
    CRunFolderWatch(std::string sFolder, dev_t device, ino_t inode)
        : m_sFolder(std::move(sFolder)), m_device(device), m_inode(inode) {}

    std::string m_sFolder;
    dev_t m_device;
    ino_t m_inode;
};

/// The run folder that a process of this user has under the given environment. Touches no file.
std::string ChooseRunFolder(const std::function<std::string(const char*)>& getVariable);

/// The file name in the run folder for an object's name, which may be long and hold any character.
std::string RunFileName(std::string_view sName, std::string_view sExtension);

} // namespace os
