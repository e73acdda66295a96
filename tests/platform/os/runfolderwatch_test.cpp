/*
 * Checks that a watch on the run folder tells when the folder at that path is no longer the one it
 * started on. One loop runs the same steps for three ways in which a folder can end, starting
 * afresh without a folder.
 */
#include "os/runfolder.h"

#include "support/privatefolders.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace os;
using namespace support;
namespace fs = std::filesystem;

namespace {

class RunFolderWatch : public testing::Test, protected CPrivateFolders {};

TEST_F(RunFolderWatch, SeesTheFolderRemovedOrReplaced) {
    const std::pair<const char*, std::function<void(const std::string&)>> k_ends[] = {
        {"removed", [](const std::string& sFolder) { fs::remove_all(sFolder); }},
        {"replaced",
         [this](const std::string& sFolder) {
             // The watched folder lives on under another name here, and a new one takes its path
             // at once, so neither the old folder nor the path is missing.
             fs::rename(sFolder, TempPath("old run"));
             fs::create_directory(sFolder);
         }},
        {"a file in its place",
         [](const std::string& sFolder) {
             fs::remove_all(sFolder);
             WriteFile(sFolder, "");
         }},
    };
    for (const auto& [pchEnd, end] : k_ends) {
        SCOPED_TRACE(pchEnd);
        fs::remove_all(RunPath());
        fs::remove_all(TempPath("old run"));
        EXPECT_FALSE(CRunFolderWatch::Start()) << "the folder is not there yet";
        ASSERT_TRUE(GetRunFolder());
        const auto watch = CRunFolderWatch::Start();
        ASSERT_TRUE(watch);
        // A change inside the folder must not count as its end.
        WriteFile(RunPath("socket"), "");
        EXPECT_FALSE(watch->IsGone());
        end(RunPath());
        EXPECT_TRUE(watch->IsGone());
    }
}

} // namespace
