#include "deskview/windowswitcher.h"

#include "outside/outsidelibrary.h"
#include "vrcore/log.h"

bool CWindowSwitcher::Show() {
    if (!m_pShow) {
        m_library = LoadSystemLibrary(k_pchLibraryName);
        if (!m_library || !m_library->Bind(k_pchShowName, m_pShow)) {
            m_library.reset();
            LogInfo("Failed to create IShellDispatch instance.\n");
            return false;
        }
    }
    m_pShow();
    return true;
}
