/*
 * Submits bug reports to a temporary drop folder and reads back what was written. A drop takes its
 * configuration in Initialize, is cleared with Reset, gets its fields and attachments, and then
 * Submit creates a folder named after time and submitter. The fixture's clock and waiter share
 * m_nNow, so folder names are predictable and waiting costs no real time.
 */
#include "statuspanel/diagnostics/bugreportdrop.h"

#include "support/privatefolders.h"
#include "vrcore/files.h"
#include "vrcore/paths.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

namespace {

// Names maps the names shown to people to accounts, and a report states the account. The value
// under Lumetra ends up in the report's Area and Level lines. A value that is not text, such as
// that of Other, does not keep the drop from becoming ready.
constexpr const char* k_pchConfig = R"({
    "Names": {"Tess Tester": "testuser", "Build Robot": "builder", "triage*": "triage"},
    "Priority": {"Minor": 3, "Major": 2},
    "Area": {"Lumetra": "LUM-42", "Other": true}
})";

/// A drop folder of the test's own, with its configuration, and a clock that the drop's waits move.
class BugReportDrop : public ::testing::Test {
protected:
    // The user name is in capitals while the configuration has testuser, so finding the submitter
    // depends on a comparison without regard to case.
    BugReportDrop() {
        m_folders.SetVariable("USERNAME", "TESTUSER");
        m_folders.SetVariable("COMPUTERNAME", std::nullopt);
        // Folder names are in local time.
        m_folders.SetVariable("TZ", "UTC");
        // The C library takes up a changed TZ for certain only after tzset.
        tzset();
        CreateDirectoryRecursive(m_sDrop);
    }

    // A null configuration writes no file, but it does not remove one that is already there.
    std::unique_ptr<CBugReportDrop> MakeDrop(const char* pchConfig = k_pchConfig) {
        if (pchConfig)
            WriteStringToFile(JoinPath(m_sDrop, "config.json"), pchConfig);
        auto pDrop = std::make_unique<CBugReportDrop>(m_sDrop);
        // Clock and waiter capture the fixture, so a drop must not outlive it.
        pDrop->SetClock([this] { return m_nNow; });
        // Whole seconds are added, so a wait of 1000 ms moves the clock by 1 and a shorter one
        // would not move it.
        pDrop->SetWaiter([this](uint32_t unMs) {
            m_nNow += unMs / 1000;
            ++m_nWaits;
        });
        return pDrop;
    }

    /// A drop that is ready, with the fields of a report that it takes.
    std::unique_ptr<CBugReportDrop> ReadyDrop() {
        auto pDrop = MakeDrop();
        EXPECT_EQ(pDrop->Initialize(), CBugReportDrop::Status_Ready);
        // Reset comes before the fields are filled, so that it cannot undo them.
        pDrop->Reset();
        pDrop->m_sSubject = "Subject";
        pDrop->m_sDescription = "Description";
        pDrop->m_sVersion = "Lumetra v7";
        return pDrop;
    }

    // Declared first because m_sDrop is initialised from it; members are initialised in the order
    // of their declaration.
    support::CPrivateFolders m_folders;
    const std::string m_sDrop = m_folders.TempPath("drop");
    int64_t m_nNow = 1798675200; // 2026-12-31 00:00:00 UTC
    int m_nWaits = 0;
};

TEST_F(BugReportDrop, ConfigurationsThatLackAPartAreRefusedOnceAndForAll) {
    // Each refused row lacks one thing. "Else" is an area, but not the one for Lumetra; "nobody"
    // matches neither the user's account nor the fixed one, so there is no submitter.
    const struct {
        const char* pchConfig;
        int32_t nStatus;
    } k_cases[] = {
        {nullptr, CBugReportDrop::Status_ConfigMissing},
        {"{ not json", CBugReportDrop::Status_ConfigUnreadable},
        {R"({"Priority": {"Minor": 1}, "Area": {"Lumetra": "x"}})",
         CBugReportDrop::Status_NoOwnerNames},
        {R"({"Names": {"A": "testuser"}, "Area": {"Lumetra": "x"}})",
         CBugReportDrop::Status_NoPriorities},
        {R"({"Names": {"A": "testuser"}, "Priority": {"Minor": 1}})",
         CBugReportDrop::Status_NoAreas},
        {R"({"Names": {"A": "testuser"}, "Priority": {"Minor": 1}, "Area": {"Else": "x"}})",
         CBugReportDrop::Status_NoProductArea},
        {R"({"Names": {"A": "nobody"}, "Priority": {"Minor": 1}, "Area": {"Lumetra": "x"}})",
         CBugReportDrop::Status_NoSubmitter},
        {k_pchConfig, CBugReportDrop::Status_Ready},
    };
    for (const auto& c : k_cases) {
        // The previous row left a complete configuration behind, which would hide the missing file
        // of a null row.
        std::filesystem::remove(JoinPath(m_sDrop, "config.json"));
        auto pDrop = MakeDrop(c.pchConfig);
        EXPECT_EQ(pDrop->Initialize(), c.nStatus) << (c.pchConfig ? c.pchConfig : "no file");
        // The share is read once: a mended configuration does not change the answer.
        WriteStringToFile(JoinPath(m_sDrop, "config.json"), k_pchConfig);
        EXPECT_EQ(pDrop->Initialize(), c.nStatus);
    }
}

TEST_F(BugReportDrop, SubmitterIsTheConfiguredAccountOfTheUserOrTheFixedName) {
    auto pDrop = MakeDrop();
    ASSERT_EQ(pDrop->Initialize(), CBugReportDrop::Status_Ready);
    EXPECT_EQ(pDrop->GetSubmitter(), "testuser") << "as spelled in the configuration";
    // The drop adds the unassigned owner itself, with an empty account. Looking up an empty
    // account must still find no name, or a missing account would read as that owner.
    EXPECT_EQ(pDrop->GetOwnerNames().at(CBugReportDrop::k_pchUnassignedOwner), "");
    EXPECT_EQ(pDrop->FindName(""), "");

    // With a user who is not in the configuration, the submitter becomes builder, the account
    // listed for Build Robot.
    m_folders.SetVariable("USERNAME", "someone-else");
    auto pFixed = MakeDrop();
    ASSERT_EQ(pFixed->Initialize(), CBugReportDrop::Status_Ready);
    EXPECT_EQ(pFixed->GetSubmitter(), "builder");
}

TEST_F(BugReportDrop, SubmissionsThatBreakARuleWriteNothing) {
    // Each row spoils one field of a report that is otherwise complete, so the status can come
    // from that rule alone. Owner and priority must match exactly: "tess tester" is unknown
    // although "Tess Tester" is listed.
    const struct {
        void (*change)(CBugReportDrop&);
        int32_t nStatus;
    } k_cases[] = {
        {[](CBugReportDrop& drop) { drop.m_sSubject.clear(); },
         CBugReportDrop::Status_SubjectEmpty},
        {[](CBugReportDrop& drop) { drop.m_sDescription.clear(); },
         CBugReportDrop::Status_DescriptionEmpty},
        {[](CBugReportDrop& drop) { drop.m_sOwner = "tess tester"; },
         CBugReportDrop::Status_UnknownOwner},
        {[](CBugReportDrop& drop) { drop.m_sPriority = "minor"; },
         CBugReportDrop::Status_UnknownPriority},
    };
    for (const auto& c : k_cases) {
        auto pDrop = ReadyDrop();
        c.change(*pDrop);
        EXPECT_EQ(pDrop->Submit(), c.nStatus);
        // An empty last folder shows that the refusal came before a folder was made.
        EXPECT_TRUE(pDrop->GetLastFolder().empty());
    }
}

TEST_F(BugReportDrop, BugFileHoldsEachFieldOnOneEscapedLineInUtf8) {
    auto pDrop = ReadyDrop();
    // The %1 must come through as plain text and not be filled in as a placeholder, and the other
    // characters must stay intact as UTF-8.
    pDrop->m_sSubject = "Crash in Größe “%1” 表示";
    pDrop->m_sDescription = "Line one\n\"two\"\tand C:\\path\r";
    pDrop->m_sOwner = "Tess Tester";
    pDrop->m_sPriority = "Major";
    // The length is given because the data holds a zero byte; without it the string would end
    // after PK, at 2 bytes instead of 5.
    pDrop->AddAttachment(std::string("PK\0\x03\x04", 5), "bugreport.zip", true);
    // An empty attachment is left out without making Submit fail.
    pDrop->AddAttachment("", "empty.txt", true);
    ASSERT_EQ(pDrop->Submit(), CBugReportDrop::Status_Ready);
    EXPECT_EQ(GetFileName(pDrop->GetLastFolder()), "20261231-000000-testuser")
        << "the local time of the test's clock";
    // The description begins with the version and a blank line. Line breaks, quotes, tabs and
    // backslashes are escaped, so a field cannot spill into a line of its own.
    EXPECT_EQ(ReadTextFile(JoinPath(pDrop->GetLastFolder(), "bug.txt")),
              "Title=\"Crash in Größe “%1” 表示\"\n"
              "Owner=\"testuser\"\n"
              "Submitter=\"testuser\"\n"
              "Priority=\"Major\"\n"
              "Area=\"LUM-42\"\n"
              "Level=\"LUM-42\"\n"
              "Description=\"Lumetra v7\\n\\nLine one\\n\\\"two\\\"\\tand C:\\\\path\\r\"\n");
    EXPECT_EQ(ReadFileBytes(JoinPath(pDrop->GetLastFolder(), "bugreport.zip")).size(), 5u);
    EXPECT_FALSE(FileExists(JoinPath(pDrop->GetLastFolder(), "empty.txt")));

    // Unassigned has no account, so its report names no owner.
    pDrop->m_sOwner = CBugReportDrop::k_pchUnassignedOwner;
    // The clock has not moved since the first report, so this one waits a second and gets another
    // folder; the path has to be asked for again.
    ASSERT_EQ(pDrop->Submit(), CBugReportDrop::Status_Ready);
    EXPECT_EQ(ReadTextFile(JoinPath(pDrop->GetLastFolder(), "bug.txt")).find("Owner="),
              std::string::npos);
}

TEST_F(BugReportDrop, ATakenFolderNameWaitsForTheNextSecondAndNeverIsWrittenInto) {
    auto pFirst = ReadyDrop();
    ASSERT_EQ(pFirst->Submit(), CBugReportDrop::Status_Ready);
    // The second drop starts at the same second and finds the name ending in 000000 taken. One
    // wait moves the clock on, which gives 000001.
    auto pSecond = ReadyDrop();
    ASSERT_EQ(pSecond->Submit(), CBugReportDrop::Status_Ready);
    EXPECT_EQ(m_nWaits, 1);
    EXPECT_EQ(GetFileName(pSecond->GetLastFolder()), "20261231-000001-testuser");

    // A clock that stands still finds every name taken: the tenth try fails.
    auto pStuck = ReadyDrop();
    // This waiter counts but leaves the clock alone, so every try arrives at the same name.
    pStuck->SetWaiter([this](uint32_t) { ++m_nWaits; });
    m_nWaits = 0;
    const std::string sTaken = pSecond->GetLastFolder();
    // The clock now stands at second 2, the name created by hand on the next line.
    m_nNow += 1;
    ASSERT_TRUE(CreateDirectoryUTF8(JoinPath(m_sDrop, "20261231-000002-testuser")));
    EXPECT_EQ(pStuck->Submit(), CBugReportDrop::Status_FolderNotCreated);
    // There is a wait between tries but none after the last, so ten tries make nine waits.
    EXPECT_EQ(m_nWaits, CBugReportDrop::k_nFolderNameTries - 1);
    EXPECT_FALSE(FileExists(JoinPath(m_sDrop, "20261231-000002-testuser/bug.txt")));
}

TEST_F(BugReportDrop, AttachmentsStayInTheirFolder) {
    auto pDrop = ReadyDrop();
    // Seen from the report's folder this name leads to outside.txt in the drop folder, the very
    // place checked below. The attachment makes the whole submission fail instead of being
    // skipped.
    pDrop->AddAttachment("x", "../outside.txt", false);
    EXPECT_EQ(pDrop->Submit(), CBugReportDrop::Status_TextAttachmentNotWritten);
    EXPECT_FALSE(FileExists(JoinPath(m_sDrop, "outside.txt")));
}

} // namespace
