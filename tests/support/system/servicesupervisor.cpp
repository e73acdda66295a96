/*
 * Runs the supervisor program for as long as the object lives. The folder variable is set while
 * m_sFolder is initialised, which comes before m_process as the members are declared in that
 * order.
 */
#include "support/system/servicesupervisor.h"

#include "vrcore/files.h"

#include <stdexcept>

namespace support {

namespace {

/// Before the supervisor starts, so that the services that it starts know it too.
std::string ChooseFolder(CPrivateFolders& folders) {
    std::string sFolder = folders.TempPath("services");
    folders.SetVariable("LUMETRA_SERVICE_MANAGER_DIR", sFolder);
    return sFolder;
}

} // namespace

CServiceSupervisor::CServiceSupervisor(CPrivateFolders& folders)
    : m_sFolder(ChooseFolder(folders)),
      m_process({.arguments = {BuildPath("testbin/servicesupervisor"), m_sFolder}}) {
    // An early exit ends the wait too, and is checked again because the socket may exist although
    // the process has ended.
    if (!WaitFor(
            [&] { return FileExists(m_sFolder + "/supervisor.sock") || m_process.HasExited(); }) ||
        m_process.HasExited())
        throw std::runtime_error("The service supervisor did not start");
}

CServiceSupervisor::~CServiceSupervisor() {
    m_process.Signal(os::ESignal::Terminate);
    m_process.Wait();
}

} // namespace support
