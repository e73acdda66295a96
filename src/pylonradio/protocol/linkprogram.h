#pragma once

// The link program and its driver installer, which live in "farspire/bin/win64" below the tools
// folder (the name map makes that "linux64" and drops ".exe"), their command lines, and the files
// through which they answer. Its stand-in honours exactly these.

#include <cstdint>
#include <string_view>

namespace pylonradio {

inline constexpr std::string_view k_svToolsFolder = "tools";
inline constexpr std::string_view k_svProgramFolder = "farspire/bin/win64";
inline constexpr std::string_view k_svLinkProgram = "dezedozu.exe";
/// The installer for systems of build 14393 on, and the one for older systems.
inline constexpr std::string_view k_svDriverInstaller = "linkboxdriver_win10.exe";
inline constexpr std::string_view k_svLegacyDriverInstaller = "linkboxdriver.exe";
inline constexpr uint32_t k_unNewerDriverFirstBuild = 14393;
inline constexpr std::string_view k_svDriverInstallerArguments = "/f /s";

/// Prints the program's version on standard output.
inline constexpr std::string_view k_svVersionSwitch = "-version";
/// Writes the driver version file.
inline constexpr std::string_view k_svDriverVersionSwitch = "-btdriverver";
/// The long-running link; it serves the sockets.
inline constexpr std::string_view k_svStartSwitch = "-start";
/// Writes the status file.
inline constexpr std::string_view k_svStatusSwitch = "-status";
inline constexpr std::string_view k_svStopSwitch = "-stop";

/// The files, in the program's folder. The status file's second line is "Running" or "Stopped";
/// the driver version file holds four dotted numbers or "LinkboxNotConnected"; the driver log's
/// second and fourth lines hold the link box's address in hexadecimal. The library writes the
/// logger file: "3", a line feed and the log folder when the link starts; "1" when it stops.
inline constexpr std::string_view k_svStatusFile = "dezedozu-output.txt";
inline constexpr std::string_view k_svDriverVersionFile = "dezedozu-btver.txt";
inline constexpr std::string_view k_svDriverLogFile = "dezedozu-driver.txt";
inline constexpr std::string_view k_svLoggerFile = "Logger.txt";
/// In the host's log folder; the oldest are pruned.
inline constexpr std::string_view k_svServiceLogPattern = "BTManagerService*.txt";

inline constexpr std::string_view k_svStatusRunning = "Running";
inline constexpr std::string_view k_svStatusStopped = "Stopped";
inline constexpr std::string_view k_svLinkBoxNotConnected = "LinkboxNotConnected";

/// Four dotted parts, each kept as 16 bits.
struct LinkVersion_t {
    uint16_t unMajor;
    uint16_t unMinor;
    uint16_t unBuild;
    uint16_t unRevision;
};

inline constexpr LinkVersion_t k_minimumLinkProgramVersion{1, 0, 53, 0};
inline constexpr LinkVersion_t k_minimumDriverVersion{12, 0, 1, 1050};
inline constexpr LinkVersion_t k_minimumLegacyDriverVersion{12, 0, 1, 917};

} // namespace pylonradio
