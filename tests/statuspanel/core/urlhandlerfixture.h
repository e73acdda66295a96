#pragma once

#include "../kit/kitapplication.h"
#include "recordingcontroller.h"
#include "statuspanel/core/statuspanelurlhandler.h"
#include "support/logcapture.h"
#include "support/paths/pathsystem.h"

#include <QUrl>

#include <filesystem>

namespace support {

/// A handler whose controller records what the commands call, in an offscreen status app whose
/// outside programs are stand-ins: "pkexec" declines, and the volume control records its
/// arguments.
class URLHandlerTest : public PathSystem {
protected:
    static void SetUpTestSuite() { KitApplication::SetUpTestSuite(); }

    URLHandlerTest() {
        namespace fs = std::filesystem;
        fs::create_directories(TempPath("path"));
        // A "pkexec" that always declines, unless a test puts a stand-in of its own first.
        WriteFile(TempPath("path/pkexec"), "#!/bin/sh\nexit 126\n");
        fs::permissions(TempPath("path/pkexec"), fs::perms::owner_all);
        WriteFile(TempPath("path/pavucontrol"),
                  "#!/bin/sh\necho \"$@\" >> \"" + TempPath("volumecontrol") + "\"\n");
        fs::permissions(TempPath("path/pavucontrol"), fs::perms::owner_all);
        SetVariable("PATH", TempPath("path") + ":" + getenv("PATH"));
    }

    void Open(const char* pchUrl) { m_handler.OnStatusPanelURL(QUrl(QString::fromUtf8(pchUrl))); }
    void OpenFromOutside(const char* pchUrl) {
        m_handler.OnStatusPanelURLFromExternalSource(QString::fromUtf8(pchUrl));
    }

    CQRecordingController m_controller;
    CQStatusPanelURLHandler m_handler{&m_controller};
};

} // namespace support
