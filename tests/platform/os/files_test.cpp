/*
 * Exercises the file helpers on real files: the permissions that they leave, the targets that a
 * save refuses, and the clearing away of temporary files that dead writers left beside a target. A
 * temporary file carries its target's name, a number and ".tmp", and a lock on it tells a writer
 * still at work from one that is gone. The last test runs saves and removals against each other to
 * show that this holds under load.
 */
#include "os/files.h"
#include "support/privatesystem.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <thread>

using namespace os;
using namespace support;

namespace {

using Files = PrivateSystem;

// Keeps only the permission bits, without the file type. If stat fails, the test is marked as
// failed and the zeroed status gives 0.
mode_t ModeOf(const std::string& sPath) {
    struct stat status {};
    EXPECT_EQ(stat(sPath.c_str(), &status), 0) << sPath;
    return status.st_mode & ACCESSPERMS;
}

// Where something existed before, the expected mode is the old one without the bits of group and
// others: 0755 becomes 0700, and 0444 becomes 0400 rather than 0600.
TEST_F(Files, WhatTheUserSavesAndTheSystemLogsIsHisAlone) {
    struct Case_t {
        const char* pchName;
        std::optional<mode_t> before; ///< Nothing: there is none before.
        CStatus (*make)(const std::string& sPath);
        mode_t after;
    };
    const auto replace = [](const std::string& sPath) { return ReplaceFile(sPath, "{}"); };
    // The return type is spelled out because a lambda converts to the function pointer in Case_t
    // only if the types match exactly.
    const auto append = [](const std::string& sPath) -> CStatus {
        const auto file = OpenForAppending(sPath);
        return file ? WriteAll(file->Get(), "line\n") : file.Error();
    };
    const Case_t k_cases[] = {
        {"new saved file", std::nullopt, replace, 0600},
        {"saved file that others could read", 0644, replace, 0600},
        {"saved file that its owner may run", 0755, replace, 0700},
        {"saved file that its owner made read-only", 0444, replace, 0400},
        {"new log", std::nullopt, append, 0600},
        {"log that others could read", 0644, append, 0600},
        {"new folder", std::nullopt, CreatePrivateFolders, 0700},
        {"folder that others could read", 0755, CreatePrivateFolders, 0700},
    };
    for (const Case_t& each : k_cases) {
        SCOPED_TRACE(each.pchName);
        const std::string sPath = TempPath(each.pchName);
        // The function's address tells the folder cases apart, which need a folder rather than a
        // file to start from.
        const bool bFolder = each.make == CreatePrivateFolders;
        if (each.before) {
            ASSERT_TRUE(bFolder ? CreateFolder(sPath) : os::WriteFile(sPath, "[]"));
            // Unlike a mode given at creation, chmod's is not narrowed by the umask, so the case
            // starts from exactly these bits.
            ASSERT_EQ(chmod(sPath.c_str(), *each.before), 0);
        }
        ASSERT_TRUE(each.make(sPath));
        EXPECT_EQ(ModeOf(sPath), each.after);
    }
}

// A save never puts a file where a device, FIFO or socket was, nor at the end of a link to one
// (as root, over /dev/zero): it fails, and leaves that and the link as they were.
TEST_F(Files, WhatIsNoRegularFileIsNotReplaced) {
    const std::string sFifo = TempPath("a fifo");
    ASSERT_EQ(mkfifo(sFifo.c_str(), 0600), 0);
    const std::string sFolder = TempPath("a folder");
    ASSERT_TRUE(CreateFolder(sFolder));
    struct Case_t {
        const char* pchName;
        std::string sTarget; ///< What the saved name is, or where it leads.
        bool bLink;
    };
    const Case_t k_cases[] = {
        {"fifo", sFifo, false},
        {"link to a fifo", sFifo, true},
        {"folder", sFolder, false},
    };
    for (const Case_t& each : k_cases) {
        SCOPED_TRACE(each.pchName);
        const std::string sPath = each.bLink ? TempPath(each.pchName) : each.sTarget;
        if (each.bLink)
            std::filesystem::create_symlink(each.sTarget, sPath);
        // symlink_status does not follow links, so this is the kind of the target itself; a FIFO
        // replaced by a saved file would show up as a regular file.
        const auto kindBefore = std::filesystem::symlink_status(each.sTarget).type();

        EXPECT_FALSE(ReplaceFile(sPath, "{}"));
        EXPECT_EQ(std::filesystem::symlink_status(each.sTarget).type(), kindBefore);
        if (each.bLink) {
            EXPECT_EQ(std::filesystem::read_symlink(sPath), each.sTarget);
        }
    }
    // A refused save must not leave its temporary file behind either.
    const auto left = ListFolder(TempPath(""), "*.tmp");
    EXPECT_TRUE(left && left->empty());
}

TEST_F(Files, OnlyTheReplacementsOfKilledWritersAreRemoved) {
    const std::string sFolder = TempPath("config");
    ASSERT_TRUE(CreateFolders(sFolder));
    const std::string sAbandoned = sFolder + "/lumetra.vrsettings.4242.tmp";
    const std::string sBeingWritten = sFolder + "/lumetra.vrsettings.4343.tmp";
    // Each name misses the pattern in one way: no target name, a letter in the number, an empty
    // target name, no number and suffix, or another target.
    const char* k_otherFiles[] = {"notes.tmp", "lumetra.vrsettings.12x.tmp", ".1.tmp",
                                  "lumetra.vrsettings", "other.vrsettings.4444.tmp"};
    for (const std::string& sPath : {sAbandoned, sBeingWritten})
        ASSERT_TRUE(os::WriteFile(sPath, "half a fil"));
    for (const char* pchName : k_otherFiles)
        ASSERT_TRUE(os::WriteFile(sFolder + "/" + pchName, "{}"));

    // A writer holds the lock on its file until it has renamed it.
    const auto lock = LockPath(sBeingWritten);
    ASSERT_TRUE(lock);
    // Two names fit the pattern, but one is locked, so the count is 1.
    EXPECT_EQ(RemoveAbandonedReplacements(sFolder + "/lumetra.vrsettings"), 1);
    EXPECT_FALSE(std::filesystem::exists(sAbandoned));
    EXPECT_TRUE(std::filesystem::exists(sBeingWritten));
    for (const char* pchName : k_otherFiles)
        EXPECT_TRUE(std::filesystem::exists(sFolder + "/" + pchName)) << pchName;
}

// Three writers save to one path 100 times each while the sweeper keeps removing. A sweep that
// took a file still being written would make that writer's rename fail, which is counted as a
// failure.
TEST_F(Files, WritersLoseNothingToTheRemovalOfAbandonedReplacements) {
    const std::string sFolder = TempPath();
    const std::string sPath = sFolder + "/user.json";
    // The large content makes each write last longer, so that sweeps are likelier to meet one
    // halfway.
    const std::string sContent(200'000, 'x');
    std::atomic<bool> bWriting = true;
    std::atomic<int> nFailures = 0;
    std::jthread sweeper([&] {
        while (bWriting)
            RemoveAbandonedReplacements(sPath);
    });
    {
        // The end of this block joins the writers, so the sweeper runs until the last save is
        // done.
        std::vector<std::jthread> writers;
        for (int nWriter = 0; nWriter < 3; ++nWriter) {
            writers.emplace_back([&] {
                for (int nSave = 0; nSave < 100; ++nSave)
                    nFailures += !ReplaceFile(sPath, sContent);
            });
        }
    }
    // Must come before the join, as the sweeper's loop ends only on this flag.
    bWriting = false;
    sweeper.join();
    EXPECT_EQ(nFailures, 0);
    EXPECT_EQ(support::ReadFile(sPath), sContent);
    // Only the saved file itself may remain.
    EXPECT_EQ(ListFolder(sFolder)->size(), 1u) << "a writer's file is left";
}

} // namespace
