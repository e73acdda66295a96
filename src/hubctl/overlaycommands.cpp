/*
 * Carries out the overlay commands of the command line, from listing overlays to testing message
 * dialogs. A command that cannot get an interface it needs returns 1, which ends the run; an empty
 * Outcome lets the next command follow. Calls that return an EVROverlayError give zero on success,
 * so a leading ! in a condition means that the call worked. The dialog test shares one IVROverlay
 * pointer between threads and joins them before that pointer goes out of scope.
 */
#include "hubctl/overlaycommands.h"

#include "hubctl/connection.h"
#include "os/hash.h"
#include "tandril/internal/overlayinternal.h"
#include "vrcore/process.h"
#include "vrcore/strings.h"
#include "vrcore/thread.h"

#include <thread>

using namespace vr;

namespace {

constexpr const char* k_buttons[] = {"Button 0 text!", "Button 1 text!", "Button 2 Text!",
                                     "Button 3 Text!"};

IVROverlay* GetOverlay() {
    return GetInterface<IVROverlay>(IVROverlay_Version, "overlay");
}

// Each field comes from its own query, and a failed one costs only that field: the key becomes a
// question mark, while name, size, type and flags are left out. One bad handle therefore does not
// stop the list.
void PrintOverlay(IVROverlay& overlay, IVROverlayInternal& internal, VROverlayHandle_t ulOverlay) {
    char text[256] = "";
    EVROverlayError eError = VROverlayError_None;
    overlay.GetOverlayKey(ulOverlay, text, sizeof(text), &eError);
    eError ? printf("?\t\t") : printf("'%s' -- ", text);
    if (overlay.GetOverlayName(ulOverlay, text, sizeof(text), &eError); !eError)
        printf("'%s', ", text);
    if (uint32_t unWidth, unHeight; !overlay.GetOverlayTextureSize(ulOverlay, &unWidth, &unHeight))
        printf("%dx%d ", unWidth, unHeight);
    printf(overlay.IsOverlayVisible(ulOverlay) ? "visible " : "not_visible ");
    if (VROverlayType eKind; !internal.GetOverlayKind(ulOverlay, &eKind))
        printf("%s ", internal.GetOverlayTypeNameFromEnum(eKind));
    if (uint32_t unFlags = 0; !overlay.GetOverlayFlags(ulOverlay, &unFlags) && unFlags != 0) {
        internal.GetOverlayFlagCodes(text, sizeof(text), unFlags);
        printf("\n     flags=0x%08X %s", unFlags, text);
    }
    printf("\n");
}

EMessageOverlayResponse ShowDialog(IVROverlay& overlay, const std::string& sText,
                                   const char* pchCaption, size_t unButtons) {
    // Slots from unButtons on get null: with unButtons 2, the call receives the labels of buttons
    // 0 and 1 and then two nulls.
    const auto button = [&](size_t i) { return i < unButtons ? k_buttons[i] : nullptr; };
    return overlay.ShowMessageOverlay(sText.c_str(), pchCaption, button(0), button(1), button(2),
                                      button(3));
}

// The result is exactly 3109 characters long, final newline included. Filler is added until the
// text has at least that length, so substr finds its 3108 characters, even if it cuts a sentence
// short.
std::string MakeLongText() {
    constexpr size_t k_unLength = 3109;
    std::string sText;
    for (int nLine = 0; nLine < 4; ++nLine) {
        sText += "This is a really long message text for the message overlay. It tests that the "
                 "text scrolls, and does not push the buttons off the window.\n";
    }
    while (sText.size() < k_unLength)
        sText += "This sentence only takes up room. ";
    return sText.substr(0, k_unLength - 1) + "\n";
}

// Shows four dialogs in turn, with one to four buttons. Even rounds take the long text and odd
// ones the short, so i = 2 shows the long text with three buttons. It runs on two threads at once,
// so its working data is local.
void RunDialogSequence(IVROverlay& overlay) {
    const ThreadId_t unThread = ThreadGetCurrentId();
    // Hashing the bytes of the id gives a number for %llu whatever type ThreadId_t is. The same
    // tag stands in the dialog and on the console, which ties an answer to its thread.
    const unsigned long long ulTag =
        os::HashFnv1a({reinterpret_cast<const char*>(&unThread), sizeof(unThread)});
    const std::string texts[] = {MakeLongText(), "This is a much shorter message box message\n"};
    constexpr const char* k_captions[] = {"1 Button Caption!", "2 Button Caption!",
                                          "3 Button Caption!", "4 button caption!"};

    printf("Waiting for message overlay to be dismissed.\n");
    for (size_t i = 0; i < std::size(k_captions); ++i) {
        const std::string sText = texts[i % 2] + FormatString("(Thread Id %llu)\n", ulTag);
        printf("Thread %llu, Button pressed: %d\n", ulTag,
               ShowDialog(overlay, sText, k_captions[i], i + 1));
    }
    printf("Thread %llu, complete.\n", ulTag);
}

} // namespace

Outcome ListOverlays(const Options_t&) {
    IVROverlay* pOverlay = GetOverlay();
    auto* pInternal = pOverlay
                          ? GetInterface<IVROverlayInternal>(IVROverlayInternal_Version, "overlay")
                          : nullptr;
    if (!pInternal)
        return 1;
    // Zeroed so that the print loop can stop at the first entry without a handle. If all 128 are
    // filled, the size check ends the loop.
    std::array<OverlayListEntry_t, 128> entries{};
    if (const EVROverlayError eError =
            pInternal->EnumerateOverlays(entries.data(), entries.size())) {
        printf("Error with GetAllOverlays(...) : %d\n", eError);
        return 1;
    }
    printf("---- OVERLAYS ---- \n");
    for (size_t i = 0; i < entries.size() && entries[i].ulOverlay; ++i)
        PrintOverlay(*pOverlay, *pInternal, entries[i].ulOverlay);
    return {};
}

// Reads the flag and writes back its opposite, so a second run restores the first state. Unlike
// the other commands here, success returns 0 and ends the run.
Outcome ToggleOverlayFlag(const Options_t& options) {
    IVROverlay* pOverlay = GetOverlay();
    if (!pOverlay)
        return 1;
    const auto nameOf = [&](auto eError) { return pOverlay->GetOverlayErrorNameFromEnum(eError); };
    // Bit 3 gives the mask 8. The & 31 keeps the shift count below the width of the type, as a
    // larger one would be undefined.
    const uint32_t unFlag = 1u << (options.nOverlayFlagBit & 31);
    VROverlayHandle_t ulOverlay = 0;
    bool bSet = false;
    if (const auto eError = pOverlay->FindOverlay(options.sFlagOverlayKey.c_str(), &ulOverlay)) {
        printf("Error finding overlay %s : %s\n", options.sFlagOverlayKey.c_str(), nameOf(eError));
        return 1;
    }
    if (const auto eError = pOverlay->GetOverlayFlag(ulOverlay, unFlag, &bSet)) {
        printf("Error getting overlay flag %s\n", nameOf(eError));
        return 1;
    }
    if (const auto eError = pOverlay->SetOverlayFlag(ulOverlay, unFlag, !bSet)) {
        printf("Error setting overlay flag %s\n", nameOf(eError));
        return 1;
    }
    printf("Set Overlay flag %d to value %d\n", options.nOverlayFlagBit, !bSet);
    return 0;
}

Outcome ShowDashboard(const Options_t& options) {
    SceneMixer(); // Starts the compositor.
    IVROverlay* pOverlay = GetOverlay();
    if (!pOverlay)
        return 1;
    pOverlay->ShowDashboard(options.sDashboardOverlayKey.c_str());
    printf("ShowDashboard( %s )", options.sDashboardOverlayKey.c_str());
    return {};
}

Outcome ShowNotification(const Options_t& options) {
    constexpr uint32_t k_unApplicationStyle = 100;
    IVROverlay* pOverlay = GetOverlay();
    auto* pNotifications =
        pOverlay ? GetInterface<IVRNotifications>(IVRNotifications_Version, "notifications")
                 : nullptr;
    if (!pNotifications)
        return 1;
    // The notification is created on behalf of this overlay, so the overlay has to exist first. If
    // either cannot be created, the failure is noted and the run goes on, whereas a missing
    // interface ends it.
    VROverlayHandle_t ulOwner = 0;
    if (const auto eError = pOverlay->CreateOverlay("hubctl.test.notifications",
                                                    "testing notifications", &ulOwner)) {
        printf("Notification test overlay creation failed: %s\n",
               pOverlay->GetOverlayErrorNameFromEnum(eError));
        NoteFailedCommand();
        return {};
    }

    const char* pchText = options.sNotificationText.c_str();
    VRNotificationId_t unId = 0;
    if (const auto eError =
            pNotifications->CreateNotification(ulOwner, 0, VRNotificationType_Transient, pchText,
                                               k_unApplicationStyle, nullptr, &unId)) {
        printf("Notification failed with error %d \n", eError);
        NoteFailedCommand();
    } else
        printf("Notification \"%s\" succeeded\n", pchText);
    ThreadSleep(10000);
    return {};
}

// Looks once a second with no time limit, and then gives the process five more seconds to start
// up.
Outcome WaitForDashboardProcess(const Options_t&) {
    while (!IsProcessRunningByName("menushell.exe"))
        ThreadSleep(1000);
    printf("Waiting for 5 seconds for menushell to startup.\n");
    ThreadSleep(5000);
    printf("Wait done, commencing load.\n");
    return {};
}

Outcome TestMessageOverlay(const Options_t&) {
    IVROverlay* pOverlay = GetOverlay();
    if (!pOverlay)
        return 1;
    {
        // The inner scope joins this thread at its end, so both sequences are over before the
        // closer below starts. Otherwise the closer could dismiss their dialogs too.
        const std::jthread second([&] { RunDialogSequence(*pOverlay); });
        RunDialogSequence(*pOverlay);
    }
    // Calls close every 100 ms after the first five seconds, so success does not hang on one
    // well-timed call. Leaving the function requests the stop and joins. The stop does not cut a
    // sleep short: if the dialog is closed by hand after two seconds, the return waits about three
    // more, and no close call is made.
    const std::jthread closer([&](const std::stop_token& closed) {
        for (ThreadSleep(5000); !closed.stop_requested(); ThreadSleep(100))
            pOverlay->CloseMessageOverlay();
    });
    ShowDialog(*pOverlay, "Testing closing a message dialog.  This shouldn't be closed manually.",
               "This will be dismissed programmatically!", std::size(k_buttons));
    return {};
}

Outcome TestDisableDashboard(const Options_t&) {
    auto* pPanel = GetInterface<IVRControlPanel>(IVRControlPanel_Version, "control panel");
    if (!pPanel)
        return 1;
    pPanel->SetNotificationsAllowed(false); // The dashboard heeds the same switch.
    // The sleep holds this command, so the switch is on again before the next command runs.
    ThreadSleep(10000);
    pPanel->SetNotificationsAllowed(true);
    return {};
}
