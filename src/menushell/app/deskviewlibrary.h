#pragma once

#include "os/library.h"
#include "vrcommon/deskview/ideskview.h"

#include <optional>
#include <string>

/// The desktop-capture library that the dashboard drives: `deskview_graphics_capture` where the
/// display can capture single windows, else `deskview`. Once loaded it stays loaded until the
/// process ends. For the main thread.
class CDeskViewLibrary {
public:
    static const char* ChooseName(bool bWindowCapture);

    /// Loads the library and starts its capture; every line it logs goes to this process's log.
    /// False after the reason was logged.
    bool Load(const char* pchName);

    /// Null until Load succeeded.
    IDeskView* Get() const { return m_pDeskView; }

private:
    std::optional<os::CLibrary> m_library;
    IDeskView* m_pDeskView = nullptr;
};
