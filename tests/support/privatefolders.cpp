/*
 * Gives tests an environment and a folder tree of their own below one fresh root in shared memory,
 * and finds the build's files for them. The constructor points the environment at that tree, and
 * each change goes through SetVariable, which remembers what to put back. Processes are found
 * through the run folder that the environment names, so killing them must come before the
 * variables are restored and the folders removed. A failed test can have its folders copied to the
 * build folder before that happens.
 */
#include "support/privatefolders.h"

#include "os/process.h"
#include "support/waitfor.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace support {
namespace fs = std::filesystem;
namespace {

/// What would tie a test to the desktop or to the installation of whoever runs it.
constexpr const char* k_removedVariables[] = {
    "DISPLAY",        "WAYLAND_DISPLAY", "XDG_CONFIG_HOME",  "XDG_DATA_HOME",
    "XDG_STATE_HOME", "XDG_CACHE_HOME",  "VR_OVERRIDE",      "VR_PATHREG_OVERRIDE",
    "LUMETRA_APPKEY", "XR_RUNTIME_JSON", "VR_SETTINGS_FILE", "PULSE_SERVER",
};

// No value removes the variable, while an empty string would leave it set but empty.
void ApplyVariable(const std::string& sName, const std::optional<std::string>& sValue) {
    sValue ? setenv(sName.c_str(), sValue->c_str(), 1) : unsetenv(sName.c_str());
}

// mkdtemp replaces the six X's in the string itself, so the returned name is that of the folder
// just made.
std::string MakeRootFolder() {
    std::string sRoot = "/dev/shm/lumetra-test-XXXXXX";
    if (!mkdtemp(sRoot.data()))
        throw std::system_error(errno, std::generic_category(), sRoot);
    return sRoot;
}

} // namespace

CPrivateFolders::CPrivateFolders() : m_sRoot(MakeRootFolder()) {
    // The run folder is not made here, merely named below, so code that lists it needs something
    // to have created it first.
    for (const std::string& sFolder : {TempPath(), ConfigPath(), LogPath(), HomePath()})
        fs::create_directory(sFolder);
    for (const char* pchName : k_removedVariables)
        SetVariable(pchName, std::nullopt);
    SetVariable("LUMETRA_RUN_DIR", RunPath());
    SetVariable("XDG_RUNTIME_DIR", m_sRoot);
    SetVariable("HOME", HomePath());
    SetVariable("VR_CONFIG_PATH", ConfigPath());
    SetVariable("VR_LOG_PATH", LogPath());
    SetVariable("MESA_SHADER_CACHE_DIR", BuildPath("shadercache"));
    // No test may reach the machine's own services, which power it off or restart it; a test
    // that needs them starts their stand-ins on a bus of its own.
    SetVariable("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + m_sRoot + "/no-system-bus");
    // These set the skip variables to "1" at the start, and a test that wants one of the programs
    // removes its variable again.
    UseWebHelper(false);
    UseStatusPanel(false);
    UseDashboard(false);
}

CPrivateFolders::~CPrivateFolders() {
    // KillProcesses checks LUMETRA_RUN_DIR, which must still name this object's folder. It also
    // comes before the removal, so that no process writes into folders that are being deleted.
    KillProcesses();
    for (const auto& [sName, sValue] : m_savedVariables)
        ApplyVariable(sName, sValue);
    std::error_code ignored;
    fs::remove_all(m_sRoot, ignored);
}

// Changes the environment directly and saves nothing, since it serves the whole program. A
// CPrivateFolders made later saves these values as the old ones and returns to them at its end.
CPrivateHome::CPrivateHome() : m_sRoot(MakeRootFolder()) {
    const std::string sHome = m_sRoot + "/home";
    fs::create_directory(sHome);
    setenv("HOME", sHome.c_str(), 1);
    for (const char* pchName : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                                "XDG_CACHE_HOME", "VR_CONFIG_PATH", "VR_LOG_PATH"})
        unsetenv(pchName);
    // The shaders that the software GPU compiles stay warm across test programs.
    setenv("MESA_SHADER_CACHE_DIR", BuildPath("shadercache").c_str(), 1);
}

CPrivateHome::~CPrivateHome() {
    std::error_code ignored;
    fs::remove_all(m_sRoot, ignored);
}

void CPrivateFolders::SetVariable(const std::string& sName,
                                  const std::optional<std::string>& sValue) {
    const char* pchOld = getenv(sName.c_str());
    // try_emplace keeps the value from the first change alone. If LUMETRA_SKIP_DASHBOARD was
    // unset, the constructor makes it "1" and UseDashboard() removes it; the saved value stays
    // "unset" throughout, and that is what the destructor restores.
    m_savedVariables.try_emplace(sName, pchOld ? std::optional<std::string>(pchOld) : std::nullopt);
    ApplyVariable(sName, sValue);
}

void CPrivateFolders::UseRuntimeCopy() {
    SetVariable("VR_OVERRIDE", MakeRuntimeCopy());
}

std::string CPrivateFolders::MakeRuntimeCopy() const {
    const fs::path runtime = TempPath("runtime");
    const fs::path bin = runtime / "bin/linux64";
    fs::create_directories(bin);
    // A client library that the test has already put there is kept.
    fs::copy(RuntimePath("bin/linux64/appcore_x64.so"), bin, fs::copy_options::skip_existing);
    // Runs after the copy, so the client library counts as present and gets no link. Files of the
    // test's own win in the same way.
    for (const auto& entry : fs::directory_iterator(RuntimePath("bin/linux64"))) {
        if (!fs::exists(bin / entry.path().filename()))
            fs::create_symlink(entry, bin / entry.path().filename());
    }
    // create_symlink throws when the name is taken, so an object can make this folder once, and a
    // test must not place its own "resources" or "drivers" in it beforehand.
    for (const char* pchFolder : {"resources", "drivers"})
        fs::create_symlink(RuntimePath(pchFolder), runtime / pchFolder);
    return runtime.string();
}

void CPrivateFolders::UseMeasuredGpuSpeed() const {
    fs::create_directories(ConfigPath());
    fs::copy_file(BuildPath("testbin/gpuspeedseed.vrsettings"), ConfigPath("overwrite.vrsettings"),
                  fs::copy_options::overwrite_existing);
}

void CPrivateFolders::UseStatusPanel(bool bUse) {
    // Wanting the program means having no variable at all, rather than one set to "0".
    SetVariable("LUMETRA_SKIP_STATUS_PANEL", bUse ? std::nullopt : std::optional<std::string>("1"));
}

void CPrivateFolders::UseDashboard(bool bUse) {
    SetVariable("LUMETRA_SKIP_DASHBOARD", bUse ? std::nullopt : std::optional<std::string>("1"));
}

void CPrivateFolders::UseWebHelper(bool bUse) {
    SetVariable("LUMETRA_SKIP_WEB_HELPER", bUse ? std::nullopt : std::optional<std::string>("1"));
}

bool CPrivateFolders::WaitForLog(std::string_view sFile, std::string_view sText) const {
    // The whole file is read again at each try. A file that does not exist yet reads as empty, so
    // the wait covers its creation too.
    return WaitFor([&] { return ReadFile(LogPath(sFile)).find(sText) != std::string::npos; });
}

size_t CPrivateFolders::CountLogLines(std::string_view sFile, std::string_view sText) const {
    std::istringstream log(ReadFile(LogPath(sFile)));
    size_t unCount = 0;
    // Counts lines, not occurrences: a line that holds the text twice adds one. A last line
    // without a newline counts as well.
    for (std::string sLine; std::getline(log, sLine);)
        unCount += sLine.find(sText) != std::string::npos;
    return unCount;
}

void CPrivateFolders::PrintLogs() const {
    constexpr size_t k_unMostBytes = 8000;
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator(LogPath(), ignored)) {
        if (!entry.is_regular_file())
            continue;
        const std::string sText = ReadFile(entry.path());
        // Keeps the last 8000 bytes: a log of 20000 bytes is printed from byte 12000, and one of
        // 500 bytes from byte 0.
        std::cerr << "---- " << entry.path().filename().string() << " ----\n"
                  << sText.substr(sText.size() - std::min(sText.size(), k_unMostBytes)) << '\n';
    }
}

void CPrivateFolders::KillProcesses() const {
    // Under any other run folder the list would hold processes that are not ours.
    const char* pchRunFolder = getenv("LUMETRA_RUN_DIR");
    // Does nothing while another CPrivateFolders has the variable name its own run folder.
    if (!pchRunFolder || !std::string_view(pchRunFolder).starts_with(m_sRoot))
        return;
    // Lists again after each round, because a process may have started another before it died. The
    // wait ends with a round that finds none, or when its time runs out.
    static_cast<void>(WaitFor([] {
        const std::vector<uint32_t> ids = os::ListProcessesOfThisSystem();
        for (const uint32_t unId : ids) {
            // A process may end between the listing and this call, in which case there is nothing
            // to signal.
            if (auto process = os::CProcess::Open(unId);
                process && process->Signal(os::ESignal::Kill))
                process->WaitForExit(k_patience);
        }
        return ids.empty();
    }));
}

std::string CPrivateFolders::KeepFolders(std::string_view sName) const {
    KillProcesses();
    // A test repeated in one run, or run again, keeps each failure beside the others.
    const fs::path base = fs::path(BuildPath("failed-tests")) / sName;
    std::error_code error;
    fs::create_directories(base.parent_path(), error);
    fs::path kept = base;
    // create_directory returns false without an error when the folder exists, which moves on to
    // the next name: "A.B", then "A.B.2", then "A.B.3". A real error ends the search with an empty
    // path.
    for (int n = 2; !fs::create_directory(kept, error); ++n) {
        if (error)
            return {};
        kept = base.string() + "." + std::to_string(n);
    }
    // The run folder holds sockets and the shared blocks, which tell nothing once their owners
    // have gone.
    for (const fs::directory_entry& entry : fs::directory_iterator(m_sRoot, error)) {
        // An error in copying one folder does not stop the others, so what is kept may be partial.
        if (entry.path().filename() != "run")
            fs::copy(entry.path(), kept / entry.path().filename(), fs::copy_options::recursive,
                     error);
    }
    return kept;
}

std::vector<std::string> CPrivateFolders::ServerBlockFiles(uint32_t unServer) const {
    // "<name>_<server>-IPCWrapper[.<kind>].shared"; a client's own ones carry the client's id
    // before the server's.
    const std::string sMark = "_" + std::to_string(unServer) + "-IPCWrapper";
    std::vector<std::string> files;
    // Throws when the run folder does not exist.
    for (const auto& entry : std::filesystem::directory_iterator(RunPath())) {
        const std::string sName = entry.path().filename();
        if (sName.ends_with(".shared") && sName.find(sMark) != std::string::npos)
            files.push_back(entry.path());
    }
    return files;
}

std::string CPrivateFolders::Path(std::string_view sFolder, std::string_view sRelative) const {
    const fs::path folder = fs::path(m_sRoot) / sFolder;
    // Joining an empty path would add a trailing slash. An absolute sRelative would replace the
    // folder altogether, so callers pass relative ones.
    return sRelative.empty() ? folder : folder / sRelative;
}

std::string BuildPath(std::string_view sRelative) {
    if (const char* pchBuild = std::getenv(k_pchBuildFolderVariable))
        return fs::path(pchBuild) / sRelative;
    // Tests and benchmarks lie one folder below the build folder.
    return fs::path(os::GetExecutablePath()).parent_path().parent_path() / sRelative;
}

std::string RuntimePath(std::string_view sRelative) {
    return sRelative.empty() ? BuildPath("runtime") : BuildPath("runtime/").append(sRelative);
}

std::string ReadFile(const std::string& sPath) {
    std::ostringstream content;
    // A missing file puts nothing into the stream, which leaves the result empty instead of
    // throwing.
    content << std::ifstream(sPath, std::ios::binary).rdbuf();
    return std::move(content).str();
}

void WriteFile(const std::string& sPath, std::string_view sContent) {
    fs::create_directories(fs::path(sPath).parent_path());
    // Replaces what the file held. The temporary stream closes at the end of the statement, so
    // readers find the content once this returns.
    std::ofstream(sPath, std::ios::binary) << sContent;
}

} // namespace support
