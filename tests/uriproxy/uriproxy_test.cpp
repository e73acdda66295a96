#include "os/process.h"
#include "support/gpu/virtualdesktop.h"
#include "support/system/runningsystem.h"
#include "support/waitfor.h"
#include "vrcore/environment.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <filesystem>

using namespace support;

namespace {

class LinkHandler : public StoppedSystem {
protected:
    static int Open(Arguments arguments, const std::string& sFolder = {}) {
        arguments.insert(arguments.begin(), RuntimePath("bin/linux64/uriproxy"));
        CChildProcess handler(
            os::SpawnOptions_t{.arguments = std::move(arguments), .sWorkingFolder = sFolder});
        return handler.Wait().value_or(-1);
    }

    /// From now on the desktop's opener only notes each target, one line each.
    void RecordOpenedPages() {
        WriteFile(TempPath("bin/xdg-open"), "#!/bin/sh\nprintf '%s\\n' \"$1\" >>\"$0.opened\"\n");
        chmod(TempPath("bin/xdg-open").c_str(), 0700);
        SetVariable("PATH", TempPath("bin") + ":" + GetEnvironmentVariableAsString("PATH"));
    }
    std::string OpenedPages() const { return ReadFile(TempPath("bin/xdg-open.opened")); }

    static bool ServerRuns() { return !os::FindProcessesByName("trackhub").empty(); }
};

TEST_F(LinkHandler, OpensTheWebPagesAndIgnoresWhatItDoesNotKnow) {
    RecordOpenedPages();
    EXPECT_EQ(Open({"lumetra://webui/"}), 0);
    EXPECT_EQ(Open({"Lumetra://WebConsole"}), 0);
    ASSERT_TRUE(WaitFor([&] { return std::ranges::count(OpenedPages(), '\n') == 2; }));
    // On the port that the settings give this system's web interface.
    const std::string sOrigin = "http://127.0.0.1:" + std::to_string(WebPort());
    EXPECT_EQ(OpenedPages(), sOrigin + "/lumetra/index.html\n" + sOrigin + "/console/index.html\n");

    struct Case_t {
        Arguments arguments;
        int nExitCode;
    };
    const Case_t cases[] = {
        {{"lumetra://start/x"}, 0}, {{"lumetra://webui/#top"}, 0},
        {{"lumetra://"}, 0},        {{"lumetra://unknown/"}, 0},
        {{"foo://"}, 255},          {{}, 255},
    };
    for (const Case_t& link : cases)
        EXPECT_EQ(Open(link.arguments), link.nExitCode) << testing::PrintToString(link.arguments);
    EXPECT_FALSE(ServerRuns());
    EXPECT_EQ(OpenedPages().size(), 2 * sOrigin.size() + 40);
}

TEST_F(LinkHandler, StartsNothingWhenTheRegistryListsNoRuntime) {
    SetVariable("VR_OVERRIDE", std::nullopt);
    WriteFile(TempPath("registry.vrpath"), R"({"runtime": [], "config": [], "log": []})");
    SetVariable("VR_PATHREG_OVERRIDE", TempPath("registry.vrpath"));
    // A start-up helper in the folder the desktop started us in is not taken.
    WriteFile(TempPath("here/bin/linux64/launchgate"), "#!/bin/sh\ntouch \"$0.ran\"\n");
    chmod(TempPath("here/bin/linux64/launchgate").c_str(), 0700);

    EXPECT_EQ(Open({"lumetra://start"}, TempPath("here")), 255);
    EXPECT_EQ(Open({"lumetra://layerscope/"}, TempPath("here")), 255);
    EXPECT_FALSE(std::filesystem::exists(TempPath("here/bin/linux64/launchgate.ran")));
}

TEST_F(LinkHandler, StartsTheSystemForADesktopLink) {
    // The desktop's opener asks the registered handlers only on a display.
    const CVirtualDesktop desktop(*this);
    // The start-up helper registers the handler with the desktop as it starts the system.
    CChildProcess first({.arguments = {RuntimePath("bin/linux64/launchgate")}});
    ASSERT_TRUE(WaitFor(ServerRuns));
    CChildProcess({.arguments = {RuntimePath("bin/linux64/launchgate"), "-shutdown"}}).Wait();
    ASSERT_TRUE(WaitFor([] { return !ServerRuns(); }));
    // Until the helper that started the system has ended too, another start is a duplicate one.
    ASSERT_TRUE(first.Wait());

    CChildProcess opener({.arguments = {"xdg-open", "lumetra://Start"}});
    EXPECT_EQ(opener.Wait(), 0);
    EXPECT_TRUE(WaitFor(ServerRuns));
    CChildProcess({.arguments = {RuntimePath("bin/linux64/launchgate"), "-shutdown"}}).Wait();
}

} // namespace
