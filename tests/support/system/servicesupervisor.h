#pragma once

#include "support/childprocess.h"
#include "support/privatefolders.h"

namespace support {

/// The machine's service supervisor, as root, in a folder of the test's own: the service manager's
/// library of this process and of its children asks it from now on. It ends with this object.
class CServiceSupervisor {
public:
    explicit CServiceSupervisor(CPrivateFolders& folders);
    ~CServiceSupervisor();

    const std::string& Folder() const { return m_sFolder; }

private:
    std::string m_sFolder;
    CChildProcess m_process;
};

} // namespace support
