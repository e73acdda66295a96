#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace support {

/// While it lives, this process and its children form a system of their own: the environment names
/// fresh run, home, config and log folders, no display, no web helper, no status app and no
/// dashboard. At its end it kills what still runs there, removes the folders and restores the
/// environment.
class CPrivateFolders {
public:
    CPrivateFolders();
    CPrivateFolders(const CPrivateFolders&) = delete;
    ~CPrivateFolders();

    /// A path for the test's own files.
    std::string TempPath(std::string_view sRelative = {}) const { return Path("tmp", sRelative); }
    std::string ConfigPath(std::string_view sRelative = {}) const {
        return Path("config", sRelative);
    }
    std::string LogPath(std::string_view sRelative = {}) const { return Path("logs", sRelative); }
    std::string HomePath(std::string_view sRelative = {}) const { return Path("home", sRelative); }
    std::string RunPath(std::string_view sRelative = {}) const { return Path("run", sRelative); }

    /// The files in the run folder of the blocks, mutexes and events that the server of that
    /// process id named.
    std::vector<std::string> ServerBlockFiles(uint32_t unServer) const;

    /// Sets or removes a variable until this object's end.
    void SetVariable(const std::string& sName, const std::optional<std::string>& sValue);

    /// Whether the applications of this system start the web helper, as they do on a desktop.
    /// Off unless a test asks for it before its first scene or overlay application starts: only
    /// the tests of the web helper's pages need one.
    void UseWebHelper(bool bUse = true);

    /// Whether the applications of this system start the status app, as they do on a desktop.
    /// Off unless a test asks for it before its first application starts.
    void UseStatusPanel(bool bUse = true);

    /// Whether the applications of this system start the dashboard process, as they do on a
    /// desktop. Off unless a test asks for it before its first scene application starts.
    void UseDashboard(bool bUse = true);

    /// From now on the clients of this system start the programs of a runtime folder of the
    /// test's own ("runtime" among its files): what the test put in its "bin/linux64" stays, and
    /// the build's own programs, resources and drivers stand in for the rest. The client library
    /// is copied there, since it finds its runtime from where it lies.
    void UseRuntimeCopy();

    /// That folder, made without setting it for anyone: for the programs that a test starts with
    /// VR_OVERRIDE naming it. Returns its path.
    std::string MakeRuntimeCopy() const;

    /// A compositor started in these folders takes the software GPU's speed that the build
    /// measured once, as a test system's does, rather than measuring it again for seconds.
    /// Before the first start; the file that it writes holds no other setting.
    void UseMeasuredGpuSpeed() const;

    /// Waits until a file in the log folder ("trackhub.txt") holds the text.
    [[nodiscard]] bool WaitForLog(std::string_view sFile, std::string_view sText) const;

    /// How many lines of a file in the log folder hold the text, as it stands now.
    size_t CountLogLines(std::string_view sFile, std::string_view sText) const;

    /// The end of every file in the log folder, to standard error.
    void PrintLogs() const;

    /// Kills every process that was started in this system, and waits until they have gone.
    void KillProcesses() const;

    /// Copies every folder but the run folder (logs with their crash dumps, config, home, the
    /// test's own files) to a new folder "failed-tests/NAME" below the build folder, so that they
    /// outlive this object. Returns that folder. Kills this system's processes first, so that
    /// their logs are whole.
    std::string KeepFolders(std::string_view sName) const;

private:
    std::string Path(std::string_view sFolder, std::string_view sRelative) const;

    std::string m_sRoot;
    std::map<std::string, std::optional<std::string>> m_savedVariables;
};

/// For the whole of a test program: a home of its own, where the settings, logs and caches go of
/// every test that makes no private folders, instead of the home of whoever runs the tests. The
/// folders of a test's own CPrivateFolders take its place while they live.
class CPrivateHome {
public:
    CPrivateHome();
    CPrivateHome(const CPrivateHome&) = delete;
    ~CPrivateHome();

private:
    std::string m_sRoot;
};

/// Names the build folder for a test program that runs from a copy elsewhere.
inline constexpr const char* k_pchBuildFolderVariable = "LUMETRA_TEST_BUILD_FOLDER";
/// A path below the build folder, and below the runtime folder in it ("bin/linux64/trackhub").
std::string BuildPath(std::string_view sRelative);
std::string RuntimePath(std::string_view sRelative = {});

/// Empty when the file is missing.
std::string ReadFile(const std::string& sPath);

/// Makes the folders on the way.
void WriteFile(const std::string& sPath, std::string_view sContent);

} // namespace support
