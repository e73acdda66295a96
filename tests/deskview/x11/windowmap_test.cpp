/*
 * Runs a window manager on a virtual desktop and checks what CWindowMapReader reports about
 * windows that the tests open there. The folders, the desktop and the manager are built once and
 * shared through static pointers, while SetUp gives each test its own set of windows and its own
 * reader. A change to a window travels through the X server and the manager before the reader can
 * see it, so the tests poll Enumerate until the expected state appears. Checks that a window is
 * absent first wait until the manager has listed the windows concerned, since an early look would
 * prove nothing.
 */
#include "deskview/x11/windowmap.h"

#include "support/gpu/testwindows.h"

#include "support/childprocess.h"
#include "support/gpu/desktopsession.h"
#include "support/gpu/virtualdesktop.h"
#include "support/logcapture.h"
#include "support/privatefolders.h"
#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace {

using namespace support;

/// A virtual desktop with openbox and the test's own windows.
class WindowMap : public ::testing::Test {
public:
    // When the window manager is not installed this returns with the three pointers still null.
    // SetUp asks the same question and skips before it uses them.
    static void SetUpTestSuite() {
        if (CDesktopSession::FindMissingProgram(CDesktopSession::EPrograms::WindowManagerOnly))
            return;
        s_pFolders = new CPrivateFolders;
        // Exec names the running test binary itself, so a window that carries this process's id
        // can be matched to the entry and get the name "Quadrant Painter".
        WriteFile(s_pFolders->TempPath("data/applications/client.desktop"),
                  "[Desktop Entry]\nName=Quadrant Painter\nExec=" +
                      std::filesystem::read_symlink("/proc/self/exe").string() + " %U\n");
        s_pDesktop = new CVirtualDesktop(*s_pFolders);
        s_pWindowManager =
            new CDesktopSession(*s_pDesktop, CDesktopSession::EPrograms::WindowManagerOnly);
        // Only for the readers: the window manager finds its theme in the system's data.
        s_pFolders->SetVariable("XDG_DATA_HOME", s_pFolders->TempPath("data"));
        // Desktop entries installed on the machine stay out of the search, so a product name can
        // only come from the entry written above.
        s_pFolders->SetVariable("XDG_DATA_DIRS", s_pFolders->TempPath("no-system-data"));
    }

    // Goes in the reverse order of creation, because the manager runs on the desktop and the
    // desktop was built from the folders. After an early return of SetUpTestSuite the pointers are
    // null, and deleting null does nothing.
    static void TearDownTestSuite() {
        delete std::exchange(s_pWindowManager, nullptr);
        delete std::exchange(s_pDesktop, nullptr);
        delete std::exchange(s_pFolders, nullptr);
    }

protected:
    void SetUp() override {
        SKIP_FOR(
            CDesktopSession::FindMissingProgram(CDesktopSession::EPrograms::WindowManagerOnly));
        ASSERT_TRUE(s_pWindowManager);
        m_windows.emplace();
        // Listing a first window proves that the manager is at work before a test depends on it.
        // If it never does, the failure prints the manager's own log.
        const xcb_window_t probe = m_windows->Create({.sNetTitle = "Probe"});
        ASSERT_TRUE(WaitForManaged({probe}))
            << "the window manager manages no window: "
            << ReadFile(s_pFolders->HomePath(".cache/openbox/openbox.log"));
        m_pReader = CWindowMapReader::Open();
        ASSERT_TRUE(m_pReader);
    }

    /// Waits until the map holds the window (or no longer does), and gives its record.
    std::optional<WindowRecord_t> WaitForRecord(xcb_window_t window, bool bListed = true) {
        // Overwritten on each try, so the caller gets what the last look saw. Running out of time
        // only records a failure and returns, so a caller that needs the record must still assert
        // that it is there.
        std::optional<WindowRecord_t> record;
        const bool bSettled = WaitFor([&] {
            const WindowMap_t map = m_pReader->Enumerate();
            const auto it = map.find(window);
            record = it == map.end() ? std::nullopt : std::optional(it->second);
            return record.has_value() == bListed;
        });
        EXPECT_TRUE(bSettled) << "window " << window << (bListed ? " never listed" : " stays");
        return record;
    }

    bool WaitForManaged(const std::vector<xcb_window_t>& windows) {
        // The client list is fetched anew on each try, and all the given windows must be in the
        // same list.
        return WaitFor([&] {
            const auto clients = m_windows->GetClientList();
            return std::ranges::all_of(
                windows, [&](xcb_window_t window) { return std::ranges::count(clients, window); });
        });
    }

    /// Made once the desktop is there: they need its X server.
    std::optional<CTestWindows> m_windows;
    std::unique_ptr<CWindowMapReader> m_pReader;

    // Raw pointers leave the moment and the order of destruction to TearDownTestSuite.
    static inline CPrivateFolders* s_pFolders = nullptr;
    static inline CVirtualDesktop* s_pDesktop = nullptr;
    static inline CDesktopSession* s_pWindowManager = nullptr;
};

TEST_F(WindowMap, AWindowIsListedWithItsTitleProcessAndTheProductNameOfItsDesktopEntry) {
    const xcb_window_t window = m_windows->Create(
        {.sNetTitle = "Quadrants \xc3\xa9", .unProcessId = static_cast<uint32_t>(getpid())});
    auto record = WaitForRecord(window);
    ASSERT_TRUE(record);

    // Listing a window and looking up its process are separate steps. The module path and the
    // product name are checked only after this call.
    m_pReader->ReadProcessInformation(*record);
    EXPECT_EQ(record->sTitle, "Quadrants \xc3\xa9");
    EXPECT_EQ(record->unProcessId, static_cast<uint32_t>(getpid()));
    EXPECT_TRUE(record->IsInteractable());
    EXPECT_EQ(record->sModulePath, std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(record->sProductName, "Quadrant Painter");
}

TEST_F(WindowMap, ALatin1TitleIsReadAsUtf8) {
    // Only the Latin-1 title is set, so the reader has no UTF-8 one to prefer. The single byte e9
    // has to come out as the two bytes c3 a9.
    const xcb_window_t window = m_windows->Create({.sLatin1Title = "Caf\xe9"});
    const auto record = WaitForRecord(window);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->sTitle, "Caf\xc3\xa9");
}

TEST_F(WindowMap, WindowsThatCannotBePickedAreLeftOut) {
    const struct {
        const char* pchName;
        CTestWindows::Options_t options;
    } k_cases[] = {
        {"untitled", {}},
        {"utility", {.sNetTitle = "Palette", .sType = "_NET_WM_WINDOW_TYPE_UTILITY"}},
        {"toolbar", {.sNetTitle = "Tools", .sType = "_NET_WM_WINDOW_TYPE_TOOLBAR"}},
        {"dock", {.sNetTitle = "Panel", .sType = "_NET_WM_WINDOW_TYPE_DOCK"}},
        {"declines input", {.sNetTitle = "Tooltip-like", .bDeclinesInput = true}},
        {"on another desktop", {.sNetTitle = "Elsewhere", .unDesktop = 1}},
    };
    std::vector<xcb_window_t> leftOut;
    for (const auto& test : k_cases)
        leftOut.push_back(m_windows->Create(test.options));
    // Made last, so that once the manager lists it, it has seen the others.
    const xcb_window_t shown = m_windows->Create({.sNetTitle = "Shown"});
    ASSERT_TRUE(WaitForRecord(shown));
    std::vector<xcb_window_t> managed = leftOut;
    // Index 3 is the "dock" row of the table above, so this number must follow when rows are added
    // before it or reordered.
    std::erase(managed, leftOut[3]); // openbox lists no dock
    ASSERT_TRUE(WaitForManaged(managed));

    // One look is enough here: the windows are known to be managed, so a missing one was left out
    // and is not merely late.
    const WindowMap_t map = m_pReader->Enumerate();
    for (size_t i = 0; i < leftOut.size(); ++i)
        EXPECT_FALSE(map.contains(leftOut[i])) << k_cases[i].pchName;
    for (const auto& [window, record] : map)
        EXPECT_FALSE(record.sTitle.empty()) << window;
}

TEST_F(WindowMap, RenamingClosingAndMinimisingAreSeenWithoutMovesMatteringMore) {
    const xcb_window_t window = m_windows->Create({.sNetTitle = "Before"});
    ASSERT_TRUE(WaitForRecord(window));

    m_windows->Move(window, 300, 200);
    m_windows->SetTitle(window, "After");
    // Indexing the temporary map adds an empty record when the window is missing. Its title does
    // not match, so the wait just goes on.
    EXPECT_TRUE(WaitFor([&] { return m_pReader->Enumerate()[window].sTitle == "After"; }));

    // A minimised window stays on the list, so that a person can pick and restore it.
    s_pDesktop->Minimise(window);
    // The next title must be set while the window is already hidden, otherwise the check would not
    // show that a minimised window is still followed.
    EXPECT_TRUE(WaitFor([&] { return !s_pDesktop->IsFrameShown(window); }));
    m_windows->SetTitle(window, "Minimised");
    EXPECT_TRUE(WaitFor([&] { return m_pReader->Enumerate()[window].sTitle == "Minimised"; }));

    m_windows->Destroy(window);
    WaitForRecord(window, false);
}

TEST_F(WindowMap, AWindowOfAProcessThatIsGoneIsListedWithoutProcessInformation) {
    // Has to exist before ReadProcessInformation runs, to catch the message that is checked at the
    // end.
    const CLogCapture log;
    // Beyond the kernel's largest process id.
    constexpr uint32_t k_unNoProcess = 4'194'305;
    const xcb_window_t window =
        m_windows->Create({.sNetTitle = "Orphan", .unProcessId = k_unNoProcess});
    auto record = WaitForRecord(window);
    ASSERT_TRUE(record);

    m_pReader->ReadProcessInformation(*record);
    EXPECT_FALSE(record->IsInteractable());
    EXPECT_EQ(record->sProductName, "");
    EXPECT_TRUE(log.Contains("Will not cache name for PID: 4194305, reason: 2")) << log.Text();
}

TEST_F(WindowMap, TheForegroundWindowIsTheOneTheWindowManagerActivated) {
    const xcb_window_t window = m_windows->Create({.sNetTitle = "Focused"});
    ASSERT_TRUE(WaitForRecord(window));
    // The test activates nothing itself: the manager gives a new window the focus, which may
    // happen after the window is listed, hence the wait.
    EXPECT_TRUE(WaitFor([&] { return m_pReader->GetForegroundWindow() == window; }));
}

} // namespace
