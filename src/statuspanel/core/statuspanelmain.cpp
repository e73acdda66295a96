/*
 * Runs the status app's process from its command line to its result code. StatusPanelMain sets the
 * environment, creates the Qt application, then loads paths, translations and the stylesheet, and
 * only then handles the reset switches or runs the controller. Teardown follows in a fixed order,
 * with the application object last. A start that finds another instance running has its own entry,
 * which passes the arguments on and needs no Qt application.
 */
#include "statuspanel/core/statuspanelmain.h"

#include "os/library.h"
#include "statuspanel/core/audioendpointlog.h"
#include "statuspanel/core/controllerstart.h"
#include "statuspanel/core/desktopintegration.h"
#include "statuspanel/core/qtmessagelog.h"
#include "statuspanel/core/runonce.h"
#include "statuspanel/core/secondinstancesegment.h"
#include "statuspanel/core/startupswitches.h"
#include "statuspanel/core/statuspanelcontroller.h"
#include "statuspanel/core/statuspanelpaths.h"
#include "statuspanel/core/translations.h"
#include "statuspanel/core/zombieprocesses.h"
#include "statuspanel/kit/appearance.h"
#include "statuspanel/kit/vrmessagebox.h"
#include "statuspanel/kit/vrtranslator.h"
#include "statuspanel/runtime/releaseapplicationobjects.h"
#include "vrcommon/hostsystem/audiodevices.h"
#include "vrcore/environment.h"
#include "vrcore/files.h"
#include "vrcore/log.h"
#include "vrcore/processlog.h"

#include <QApplication>
#include <QIcon>
#include <QSettings>

#include <array>
#include <memory>

namespace {

// Result codes for the caller. As a POSIX exit status only the low eight bits survive: -99 reads
// as 157, -1 as 255 and -101 as 155.
constexpr int k_nAnotherInstance = -99;
constexpr int k_nStartFailed = -1;
constexpr int k_nSystemReset = -101;

std::vector<std::string> ArgumentsAfterProgram(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int nArg = 1; nArg < argc; ++nArg)
        arguments.emplace_back(argv[nArg]);
    return arguments;
}

/// False when the process must end.
bool HandleResetSwitches(const CStartupSwitches& switches) {
    // QSettings without arguments finds its store by the organization and application names, so
    // these must be set before this runs. With both switches given, the settings are cleared
    // first, and sync writes that out before the complete reset can end the process.
    if (switches.Has("-resetsettings")) {
        QSettings settings;
        settings.clear();
        settings.sync();
        LogInfo("[System] Reset the status app's own settings\n");
    }
    // A confirmed complete reset ends the process: the next start finds a new machine.
    return !switches.Has("-resetsystem") ||
           !CQStatusPanelController::Instance()->ResetCompleteSetup(true);
}

void ShowOpenGLMissing() {
    CQVRMessageBox::Show(
        nullptr, QStringLiteral("statuspanel"), QStringLiteral("icons:messagebox_information.png"),
        QCoreApplication::translate("CQStatusPanelController", "Startup_OpenGLIsNotInstalled"), {},
        false, QCoreApplication::translate("CQStatusPanelController", "MessageBox_Exit"));
}

} // namespace

// Either library will do: libEGL.so.1 is tried only when libGL.so.1 does not load.
bool HasOpenGLLibrary() {
    for (const char* pchLibrary : {"libGL.so.1", "libEGL.so.1"}) {
        if (os::CLibrary::Load(pchLibrary))
            return true;
    }
    return false;
}

// Without arguments nothing is sent, yet the code returned is the same, so it tells the caller
// only that another instance has the work.
int ForwardToRunningInstance(const std::vector<std::string>& arguments) {
    const CStartupSwitches switches(arguments);
    if (!arguments.empty())
        CSecondInstanceSegment::Forward(switches.JoinArguments());
    return k_nAnotherInstance;
}

int StatusPanelMain(int& argc, char** argv) {
    // Copied before QApplication exists, because its constructor removes the options that Qt
    // recognizes from argc and argv.
    const CStartupSwitches switches(ArgumentsAfterProgram(argc, argv));
    SetEnvironmentVariableAsString("LUMETRA_APPKEY", "tandril.component.statuspanel");
    // The status app scales its windows itself, by GetDpiScale.
    if (GetEnvironmentVariableAsString("QT_ENABLE_HIGHDPI_SCALING").empty())
        SetEnvironmentVariableAsString("QT_ENABLE_HIGHDPI_SCALING", "0");

    // Without a desktop the status app still drives the system, with windows that nobody sees.
    const bool bHeadless = GetEnvironmentVariableAsString("DISPLAY").empty() &&
                           GetEnvironmentVariableAsString("WAYLAND_DISPLAY").empty() &&
                           GetEnvironmentVariableAsString("QT_QPA_PLATFORM").empty();
    // Must come before QApplication, which picks its platform plugin while it is constructed and
    // aborts if none can start. A platform that the user has set keeps bHeadless false and stays
    // in force.
    if (bHeadless)
        SetEnvironmentVariableAsString("QT_QPA_PLATFORM", "offscreen");

    auto pApplication = std::make_unique<QApplication>(argc, argv);
    QGuiApplication::setDesktopFileName(QString::fromLatin1(k_pchStatusPanelDesktopId));
    StartRunOnceExecutable(switches);
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrum"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("kestrum.example"));
    // Qt makes the windows' class from the application's name.
    QCoreApplication::setApplicationName(QString::fromLatin1(k_pchStatusPanelWindowClass));

    StatusPanelPaths_t paths;
    // Leaves before the audio devices are initialized, so there is no shutdown to pair; the
    // unique_ptr deletes the application.
    if (!GetStatusPanelPaths(paths))
        return k_nStartFailed;
    SendQtMessagesToLog();
    RegisterSearchPaths(paths);
    if (bHeadless)
        LogInfo("[System] No desktop to show windows on\n");
    VRAudioDevices_Init();

    auto pTranslator = std::make_unique<CQVRTranslator>();
    LoadTranslations(*pTranslator, switches);
    pApplication->setStyleSheet(GetDesktopStylesheet(true));
    QApplication::setWindowIcon(QIcon(QStringLiteral("icons:app_icon.png")));
    // Qt's default would end the event loop with the last closed window, while this app has to go
    // on from the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    RegisterVRManifestFileType(GetExecutablePath());
    LogAudioEndpoints();

    int nResult = 0;
    if (!HandleResetSwitches(switches)) {
        nResult = k_nSystemReset;
    } else {
        // Without OpenGL the user gets a message and the controller is not run, but nResult stays
        // 0.
        if (!HasOpenGLLibrary()) {
            ShowOpenGLMissing();
        } else {
            TerminateZombieProcesses(switches, false);
            RunStatusPanelController(switches);
        }
        VRAudioDevices_Shutdown();
        // Closed after the controller's run and the audio shutdown, so that both can still log.
        GetProcessLog()->Shutdown();
    }
    // Needs the application alive, so it precedes both resets; the translator then goes before the
    // application it served.
    ReleaseApplicationObjects(pApplication.get());
    pTranslator.reset();
    pApplication.reset();
    return nResult;
}
