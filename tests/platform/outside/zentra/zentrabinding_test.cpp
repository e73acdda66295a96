/*
 * Tests how ZentraBinding ties the library's stay in the process to its instances, and how a
 * plug-in binds to a library that something else has loaded. The test libraries' entries return 0,
 * so a -1 comes from the binding itself, and IsLoaded looks at the process without asking the
 * binding.
 */
#include "outside/zentrabinding.h"

#include "outside/outsidelibrary.h"
#include "support/privatefolders.h"

#include <gtest/gtest.h>

namespace {

bool IsLoaded(const std::string& sName) {
    return os::CLibrary::FindLoaded(support::BuildPath("testbin/" + sName)).has_value();
}

TEST(ZentraBinding, KeepsTheLibraryLoadedWhileAnInstanceExists) {
    ZentraBinding binding("test_zentra_whole.so");
    // The second round shows that the binding can load the library again after letting it go.
    for (int nRound = 0; nRound < 2; ++nRound) {
        EXPECT_EQ(binding.DestroyInstance(nullptr), -1);
        ASSERT_EQ(binding.CreateInstance(nullptr), 0);
        ASSERT_EQ(binding.CreateInstance(nullptr), 0);
        // One of two instances is left, so the library has to stay.
        EXPECT_EQ(binding.DestroyInstance(nullptr), 0);
        EXPECT_EQ(binding.Get<int32_t()>(ZentraBinding::EEntry::ZENTRA_GetGraphicsHost)(), 0);
        EXPECT_TRUE(IsLoaded("test_zentra_whole.so"));
        EXPECT_EQ(binding.DestroyInstance(nullptr), 0);
        EXPECT_FALSE(IsLoaded("test_zentra_whole.so"));
    }
}

TEST(ZentraBinding, AMissingOrIncompleteLibraryFailsEveryTime) {
    for (const char* pchName : {"test_zentra_partial.so", "test_zentra_missing.so"}) {
        ZentraBinding binding(pchName);
        EXPECT_EQ(binding.CreateInstance(nullptr), -1);
        EXPECT_EQ(binding.CreateInstance(nullptr), -1);
        EXPECT_FALSE(IsLoaded(pchName));
    }
}

TEST(ZentraBinding, APluginBindsOnlyToALoadedLibrary) {
    const auto plugin = LoadOutsideLibrary("test_zentra_plugin.so");
    void* (*pfnBind)() = nullptr;
    ASSERT_TRUE(plugin && plugin->Bind("BindAsPlugin", pfnBind));
    // Nothing has loaded the runtime yet. The same call succeeds below, so this failure must not
    // be remembered.
    EXPECT_EQ(pfnBind(), nullptr);

    const auto runtime = LoadOutsideLibrary("test_zentra_whole.so");
    EXPECT_EQ(pfnBind(), plugin->GetNativeHandle());
}

} // namespace
