#include "os/library.h"
#include "system/clientlibrary/clientfixture.h"
#include "tandril/internal/appcoreinternal.h"

#include <filesystem>
#include <malloc.h>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace support;
using namespace vr;
using testing::HasSubstr;

namespace {

auto CountEntries(const char* pchFolder) {
    return std::distance(std::filesystem::directory_iterator(pchFolder), {});
}

/// The lines of /proc/self/maps. A sanitizer maps memory of its own as the process goes: the
/// address sanitizer's allocator holds freed memory back for a while, and the thread sanitizer maps
/// shadow and records of its own for what the process maps and for each thread. Under either, only
/// mappings of files and shared blocks count.
long CountMappingsLeftByTheLibrary() {
    std::istringstream maps(ReadFile("/proc/self/maps"));
    long nCount = 0;
    for (std::string sLine; std::getline(maps, sLine);) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // Address, permissions, offset, device, inode, then the path that anonymous ones lack.
        std::istringstream fields(sLine);
        std::string sField;
        for (int nField = 0; nField < 6 && fields >> sField;)
            ++nField;
        if (sField.empty() || sField.find('/') == std::string::npos)
            continue;
#endif
        ++nCount;
    }
    return nCount;
}

/// Which signals this process catches and ignores, but for the two that the C library keeps for
/// its threads.
std::string GetSignalDispositions() {
    const std::string sStatus = ReadFile("/proc/self/status");
    std::smatch match;
    std::regex_search(sStatus, match, std::regex(R"(SigIgn:\s*\w{9}(\w+)\s*SigCgt:\s*\w{9}(\w+))"));
    return match.str(1) + " " + match.str(2);
}

std::string OutputOf(CChildProcess program) {
    std::string sOutput = program.ReadAll(100s);
    EXPECT_EQ(program.Wait(), 0) << sOutput;
    return sOutput;
}

std::string Output(Arguments command) {
    return OutputOf(StartProgram(std::move(command)));
}

TEST_F(ClientLibrary, FiftyConnectionsLeaveNothingInTheProcess) {
    StartSystem();
    // A sanitizer starts a thread of its own with the process's second one, and keeps it. A joined
    // thread stays listed until the kernel has reaped it, which a loaded machine puts off.
    pid_t nJoined = 0;
    std::thread([&] { nJoined = gettid(); }).join();
    ASSERT_TRUE(WaitFor(
        [&] { return !std::filesystem::exists("/proc/self/task/" + std::to_string(nJoined)); }));
    const auto nThreads = CountEntries("/proc/self/task");
    const auto nDescriptors = CountEntries("/proc/self/fd");
    const std::string sSignals = GetSignalDispositions();

    const auto Visit = [&] {
        ASSERT_EQ(Init(VRApplication_Background), VRInitError_None);
        VRSettings()->GetInt32("lumetra", "loglevel");
        VRRenderModels()->GetRenderModelListCount();
        static_cast<IAppCoreInternal*>(VR_GetGenericInterface(IAppCoreInternal_Version, nullptr))
            ->AddLogSubscriber(1);
        EXPECT_EQ(GetSignalDispositions(), sSignals);
        VR_ShutdownInternal();
        ASSERT_FALSE(os::CLibrary::FindLoaded("appcore_x64.so"));
    };

    // The first visits fill the caches of the allocator and of the dynamic loader.
    for (int n = 0; n < 10; ++n)
        Visit();
    const auto nMappings = CountMappingsLeftByTheLibrary();
    const size_t unHeapBytes = mallinfo2().uordblks;
    for (int n = 0; n < 50; ++n)
        Visit();
    EXPECT_LE(mallinfo2().uordblks, unHeapBytes + 16 * 1024);
    EXPECT_LE(CountMappingsLeftByTheLibrary(), nMappings + 8);
    EXPECT_TRUE(WaitFor([&] { return CountEntries("/proc/self/task") == nThreads; }));
    EXPECT_EQ(CountEntries("/proc/self/fd"), nDescriptors);
}

TEST_F(ClientLibrary, ItExportsItsEntryPointsAlone) {
    const std::string sPath = RuntimePath("bin/linux64/appcore_x64.so");
    EXPECT_EQ(Output({"nm", "-D", "--defined-only", "--just-symbols", sPath}),
              "AppCoreCoreFactory\nHmdSystemFactory\nxrNegotiateLoaderRuntimeInterface\n");

    const auto library = os::CLibrary::Load(sPath);
    void* (*pfnFactory)(const char*, int*) = nullptr;
    ASSERT_TRUE(library && library->Bind("HmdSystemFactory", pfnFactory));
    int nError = -1;
    EXPECT_NE(pfnFactory(IVRSettings_Version, &nError), nullptr);
    EXPECT_EQ(nError, -1);
    EXPECT_EQ(pfnFactory("IVRSettings", &nError), nullptr);
    EXPECT_EQ(nError, VRInitError_Init_InterfaceNotFound);
}

TEST_F(ClientLibrary, TheDocumentedProjectBuildsAgainstAnInstallationAndRuns) {
    const std::string sGuide = ReadFile(DOCS_FOLDER "/applications.md");
    const size_t unStart = sGuide.find("cmake_minimum_required");
    WriteFile(TempPath("hello/CMakeLists.txt"),
              sGuide.substr(unStart, sGuide.find("```", unStart) - unStart));
    std::filesystem::copy(DOCS_FOLDER "/example/hello_tandril.cpp", TempPath("hello"));

    Output({CMAKE_PROGRAM, "--install", BuildPath("src/tandril_api"), "--component", "sdk",
            "--prefix", TempPath("prefix")});
    Output({CMAKE_PROGRAM, "-G", "Ninja", "-S", TempPath("hello"), "-B", TempPath("out"),
            "-DCMAKE_PREFIX_PATH=" + TempPath("prefix")});
    Output({CMAKE_PROGRAM, "--build", TempPath("out")});
    SetVariable("VR_OVERRIDE", RuntimePath());
    // Built as the guide says, without a sanitizer, it is a program that we did not build.
    EXPECT_THAT(OutputOf(StartStockProgram({.arguments = {TempPath("out/hello")}})),
                HasSubstr("0: "));
}

TEST_F(ClientLibrary, ARunEndsWithTheProgramsStatusAndLeavesNoProcess) {
    const std::pair<Arguments, int> cases[] = {
        {{"--", BuildPath("bin/hello_tandril")}, 0},
        {{"--", RuntimePath("bin/linux64/hubctl"), "--info"}, 0},
        {{"--set", "driver_null.enable=false", "--", BuildPath("bin/hello_tandril")}, 1},
        {{"--", "sh", "-c", "sleep 0.2; exit 7"}, 7},
        {{"--seconds", "0.1", "--", "sleep", "600"}, 0},
        {{"--", "/no/such/program"}, 127},
        {{"--set", "nodot=1.5"}, 2},
    };
    for (auto [arguments, nStatus] : cases) {
        arguments.insert(arguments.begin(), BuildPath("bin/runsystem"));
        EXPECT_EQ(StartProgram(arguments).Wait(), nStatus) << arguments.back();
        EXPECT_THAT(os::ListProcessesOfThisSystem(), testing::IsEmpty());
    }
}

} // namespace
