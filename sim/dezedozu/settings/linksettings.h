#pragma once

// What the link program's stand-in reports and how it misbehaves, kept in "dezedozu-sim.json"
// beside it, so that a test and the driver installer's stand-in change it between runs.

#include <string>

namespace dezedozu {

inline constexpr const char* k_pchSettingsFile = "dezedozu-sim.json";
/// Every first-generation message and firmware request received, one hexadecimal line each.
inline constexpr const char* k_pchReceivedFile = "dezedozu-received.txt";
/// The link box's address, as the driver log names it.
inline constexpr const char* k_pchLinkBoxAddress = "00A0C9123456";

struct LinkSettings_t {
    std::string sVersion = "1.0.53.0";
    std::string sDriverVersion = "12.0.1.1050";
    bool bLinkBox = true;
    /// "Stopped": a started link ends at once and reports so.
    std::string sStatus = "Running";
    /// Commands and firmware requests are read and never answered.
    bool bHangReplies = false;
    /// Replies lose their closing "RET:" line.
    bool bDropReturnLines = false;
    /// Each reply is preceded by a line of another exchange and an unrelated notification.
    bool bStrayLines = false;
    /// The driver log names two different addresses.
    bool bBadDriverLog = false;
};

/// The folder of this program.
std::string ProgramFolder();
LinkSettings_t LoadSettings(const std::string& sFolder);
bool SaveSettings(const std::string& sFolder, const LinkSettings_t& settings);

} // namespace dezedozu
