#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

/// Delivers a bug report as a new folder in the bug intake's drop: the attachments and a "bug.txt"
/// of the report's fields. The drop holds a "config.json" naming who may own a report, the
/// priorities and the product areas. Every outcome is a status code (EStatus). GUI thread only.
class CBugReportDrop {
public:
    enum EStatus : int32_t {
        Status_Ready = 0,
        Status_NotInitialized = 1,
        Status_ConfigMissing = 2,
        Status_ConfigUnreadable = 3,
        Status_NoOwnerNames = 4,
        Status_NoPriorities = 5,
        Status_NoAreas = 6,
        Status_NoProductArea = 7,
        Status_NoSubmitter = 8,
        Status_SubjectEmpty = 9,
        Status_DescriptionEmpty = 10,
        Status_UnknownOwner = 11,
        Status_UnknownPriority = 12,
        Status_FolderNotCreated = 13,
        Status_RawAttachmentNotWritten = 14,
        Status_TextAttachmentNotWritten = 15,
        Status_BugFileNotWritten = 16,
    };

    static constexpr const char* k_pchUnassignedOwner = "Unassigned";
    static constexpr const char* k_pchDefaultOwner = "triage*";
    static constexpr const char* k_pchDefaultPriority = "Minor";
    /// The area entry that every report of this product files under.
    static constexpr const char* k_pchProductArea = "Lumetra";
    /// How often Submit builds a folder name before it gives up.
    static constexpr int k_nFolderNameTries = 10;

    /// Folder names are made of the local time and the submitter, so a name that is taken waits
    /// for the next second. Tests give a waiter that moves their clock instead.
    using Waiter_t = std::function<void(uint32_t unMilliseconds)>;
    using Clock_t = std::function<int64_t()>;

    /// The drop folder; the configuration is read at the first Initialize.
    explicit CBugReportDrop(std::string sDropLocation);

    /// Reads the configuration once; later calls give the first result again.
    int32_t Initialize();
    int32_t GetStatus() const { return m_nStatus; }

    /// The account among the owners' that equals the candidate ignoring case, as configured; ""
    /// when none does.
    std::string FindName(std::string_view svCandidate) const;

    void Reset();
    /// Ignored when the bytes or the name are empty.
    void AddAttachment(std::string sBytes, std::string sName, bool bRaw);
    int32_t Submit();

    /// By display name, sorted; "Unassigned" has an empty account.
    const std::map<std::string, std::string>& GetOwnerNames() const { return m_ownerNames; }
    const std::map<std::string, std::string>& GetPriorities() const { return m_priorities; }
    const std::string& GetSubmitter() const { return m_sSubmitter; }
    /// The folder written by the last Submit that got as far as making one.
    const std::string& GetLastFolder() const { return m_sLastFolder; }

    /// "Key=\"value\"\n" with the value escaped; nothing for an empty value.
    static std::string WriteField(std::string_view svKey, std::string_view svValue);
    /// The contents of bug.txt for the fields as they stand.
    std::string BuildBugText() const;

    void SetWaiter(Waiter_t waiter) { m_waiter = std::move(waiter); }
    void SetClock(Clock_t clock) { m_clock = std::move(clock); }

    // The submission fields, UTF-8; the window sets them after Reset.
    std::string m_sSubject;
    std::string m_sDescription;
    std::string m_sVersion;
    std::string m_sOwner = k_pchDefaultOwner;
    std::string m_sPriority = k_pchDefaultPriority;

private:
    struct Attachment_t {
        std::string sName;
        std::string sBytes;
        bool bRaw = false;
    };

    int32_t ReadConfiguration();
    std::string FindSubmitter() const;
    std::string FolderName(int64_t nUnixSeconds) const;
    /// Makes a folder that did not exist; Status_FolderNotCreated after the last try.
    int32_t CreateReportFolder();

    std::string m_sDropLocation;
    int32_t m_nStatus = Status_NotInitialized;
    std::map<std::string, std::string> m_ownerNames;
    std::map<std::string, std::string> m_areas;
    std::map<std::string, std::string> m_priorities;
    std::string m_sArea;
    std::string m_sSubmitter;
    std::string m_sOwnerAccount;
    std::string m_sLastFolder;
    std::vector<Attachment_t> m_attachments;
    Waiter_t m_waiter;
    Clock_t m_clock;
};
