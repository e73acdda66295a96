#include "vrcommon/consoles/consoleforwarder.h"

#include "tandril/controlpanel.h"
#include "vrcommon/context/interfacecontext.h"

void CConsoleForwarder::ProcessEvent(const vr::VREvent_t& event) {
    const uint64_t ulConsole = event.data.rulWords[0];
    if (event.eType == vr::VREvent_ConsoleOpened && m_consoles.insert(ulConsole).second) {
        if (m_consoles.size() == 1)
            GetProcessLog()->AddListener(this);
        GetProcessLog()->ReplayBuffer(this, ulConsole);
    } else if (event.eType == vr::VREvent_ConsoleClosed && m_consoles.erase(ulConsole) &&
               m_consoles.empty()) {
        Stop();
    }
}

void CConsoleForwarder::Stop() {
    GetProcessLog()->RemoveListener(this);
    m_consoles.clear();
}

void CConsoleForwarder::OnLogMessage(uint64_t ulConsole, const char* pchLogName,
                                     uint32_t unMilliseconds, int32_t nLevel, const char* pchLine) {
    if (vr::IVRControlPanel* pControlPanel = vr_internal::VRControlPanel())
        pControlPanel->LogMessageToServer(ulConsole, pchLogName, unMilliseconds, nLevel, pchLine);
}
