#pragma once

#include "os/filedescriptor.h"

#include <fcntl.h>
#include <string>

namespace support {

/// Holds every watcher of a guarded block's file at the door, as a holder that is slow to remake it
/// would: until it goes, no process of the user remakes the block or has it written again.
class CRemakeLock {
public:
    explicit CRemakeLock(const std::string& sPath)
        : m_file(open(sPath.c_str(), O_RDWR | O_CLOEXEC)) {
        struct flock lock = {.l_type = F_WRLCK, .l_whence = SEEK_SET};
        m_bHeld = m_file && fcntl(m_file.Get(), F_OFD_SETLK, &lock) == 0;
    }
    ~CRemakeLock() {
        struct flock lock = {.l_type = F_UNLCK, .l_whence = SEEK_SET};
        fcntl(m_file.Get(), F_OFD_SETLK, &lock);
    }
    CRemakeLock(const CRemakeLock&) = delete;
    CRemakeLock& operator=(const CRemakeLock&) = delete;

    bool IsHeld() const { return m_bHeld; }
    const os::CFileDescriptor& File() const { return m_file; }

private:
    os::CFileDescriptor m_file;
    bool m_bHeld = false;
};

} // namespace support
