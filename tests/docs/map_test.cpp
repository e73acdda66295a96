// docs/architecture.md is the map of the runtime folder: every program and library that the build
// puts there is named once, among the product's files or among the stand-ins, and every page of
// docs/ is linked from the map or the README.

#include "support/privatefolders.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path k_source = LUMETRA_SOURCE_DIR;

/// The text between a heading and the next one of its level or higher.
std::string Section(const std::string& sDocument, const std::string& sHeading) {
    const size_t nStart = sDocument.find("\n" + sHeading + "\n");
    if (nStart == std::string::npos)
        return "";
    const size_t nLevel = sHeading.find(' ');
    const std::regex nextHeading("\n#{1," + std::to_string(nLevel) + "} ");
    std::smatch match;
    const std::string sRest = sDocument.substr(nStart + sHeading.size() + 2);
    return std::regex_search(sRest, match, nextHeading) ? sRest.substr(0, match.position()) : sRest;
}

/// A file's name as a word of its own, not as a part of a longer name.
bool Names(const std::string& sText, const std::string& sName) {
    const std::regex word("(^|[^A-Za-z0-9_.-])" +
                          std::regex_replace(sName, std::regex(R"([.+])"), R"(\$&)") +
                          "($|[^A-Za-z0-9_-])");
    return std::regex_search(sText, word);
}

/// The files of the runtime's program folders: bin/ and each driver's bin/.
std::vector<fs::path> ProgramFiles() {
    std::vector<fs::path> roots = {support::RuntimePath("bin")};
    for (const auto& driver : fs::directory_iterator(support::RuntimePath("drivers")))
        roots.push_back(driver.path() / "bin");
    std::vector<fs::path> files;
    for (const fs::path& root : roots) {
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
            if (!entry.is_directory())
                files.push_back(entry.path());
        }
    }
    return files;
}

TEST(TheMap, NamesEveryProgramAndLibraryOnceAsProductOrStandIn) {
    const std::string sMap = support::ReadFile((k_source / "docs/architecture.md").string());
    const std::string sProduct = Section(sMap, "### The product");
    const std::string sStandIns = Section(sMap, "### Stand-ins in the runtime folder");
    ASSERT_FALSE(sProduct.empty());
    ASSERT_FALSE(sStandIns.empty());

    const std::vector<fs::path> files = ProgramFiles();
    EXPECT_THAT(files, testing::Contains(fs::path(support::RuntimePath("bin/linux64/trackhub"))));
    for (const fs::path& file : files) {
        const std::string sName = file.filename().string();
        const bool bProduct = Names(sProduct, sName);
        const bool bStandIn = Names(sStandIns, sName);
        EXPECT_TRUE(bProduct || bStandIn) << sName << " is missing from the map";
        EXPECT_FALSE(bProduct && bStandIn) << sName << " is both product and stand-in";
    }
}

TEST(TheMap, EveryPageIsLinkedFromTheMapOrTheReadme) {
    const std::string sLinks = support::ReadFile((k_source / "docs/architecture.md").string()) +
                               support::ReadFile((k_source / "README.md").string());
    for (const auto& entry : fs::directory_iterator(k_source / "docs")) {
        const std::string sName = entry.path().filename().string();
        if (entry.path().extension() != ".md" || sName == "architecture.md")
            continue;
        EXPECT_TRUE(sLinks.find("(" + sName + ")") != std::string::npos ||
                    sLinks.find("(docs/" + sName + ")") != std::string::npos)
            << sName << " is linked from neither";
    }
}

} // namespace
