/*
 * Runs COvrBinding against test libraries found through PATH: Load answers with success, a load
 * error or a symbol error, and Get gives null after a failed Load. The fixture saves PATH before a
 * test and sets it again afterwards, so each test may change it freely.
 */
#include "outside/libovrbinding.h"

#include "outside/libovr.h"
#include "outside/libovrlegacy.h"
#include "support/privatefolders.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

/// PATH as a test gives it, and as it was again afterwards.
class SearchPath : public testing::Test {
protected:
    void SetUp() override {
        // getenv answers null for an unset variable, which a std::string must not be given.
        if (const char* pchPath = std::getenv("PATH"))
            m_sSaved = pchPath;
    }
    void TearDown() override { setenv("PATH", m_sSaved.c_str(), 1); }

    static void SetPath(const std::string& sPath) { setenv("PATH", sPath.c_str(), 1); }
    static std::string Folder(const char* pchPlace) {
        return support::BuildPath(std::string("testbin/ovrbinding/") + pchPlace);
    }

private:
    std::string m_sSaved;
};

TEST_F(SearchPath, ALibraryFoundNowhereIsALoadErrorUntilPathHoldsIt) {
    COvrBinding<LibOvrApi_t> binding("test_ovr_runtime.dll");
    // The list also holds a missing folder and an empty entry, and the search has to get past
    // both.
    SetPath("/nonexistent::" + Folder("empty"));
    EXPECT_EQ(binding.Load(), OvrError_LibLoad);
    EXPECT_EQ(binding.Load(), OvrError_LibLoad);
    EXPECT_EQ(binding.Get(), nullptr);

    // The whole copy comes first here, so the lacking one behind it does no harm.
    SetPath("/nonexistent::" + Folder("path") + ":" + Folder("partial"));
    ASSERT_EQ(binding.Load(), OvrSuccess);
    ASSERT_NE(binding.Get(), nullptr);
    EXPECT_EQ(binding.Get()->ovr_GetTimeInSeconds(), 0.0);

    SetPath("");
    EXPECT_EQ(binding.Load(), OvrSuccess) << "a bound library stays bound";
}

TEST_F(SearchPath, TheFirstCopyOnPathDecidesAndALackingOneIsASymbolError) {
    COvrBinding<LibOvrApi_t> binding("test_ovr_runtime.dll");
    // The two folders in the other order: the search does not go on to the whole copy after the
    // lacking one.
    SetPath(Folder("partial") + ":" + Folder("path"));
    EXPECT_EQ(binding.Load(), OvrError_LibSymbols);
    EXPECT_EQ(binding.Get(), nullptr);
}

TEST_F(SearchPath, TheLoadersPathComesBeforePath) {
    COvrBinding<LibOvrApi_t> binding("test_ovr_loaded.dll");
    SetPath(Folder("partial"));
    EXPECT_EQ(binding.Load(), OvrSuccess);
}

TEST_F(SearchPath, TheOlderApiLacksWhatTheCurrentOneDoesNotExport) {
    // The whole copy exports the current API only, which has no ovr_SubmitFrame.
    COvrBinding<LegacyOvrApi_t> binding("test_ovr_runtime.dll");
    SetPath(Folder("path"));
    EXPECT_EQ(binding.Load(), OvrError_LibSymbols);
}

} // namespace
