/*
 * Turns one bug report into a new folder inside a drop directory, guided by the config.json found
 * there. Initialize settles the status, the area and the submitter, and Submit does nothing but
 * return that status until it is Status_Ready. A report then goes through Reset, the public
 * fields, AddAttachment and Submit, which checks the fields, makes the folder and writes the files
 * into it. The folder name comes from the clock and the submitter, and a name already taken is
 * waited out rather than shared.
 */
#include "bugreportdrop.h"

#include "vrcore/environment.h"
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/paths.h"
#include "vrcore/thread.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folder names resolve to one second, so a wait of that length gives the next try a new name.
constexpr uint32_t k_unFolderRetryMs = 1000;
// The last candidate in FindSubmitter; like the others it counts only if an owner's account
// matches it.
constexpr const char* k_pchFixedSubmitter = "builder";

/// Member names and their values as text; other kinds of value are left out.
std::map<std::string, std::string> ReadEntries(const Json::Value& root, const char* pchMember) {
    std::map<std::string, std::string> entries;
    if (!root.isObject() || !root.isMember(pchMember) || !root[pchMember].isObject())
        return entries;
    const Json::Value& table = root[pchMember];
    for (const std::string& sName : table.getMemberNames()) {
        const Json::Value& value = table[sName];
        // Integers must be tested before isNumeric, which holds for them as well. Integers above
        // the int64_t range are written through uint64_t.
        if (value.isString())
            entries[sName] = value.asString();
        else if (value.isBool())
            entries[sName] = value.asBool() ? "true" : "false";
        else if (value.isIntegral())
            entries[sName] = value.isInt64() ? std::to_string(value.asInt64())
                                             : std::to_string(value.asUInt64());
        else if (value.isNumeric())
            entries[sName] = Json_ToCompactString(value);
    }
    return entries;
}

bool EqualsIgnoringCase(std::string_view svA, std::string_view svB) {
    // The parameters are unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold for UTF-8 bytes.
    return std::ranges::equal(svA, svB, [](unsigned char a, unsigned char b) {
        return std::tolower(a) == std::tolower(b);
    });
}

std::string HostName() {
    char name[256] = {};
    // One byte is held back because gethostname may leave a truncated name without its terminator;
    // the zeroed last byte then ends the string.
    if (gethostname(name, sizeof(name) - 1) != 0)
        return {};
    return name;
}

} // namespace

CBugReportDrop::CBugReportDrop(std::string sDropLocation)
    : m_sDropLocation(std::move(sDropLocation)), m_waiter([](uint32_t unMs) { ThreadSleep(unMs); }),
      m_clock([] { return static_cast<int64_t>(std::time(nullptr)); }) {}

int32_t CBugReportDrop::Initialize() {
    // ReadConfiguration never returns Status_NotInitialized, so a failure sticks as firmly as a
    // success: a config.json corrected later is not read by this object.
    if (m_nStatus == Status_NotInitialized)
        m_nStatus = ReadConfiguration();
    return m_nStatus;
}

int32_t CBugReportDrop::ReadConfiguration() {
    Json::Value config;
    const std::string sConfig = JoinPath(m_sDropLocation, "config.json");
    if (m_sDropLocation.empty() || !FileExists(sConfig))
        return Status_ConfigMissing;
    if (Json_ReadFile(sConfig, config) != JsonResult_Ok || !config.isObject())
        return Status_ConfigUnreadable;
    m_ownerNames = ReadEntries(config, "Names");
    if (m_ownerNames.empty())
        return Status_NoOwnerNames;
    // Added after the emptiness check, so that this entry alone cannot make an empty "Names" table
    // pass. Its empty account leaves the Owner line out of bug.txt.
    m_ownerNames[k_pchUnassignedOwner] = "";
    m_priorities = ReadEntries(config, "Priority");
    if (m_priorities.empty())
        return Status_NoPriorities;
    m_areas = ReadEntries(config, "Area");
    if (m_areas.empty())
        return Status_NoAreas;
    const auto area = m_areas.find(k_pchProductArea);
    if (area == m_areas.end())
        return Status_NoProductArea;
    m_sArea = area->second;
    m_sSubmitter = FindSubmitter();
    return m_sSubmitter.empty() ? Status_NoSubmitter : Status_Ready;
}

std::string CBugReportDrop::FindSubmitter() const {
    // The order is the precedence: the first candidate that matches a configured account wins, and
    // unset variables arrive as empty strings that FindName turns down.
    for (const std::string& sCandidate : {GetEnvironmentVariableAsString("USERNAME"),
                                          GetEnvironmentVariableAsString("COMPUTERNAME"),
                                          HostName(), std::string(k_pchFixedSubmitter)}) {
        if (std::string sAccount = FindName(sCandidate); !sAccount.empty())
            return sAccount;
    }
    return {};
}

std::string CBugReportDrop::FindName(std::string_view svCandidate) const {
    if (svCandidate.empty())
        return {};
    for (const auto& [sDisplayName, sAccount] : m_ownerNames) {
        // Entries without an account, such as the unassigned one, are skipped. The configured
        // spelling is returned, not the candidate's: "ANNA" finds "anna".
        if (!sAccount.empty() && EqualsIgnoringCase(sAccount, svCandidate))
            return sAccount;
    }
    return {};
}

void CBugReportDrop::Reset() {
    m_sSubject.clear();
    m_sDescription.clear();
    m_sVersion.clear();
    m_sOwner = k_pchDefaultOwner;
    m_sPriority = k_pchDefaultPriority;
    m_attachments.clear();
}

void CBugReportDrop::AddAttachment(std::string sBytes, std::string sName, bool bRaw) {
    if (sBytes.empty() || sName.empty())
        return;
    m_attachments.push_back({std::move(sName), std::move(sBytes), bRaw});
}

std::string CBugReportDrop::WriteField(std::string_view svKey, std::string_view svValue) {
    // An empty value drops the whole line, key included.
    if (svValue.empty())
        return {};
    std::string sLine(svKey);
    sLine += "=\"";
    // Each character is escaped once, in a single pass. The backslash is escaped too, so a typed
    // \n stays distinct from a real line break: a, quote, b, line break under Title becomes
    // Title="a\"b\n".
    for (const char ch : svValue) {
        switch (ch) {
        case '\t':
            sLine += "\\t";
            break;
        case '\n':
            sLine += "\\n";
            break;
        case '\r':
            sLine += "\\r";
            break;
        case '"':
            sLine += "\\\"";
            break;
        case '\\':
            sLine += "\\\\";
            break;
        default:
            sLine += ch;
            break;
        }
    }
    sLine += "\"\n";
    return sLine;
}

std::string CBugReportDrop::BuildBugText() const {
    // The owner is the account that Submit looked up last, so before the first Submit reaches that
    // step there is no Owner line.
    return WriteField("Title", m_sSubject) + WriteField("Owner", m_sOwnerAccount) +
           WriteField("Submitter", m_sSubmitter) + WriteField("Priority", m_sPriority) +
           WriteField("Area", m_sArea) + WriteField("Level", m_sArea) +
           WriteField("Description", m_sVersion + "\n\n" + m_sDescription);
}

std::string CBugReportDrop::FolderName(int64_t nUnixSeconds) const {
    const std::time_t now = static_cast<std::time_t>(nUnixSeconds);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[64] = {};
    // tm_year counts from 1900 and tm_mon from 0. The zero padding makes names sort by time: five
    // past nine and seven seconds gives "090507" as the middle part.
    std::snprintf(stamp, sizeof(stamp), "%04i%02i%02i-%02i%02i%02i-", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return JoinPath(m_sDropLocation, stamp + m_sSubmitter);
}

int32_t CBugReportDrop::CreateReportFolder() {
    for (int nTry = 1; nTry <= k_nFolderNameTries; ++nTry) {
        const std::string sFolder = FolderName(m_clock());
        // Made in one step, so that a folder that another submission took meanwhile is never
        // written into.
        if (::mkdir(sFolder.c_str(), 0777) == 0) {
            m_sLastFolder = sFolder;
            return Status_Ready;
        }
        // Only a taken name is worth another try; a missing drop or a refused permission fails at
        // once.
        if (errno != EEXIST)
            return Status_FolderNotCreated;
        // No wait follows the last try, so ten tries sleep nine times, about nine seconds at
        // worst, on the calling thread.
        if (nTry < k_nFolderNameTries)
            m_waiter(k_unFolderRetryMs);
    }
    return Status_FolderNotCreated;
}

int32_t CBugReportDrop::Submit() {
    // The fields are checked before the folder is made, so a rejected report leaves nothing in the
    // drop. The first failing check decides the status.
    if (m_nStatus != Status_Ready)
        return m_nStatus;
    if (m_sSubject.empty())
        return Status_SubjectEmpty;
    if (m_sDescription.empty())
        return Status_DescriptionEmpty;
    const auto owner = m_ownerNames.find(m_sOwner);
    if (owner == m_ownerNames.end())
        return Status_UnknownOwner;
    m_sOwnerAccount = owner->second;
    if (!m_priorities.contains(m_sPriority))
        return Status_UnknownPriority;
    if (const int32_t nFolder = CreateReportFolder(); nFolder != Status_Ready)
        return nFolder;
    for (const Attachment_t& attachment : m_attachments) {
        // The names come from this program, but a report never leaves its folder.
        if (GetFileName(attachment.sName) != attachment.sName)
            return attachment.bRaw ? Status_RawAttachmentNotWritten
                                   : Status_TextAttachmentNotWritten;
        if (!WriteStringToFile(JoinPath(m_sLastFolder, attachment.sName), attachment.sBytes))
            return attachment.bRaw ? Status_RawAttachmentNotWritten
                                   : Status_TextAttachmentNotWritten;
    }
    // Written last, so a folder that holds bug.txt already has its attachments. After a failure
    // the folder stays, with whatever was written before.
    if (!WriteStringToFile(JoinPath(m_sLastFolder, "bug.txt"), BuildBugText()))
        return Status_BugFileNotWritten;
    return Status_Ready;
}
