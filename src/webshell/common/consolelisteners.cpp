/*
 * Keeps one listener registered with the process log exactly while the list of consoles is not
 * empty.
 */
#include "webshell/common/consolelisteners.h"

#include <algorithm>

void CConsoleListeners::Open(uint64_t ulConsole) {
    // A console opened twice gets no second replay, and one Close removes it.
    if (std::ranges::find(m_consoles, ulConsole) != m_consoles.end())
        return;
    m_consoles.push_back(ulConsole);
    if (m_consoles.size() == 1)
        GetProcessLog()->AddListener(&m_listener);
    GetProcessLog()->ReplayBuffer(&m_listener, ulConsole);
}

void CConsoleListeners::Close(uint64_t ulConsole) {
    if (std::erase(m_consoles, ulConsole) && m_consoles.empty())
        GetProcessLog()->RemoveListener(&m_listener);
}
