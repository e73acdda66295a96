// The helper service as it runs on a machine: the supervisor and the service as root, the server
// as an ordinary user.

#include "generated_proto/vr_session_messages.pb.h"
#include "os/runfolder.h"
#include "os/slowdown.h"
#include "outside/servicemanager.h"
#include "support/privatesystem.h"
#include "support/system/reservedport.h"
#include "support/system/serverconnection.h"
#include "support/system/servicesupervisor.h"
#include "vrcommon/service/servicecontrol.h"
#include "vrcommon/sharedstate/compositorstate.h"
#include "vrcore/ipc/requests.h"
#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/json.h"

#include <gmock/gmock.h>

#include <sched.h>

#include <filesystem>
#include <fstream>
#include <grp.h>
#include <limits>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace support;
using namespace vr;
using testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// An account of its own, made once per machine, with a group besides its own.
constexpr char k_szUser[] = "lumetra-svctest";
constexpr char k_szExtraGroup[] = "lumetra-svctest-extra";

/// The account's entry; makes it first where it is missing. Tests that run at once may race to
/// make it, so what counts is that it exists afterwards.
passwd EnsureTestUser() {
    // The group has to exist before the account, because useradd refuses a name in --groups that
    // it cannot find.
    if (!getgrnam(k_szExtraGroup))
        std::system((std::string("groupadd -f ") + k_szExtraGroup + " 2>/dev/null").c_str());
    if (!getpwnam(k_szUser)) {
        std::system((std::string("useradd --system --no-create-home --home-dir /nonexistent "
                                 "--shell /usr/sbin/nologin --groups ") +
                     k_szExtraGroup + " " + k_szUser + " 2>/dev/null")
                        .c_str());
    }
    // The exit codes of both tools are ignored above, since a test that loses the race fails to
    // add an account that exists. Polling also covers a useradd of another test that is still at
    // work.
    EXPECT_TRUE(WaitFor([] { return getpwnam(k_szUser) != nullptr; }));
    const passwd* pEntry = getpwnam(k_szUser);
    if (!pEntry)
        throw std::runtime_error("No test account");
    // The entry lives in the C library's own storage, which later lookups overwrite. The copy
    // keeps the numeric ids; its string members still point into that storage, so use only the ids
    // from it.
    return *pEntry;
}

/// As /proc/<pid>/status shows them.
std::string IdsLine(const char* pchName, const std::vector<unsigned>& ids) {
    // For "Uid" and {998, 998} this gives "Uid:\t998\t998": a tab stands before every id and none
    // after the last.
    std::string sLine = std::string(pchName) + ":";
    for (const unsigned unId : ids)
        sLine += "\t" + std::to_string(unId);
    return sLine;
}

// The kernel writes a tab after the colon and a space after each group, the last one too. For
// {998, 1001} the line is "Groups:\t998 1001 ", and without the space at its end a comparison that
// includes the line break would fail.
std::string GroupsLine(const std::vector<unsigned>& groups) {
    std::string sLine = "Groups:\t";
    for (const unsigned unGroup : groups)
        sLine += std::to_string(unGroup) + " ";
    return sLine;
}

// A system whose service and supervisor run as root while the server runs as the test account. It
// needs root itself, to give folders away and to change users. The server's start waits for a
// running service, so a test calls Install() before StartServer().
class HelperServiceSystem : public PrivateSystem {
protected:
    HelperServiceSystem() : m_user(EnsureTestUser()) {
        // The user's server works in these; the rest stays root's.
        fs::permissions(fs::path(TempPath()).parent_path(), fs::perms(0755));
        // The run folder is made here because chown fails on a path that does not exist.
        fs::create_directory(RunPath());
        for (const std::string& sFolder : {RunPath(), LogPath(), ConfigPath(), HomePath()})
            EXPECT_EQ(chown(sFolder.c_str(), m_user.pw_uid, m_user.pw_gid), 0) << sFolder;
        // The test reaches the user's system as the service does, which is told to serve her.
        EXPECT_TRUE(os::ServeRunFolderOwner());
        Json::Value settings;
        settings["lumetra"]["webInterfacePort"] = Json::UInt(m_webPort.Get());
        Json_WriteFile(ConfigPath("overwrite.vrsettings"), settings);
        SetVariable("LUMETRA_COMMON_DIR", TempPath("common"));
        SetVariable("LUMETRA_SERVICE_EVENT_LOG", TempPath("events.log"));

        fs::create_directories(TempPath("runtime/bin/linux64"));
        // Copies rather than the built files, because tests move the write time of sysagent and
        // damage menushell in this folder.
        CopyIntoRuntime(RuntimePath("bin/linux64/sysagent"), "sysagent");
        // One program goes in under three names. Run as menushell, it writes the report that the
        // dashboard test reads.
        for (const char* pchFile : {"menushell", "deskview.so", "deskview_graphics_capture.so"})
            CopyIntoRuntime(BuildPath("testbin/menushell_standin"), pchFile);
        UseRuntimeCopy();
        m_supervisor.emplace(static_cast<CPrivateFolders&>(*this));
    }

    // The connection goes first, since its callback reads m_server. After StopServer() there is no
    // server left here, and only the service remains to be stopped.
    ~HelperServiceSystem() override {
        m_connection.reset();
        if (m_server) {
            m_server->Signal(os::ESignal::Terminate);
            m_server->Wait();
        }
        StopService();
    }

    void CopyIntoRuntime(const std::string& sFrom, const std::string& sName) {
        fs::copy_file(sFrom, RuntimeFile(sName), fs::copy_options::overwrite_existing);
    }
    std::string RuntimeFile(const std::string& sName) const {
        return TempPath("runtime/bin/linux64/" + sName);
    }
    std::string CommonFile(const std::string& sName) const { return TempPath("common/" + sName); }

    /// The service program's own exit code. The user's events go to a file of the user's.
    int RunServiceProgram(Arguments arguments, bool bAsUser = false) {
        arguments.insert(arguments.begin(), RuntimeFile("sysagent"));
        // The machine's service manager library lies where the system looks for libraries.
        os::SpawnOptions_t options{.arguments = arguments,
                                   .environment = {{"LD_LIBRARY_PATH", BuildPath("testbin")}}};
        if (bAsUser) {
            // The change of user goes in front of the program: {"/Install"} becomes setpriv with
            // its options, "--", the sysagent path and then "/Install".
            const Arguments asUser = AsUser();
            options.arguments.insert(options.arguments.begin(), asUser.begin(), asUser.end());
            options.environment.emplace_back("LUMETRA_SERVICE_EVENT_LOG", UserEventsPath());
        }
        return CChildProcess(options).Wait().value_or(-1);
    }

    // setpriv replaces itself with the program that follows, so the child's process id is that of
    // the program and tests can look it up in /proc. --init-groups gives it the account's further
    // groups from the group database, and "--" keeps the program's own options from being read as
    // setpriv's.
    Arguments AsUser() const {
        return {"setpriv",
                "--reuid",
                std::to_string(m_user.pw_uid),
                "--regid",
                std::to_string(m_user.pw_gid),
                "--init-groups",
                "--"};
    }

    ServiceStatus_t Status() const {
        const auto status = (*OpenServiceManager())->QueryStatus(k_szHelperServiceName);
        // A query that fails gets an exit code other than 0, so that it cannot pass for a service
        // that stopped without an error.
        return status ? *status : ServiceStatus_t{.unExitCode = 9999};
    }

    [[nodiscard]] bool WaitForState(EServiceRunState eState, uint32_t unExitCode = 0,
                                    uint32_t unServiceExitCode = 0) const {
        // All three values come from one query, so a state is never paired with the exit code of
        // another moment. The wait also ends at once on a state left from before: where the
        // service was in the same state already, a test needs a further sign that something
        // happened.
        return WaitFor([&] {
            const ServiceStatus_t status = Status();
            return status.eState == eState && status.unExitCode == unExitCode &&
                   status.unServiceExitCode == unServiceExitCode;
        });
    }

    /// /Install as root, which stages the runtime's copy, and that starts the service at once:
    /// without a server it gives up.
    void Install() {
        // Waiting for this particular failure leaves the service registered, its copies staged and
        // nothing running, which is where the tests begin.
        ASSERT_EQ(RunServiceProgram({"/Install"}), 0);
        ASSERT_TRUE(WaitForState(EServiceRunState::Stopped, k_unServiceSpecificError,
                                 VRInitError_IPC_ConnectFailed));
    }

    /// As the test's user, which the server starts the service for.
    void StartServer() {
        Arguments arguments = AsUser();
        arguments.push_back(RuntimePath("bin/linux64/trackhub"));
        m_server.emplace(os::SpawnOptions_t{.arguments = arguments, .bDetached = true});
        // The callback reads m_server each time it is asked, so the connection must be dropped
        // before m_server is emptied.
        m_connection.emplace([this] { return m_server->HasExited(); });
        ASSERT_TRUE(WaitForState(EServiceRunState::Running));
    }

    void StopServer() {
        m_connection.reset();
        m_server->Signal(os::ESignal::Terminate);
        EXPECT_TRUE(m_server->Wait().has_value());
        m_server.reset();
        // The service ends by itself, with exit code 0, once its server is gone. Waiting for that
        // lets the next StartServer() begin with a stopped service instead of finding the old one
        // still running.
        EXPECT_TRUE(WaitForState(EServiceRunState::Stopped));
    }

    int32_t StartDashboard() {
        ReadFile(RunPath("menushell-started")); // from an earlier start, if any
        return m_connection->Request<VRMsg_StartDashboard>().error();
    }

    std::string Events() const { return ReadFile(TempPath("events.log")); }
    std::string UserEventsPath() const { return RunPath("events.log"); }

    passwd m_user;
    CReservedPort m_webPort;
    std::optional<CServiceSupervisor> m_supervisor;
    std::optional<CChildProcess> m_server;
    std::optional<CServerConnection> m_connection;
};

TEST_F(HelperServiceSystem, StartsTheDashboardOnceAsTheServersUserFromSignedCopies) {
    Install();
    // The 1 in brackets goes with a runtime folder that exists; for a missing one the log has 0,
    // as the test of failed commands shows.
    EXPECT_THAT(Events(),
                HasSubstr("0x40000005 Detail: Updating[4]: " + TempPath("runtime") + "(1)\n"));
    EXPECT_THAT(Events(), HasSubstr("0xC0000002 Error: Failed to connect to trackhub!\n"));
    StartServer();

    ASSERT_EQ(StartDashboard(), VRInitError_None);
    // The program writes its report under another name and renames it when complete, so a report
    // that is not empty is a whole one.
    ASSERT_TRUE(WaitFor([&] { return !ReadFile(RunPath("menushell-started")).empty(); }));
    const std::string sReport = ReadFile(RunPath("menushell-started"));
    gid_t groups[16];
    // Goes in as the room in the array and comes back as the number of groups found. The account
    // has its own group and the extra one, hence at least 2 below.
    int nGroups = 16;
    getgrouplist(k_szUser, m_user.pw_gid, groups, &nGroups);
    const std::vector<unsigned> userGroups(groups, groups + nGroups);
    const unsigned unUid = m_user.pw_uid, unGid = m_user.pw_gid;
    // The four ids are the real, effective, saved and filesystem one. All must be the user's: a
    // saved id of root would let the dashboard become root again.
    EXPECT_THAT(sReport, HasSubstr(IdsLine("Uid", {unUid, unUid, unUid, unUid}) + "\n"));
    EXPECT_THAT(sReport, HasSubstr(IdsLine("Gid", {unGid, unGid, unGid, unGid}) + "\n"));
    EXPECT_THAT(sReport, HasSubstr(GroupsLine(userGroups) + "\n"));
    EXPECT_GE(nGroups, 2);
    // The line breaks around each variable make it match as a whole line, not as the end of a
    // longer name. The id lines come first in the report, so even the first variable has a line
    // break before it.
    for (const std::string& sVariable :
         {std::string("HOME=/nonexistent"), std::string("USER=") + k_szUser,
          "LUMETRA_RUN_DIR=" + RunPath()})
        EXPECT_THAT(sReport, HasSubstr("\n" + sVariable + "\n"));
    EXPECT_THAT(sReport, testing::Not(HasSubstr("VR_CONFIG_PATH")));
    // The second request within one run of the server is refused. The mark does not outlast that
    // run: after the restart below the answer is a different error.
    EXPECT_EQ(StartDashboard(), VRInitError_Init_MenuShellAlreadyStarted);

    // The copies carry the write times of their sources, which is what lets a later source be told
    // from the one already copied.
    for (const char* pchFile : {"menushell", "quarn_api64.so", "tandril_api.so", "sysagent"}) {
        EXPECT_EQ(fs::last_write_time(CommonFile(pchFile)),
                  fs::last_write_time(RuntimeFile(pchFile)))
            << pchFile;
    }
    EXPECT_EQ(ReadFile(CommonFile("menushell")), ReadFile(RuntimeFile("menushell")));
    struct stat common;
    ASSERT_EQ(stat(TempPath("common").c_str(), &common), 0);
    EXPECT_EQ(common.st_uid, 0u);
    // 022 are the write bits of the group and of others: 0755 & 022 is 0, while 0775 & 022 would
    // be 020.
    EXPECT_EQ(common.st_mode & 022, 0u);
    StopServer();

    // A damaged dashboard is never copied, and leaves it unstartable for the next run.
    const std::string sGoodCopy = ReadFile(CommonFile("menushell"));
    std::string sDamaged = ReadFile(RuntimeFile("menushell"));
    // Flips a single bit in the middle and keeps the size, so only a check of the content can
    // notice it.
    sDamaged[sDamaged.size() / 2] ^= 0x20;
    // The file made anew has a later write time than the staged copy, so the service has a reason
    // to copy it.
    fs::remove(RuntimeFile("menushell"));
    std::ofstream(RuntimeFile("menushell"), std::ios::binary) << sDamaged;
    StartServer();
    EXPECT_EQ(StartDashboard(), VRInitError_Init_MenuShellCopyFailed);
    EXPECT_THAT(Events(), HasSubstr("0xC0000002 Error: Invalid file signature: '" +
                                    RuntimeFile("menushell") + "'\n"));
    EXPECT_THAT(Events(), HasSubstr("0x80000003 Warning: menushell file menushell.exe failed to "
                                    "update.\n"));
    // The refused file has not replaced the earlier copy, yet the dashboard was not started from
    // that copy either.
    EXPECT_EQ(ReadFile(CommonFile("menushell")), sGoodCopy);
}

TEST_F(HelperServiceSystem, ANewerSignedServiceInTheRuntimeTakesItsPlace) {
    Install();
    StartServer();
    // Read while the service runs, to tell the process that takes over from this one.
    const uint32_t unOldService = Status().unProcessId;
    StopServer();

    // Only the time changes, so the signature still fits the content. A whole hour stands clear of
    // the resolution of file times.
    const auto later = fs::last_write_time(RuntimeFile("sysagent")) + std::chrono::hours(1);
    fs::last_write_time(RuntimeFile("sysagent"), later);
    // Install() has logged an update already. Only what comes after this length counts below, so
    // the earlier line cannot satisfy the check.
    std::string sUpdates = Events();
    StartServer();
    // The old service stopped with 0 for the update, which started the new one.
    EXPECT_TRUE(WaitFor([&] { return fs::last_write_time(CommonFile("sysagent")) == later; }));
    // The wait in StartServer() may have seen the old service running. Only after the new write
    // time has appeared does this state speak for the new one.
    EXPECT_TRUE(WaitForState(EServiceRunState::Running));
    EXPECT_NE(Status().unProcessId, unOldService);
    EXPECT_THAT(Events().substr(sUpdates.size()), HasSubstr("Detail: Updating[4]: "));
    // Asked repeatedly, because the new service may not have connected to the server yet when the
    // first request arrives.
    EXPECT_TRUE(WaitFor([&] { return StartDashboard() == VRInitError_None; }));
    EXPECT_FALSE(fs::exists(CommonFile("sysagenttmp")));
}

TEST_F(HelperServiceSystem, AnUpdateGetsItsRuntimeFolderAsOneArgumentWhateverItsName) {
    Install();
    // A shell would split this name at its spaces and semicolon, drop the quotes, expand $HOME and
    // run what stands between the backticks. The log has to show it unchanged.
    const std::string sRuntime = TempPath("a \"runtime\" $HOME; `x`");
    fs::create_directories(sRuntime + "/bin/linux64");
    for (const char* pchFile : {"sysagent", "quarn_api64.so"})
        fs::copy_file(RuntimeFile(pchFile), sRuntime + "/bin/linux64/" + pchFile);
    // Later than the copy that Install() staged, so that an update is due. The same time on the
    // staged file then proves that it came from this folder.
    fs::last_write_time(sRuntime + "/bin/linux64/sysagent",
                        fs::last_write_time(RuntimeFile("sysagent")) + std::chrono::hours(1));

    ASSERT_TRUE((*OpenServiceManager())->Start(k_szHelperServiceName, {sRuntime, ""}));
    EXPECT_TRUE(WaitFor([&] {
        return Events().find("Detail: Updating[4]: " + sRuntime + "(1)\n") != std::string::npos;
    }));
    EXPECT_TRUE(WaitFor([&] {
        return fs::last_write_time(CommonFile("sysagent")) ==
               fs::last_write_time(sRuntime + "/bin/linux64/sysagent");
    }));
}

TEST_F(HelperServiceSystem, FailedCommandsExitWithAnErrorAndSayWhyInTheEventLog) {
    // The user may neither make the common folder nor register the service.
    EXPECT_NE(RunServiceProgram({"/Install"}, true), 0);
    const std::string sUserEvents = ReadFile(UserEventsPath());
    EXPECT_THAT(sUserEvents, HasSubstr("0xC0000002 Error: CreateDirectory failed with Permission "
                                       "denied\n"));
    EXPECT_THAT(sUserEvents, HasSubstr("0xC0000002 Error: CreateService failed with "));
    // Nothing has been registered at this point, so there is no service to open.
    EXPECT_NE(RunServiceProgram({"/Uninstall"}), 0);
    EXPECT_THAT(Events(), HasSubstr("0xC0000002 Error: OpenService failed with "));
    // Without the staged copy the update stops before it registers or starts anything.
    EXPECT_NE(RunServiceProgram({"/Update", TempPath("runtime")}), 0);
    EXPECT_THAT(Events(),
                HasSubstr("Error: Failed to lock file '" + CommonFile("sysagenttmp") + "'\n"));
    EXPECT_FALSE((*OpenServiceManager())->Open(k_szHelperServiceName));
    EXPECT_NE(RunServiceProgram({"/Update", TempPath("no runtime")}), 0);
    EXPECT_THAT(Events(), HasSubstr("Detail: Updating[3]: " + TempPath("no runtime") + "(0)\n"));
    // Not a command: the supervisor did not start it as the service.
    EXPECT_EQ(RunServiceProgram({"/install"}), 0);
    EXPECT_THAT(Events(), HasSubstr("Error: StartServiceCtrlDispatcher failed with "));
}

/// The scheduling policy of each of the process's threads.
std::vector<int> ThreadPolicies(uint32_t unProcessId) {
    std::vector<int> policies;
    for (const auto& task :
         fs::directory_iterator("/proc/" + std::to_string(unProcessId) + "/task")) {
        // On Linux the call takes a thread id, and it may return the policy with the reset-on-fork
        // flag added. With the flag removed, 0x40000002 becomes 2, which is SCHED_RR.
        policies.push_back(sched_getscheduler(std::stoi(task.path().filename().string())) &
                           ~SCHED_RESET_ON_FORK);
    }
    return policies;
}

TEST_F(HelperServiceSystem, RaisesThePriorityOfADisplayHostOfTheServersUserOnly) {
    Install();
    StartServer();
    const uint32_t unService = Status().unProcessId;
    CSharedBlock<EventRing_t> ring;
    ASSERT_TRUE(ring.Init());

    const auto Elevate = [&](const CChildProcess& host) {
        // The lock is a temporary that is released at the end of this statement, so the id is in
        // place and the ring free before the event goes out.
        ring.Lock()->unDisplayHostProcessId = host.Id();
        m_connection->PostEvent({.eType = VREvent_ElevateZentra, .unTargetProcessId = unService});
    };
    Arguments sleeper = AsUser();
    sleeper.insert(sleeper.end(), {"sleep", "60"});
    const CChildProcess usersHost({.arguments = sleeper});
    const CChildProcess rootsHost({.arguments = {"sleep", "60"}});
    // Until setpriv has changed the user and become sleep, the process is still root's and would
    // be refused like the other one. Its name changes only after its user has.
    ASSERT_TRUE(WaitFor([&] {
        return ReadFile("/proc/" + std::to_string(usersHost.Id()) + "/comm") == "sleep\n";
    }));

    Elevate(rootsHost);
    // Waiting for the refusal shows that the event was handled, so that the unchanged policy means
    // something. It also keeps the next call from replacing the id in the ring too early.
    EXPECT_TRUE(WaitFor([&] {
        return Events().find("Failed to set scheduling priority for zentra process " +
                             std::to_string(rootsHost.Id())) != std::string::npos;
    }));
    EXPECT_THAT(ThreadPolicies(rootsHost.Id()), testing::Each(SCHED_OTHER));
    Elevate(usersHost);
    EXPECT_TRUE(WaitFor([&] {
        return Events().find("Set scheduling priority for zentra process " +
                             std::to_string(usersHost.Id())) != std::string::npos;
    }));
    // Ahead of ordinary threads, as the service, which runs as root, may.
    EXPECT_THAT(ThreadPolicies(usersHost.Id()), testing::Each(SCHED_RR));
}

/// The scheduling policy of the process's thread of that name, once it has one.
std::optional<int> ThreadPolicy(uint32_t unProcessId, std::string_view svName) {
    // With an error code, opening the folder of a process that is gone gives an empty range
    // instead of an exception, and the result is then nullopt.
    std::error_code error;
    for (const auto& task :
         fs::directory_iterator("/proc/" + std::to_string(unProcessId) + "/task", error)) {
        // The kernel keeps at most 15 characters of a thread's name, so a longer svName would
        // never match.
        if (ReadFile(task.path() / "comm") == std::string(svName) + "\n")
            return sched_getscheduler(std::stoi(task.path().filename().string())) &
                   ~SCHED_RESET_ON_FORK;
    }
    return std::nullopt;
}

// The user may not run the compositor's threads ahead of ordinary ones itself; once an application
// brings the compositor, which hosts the display, the server has the service raise it.
TEST_F(HelperServiceSystem, RaisesTheCompositorThatAnApplicationOfTheUserBrings) {
#if defined(LUMETRA_THREAD_SANITIZER)
    // hello_xr, which we did not build, would need the sanitizer's runtime preloaded, and the
    // change of user drops that from its environment.
    GTEST_SKIP() << "hello_xr as another user cannot load the thread sanitizer's client library";
#endif
    Install();
    StartServer();
    Arguments application = AsUser();
    // The OpenXR loader takes its runtime from XR_RUNTIME_JSON, which makes hello_xr use the one
    // under test.
    application.insert(application.end(),
                       {"env", "XR_RUNTIME_JSON=" + RuntimePath("quarnxr_linux64.json"), "hello_xr",
                        "-g", "Vulkan2"});
    const CChildProcess program({.arguments = application});
    CReadOnlySharedBlock<CompositorSharedState_t> compositor;
    uint32_t unCompositor = 0;
    // The block may not exist yet, or exist before the compositor has entered its id; 0 counts as
    // not there in both cases.
    ASSERT_TRUE(WaitFor([&] {
        if (compositor.Init())
            unCompositor = compositor.Lock()->unCompositorProcessId;
        return unCompositor != 0;
    }));

    EXPECT_TRUE(WaitFor([&] {
        return Events().find("Set scheduling priority for zentra process " +
                             std::to_string(unCompositor)) != std::string::npos;
    }));
    EXPECT_EQ(ThreadPolicy(unCompositor, "RenderThread"), SCHED_RR);
    // The compositor tried by itself and was refused, so the policy found above came from the
    // service.
    EXPECT_THAT(ReadFile(LogPath("scenemixer.txt")),
                HasSubstr("This process's time-critical threads stay ordinary ones: the kernel "
                          "refused it"));
}

/// A server that accepts the service and hands it the ring with the read index that it is given.
CHILD_PROCESS(RingServer) {
    // Each step that can fail returns a code of its own, 1 to 4, which tells where the child
    // stopped.
    if (!os::ServeRunFolderOwner() || !InitSharedResourceNamespace())
        return 1;
    CSharedBlock<EventRing_t> ring;
    CIPCPipe listener;
    if (!ring.Init() || !listener.Create(k_pchServerPipeName))
        return 2;
    // Said only once the pipe exists, so that the service started by the parent finds something to
    // connect to.
    TellParent("listening");
    std::unique_ptr<CIPCPipe> pService;
    // A wait may succeed without yielding a connection, and then it is simply repeated; only a
    // failed one ends the child.
    while (!pService) {
        if (!listener.WaitForConnection(1000, pService))
            return 3;
    }
    IPCMessageHeader_t header;
    CVRMsg_ServiceConnect request;
    while (pService->GetNextMessage(header, 1000) && header.eType == VRMsg_None) {
    }
    if (header.eType != VRMsg_ServiceConnect ||
        !ReadPackedMessage(*pService, header.unLength, request))
        return 4;
    const auto handles = ring.ExportHandles(*pService);
    CVRMsg_ServiceConnectResponse response;
    // The index is passed on unchecked, since refusing a bad one is the service's part.
    response.set_event_write_index(std::stoul(arguments.at(0)));
    response.set_event_state_handle(handles->ulMemory);
    response.set_event_mutex_handle(handles->ulMutex);
    SendPackedMessage(*pService, VRMsg_ServiceConnectResponse, header.unSequence, response);
    // Keeps the pipe open until the parent closes this child's input. Returning earlier would look
    // to the service like a lost server.
    HearParent();
    return 0;
}

TEST_F(HelperServiceSystem, TakesNoRingIndexBeyondTheRing) {
    Install();
    // The capacity itself is the first index past the end, as valid ones run from 0 to one less.
    // The 7 is the counterpart that shows the same exchange working.
    for (const uint32_t unIndex : {EventRing_t::k_unCapacity, 7u}) {
        CChildProcess server = StartChild("RingServer", {std::to_string(unIndex)});
        ASSERT_TRUE(server.WaitForLine("listening"));
        ASSERT_TRUE((*OpenServiceManager())->Start(k_szHelperServiceName, {TempPath("runtime")}));
        if (unIndex >= EventRing_t::k_unCapacity) {
            // Install() left the service stopped with a failed connection, so this other service
            // exit code can only come from the start just made.
            EXPECT_TRUE(WaitForState(EServiceRunState::Stopped, k_unServiceSpecificError,
                                     VRInitError_IPC_SharedStateInitFailed));
            EXPECT_THAT(Events(), HasSubstr("Error: Failed to open event shared state!\n"));
        } else {
            EXPECT_TRUE(WaitForState(EServiceRunState::Running));
            server.CloseInput();
            EXPECT_TRUE(WaitForState(EServiceRunState::Stopped)) << "a lost server ends it";
        }
    }
}

TEST_F(HelperServiceSystem, TakesNoRuntimeThatAnotherUserCouldChange) {
    Install();
    // Through the link the folder offers the complete runtime, whose files are root's. What rules
    // it out is that the user owns the folder and could point the link elsewhere.
    fs::create_directory_symlink(TempPath("runtime/bin"), HomePath("bin"));
    ASSERT_TRUE((*OpenServiceManager())->Start(k_szHelperServiceName, {HomePath(), ""}));
    EXPECT_TRUE(WaitForState(EServiceRunState::Stopped, 1067));
    EXPECT_THAT(Events(), HasSubstr("Refusing runtime root that others may change: " + HomePath()));

    // Nor a store folder, which would name the library that root's processes load.
    ASSERT_TRUE(
        (*OpenServiceManager())->Start(k_szHelperServiceName, {TempPath("runtime"), HomePath()}));
    // An unsuitable store folder does not end the service at once. It logs the refusal, goes on
    // with the valid runtime and stops only for want of a server.
    EXPECT_TRUE(WaitForState(EServiceRunState::Stopped, k_unServiceSpecificError,
                             VRInitError_IPC_ConnectFailed));
    EXPECT_THAT(Events(), HasSubstr("Error: Quarn path was invalid: " + HomePath() + "\n"));
    const std::string sRegistry = HomePath(".config/lumetra/registry.json");
    EXPECT_THAT(ReadFile(sRegistry), testing::Not(HasSubstr("QuarnClientDll64")));

    // Made by root in a folder of root's, so this one is accepted. It stays empty: the registry
    // gets the library's path although no such file is there.
    fs::create_directory(TempPath("store"));
    ASSERT_TRUE((*OpenServiceManager())
                    ->Start(k_szHelperServiceName, {TempPath("runtime"), TempPath("store")}));
    EXPECT_TRUE(WaitForState(EServiceRunState::Stopped, k_unServiceSpecificError,
                             VRInitError_IPC_ConnectFailed));
    EXPECT_THAT(ReadFile(sRegistry), HasSubstr(TempPath("store/quarnclient64.so")));
}

} // namespace
