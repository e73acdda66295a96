/*
 * Tests the global table of interface pointers, the helpers that use it for resource paths and
 * localized text, and the matching of versioned interface names. InitInterfaceContext asks a
 * factory for each interface by its version string and keeps the answers, which the accessors in
 * vr_internal then return. The tests pass in factories that record the questions or offer a single
 * object.
 */
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/context/interfaceversion.h"

#include "tandril/internal/localization.h"
#include "tandril/resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

/// Resolves every name to itself.
class CEchoResources : public vr::IVRResources {
public:
    uint32_t LoadSharedResource(const char*, char*, uint32_t) override { return 0; }
    uint32_t GetResourceFullPath(const char* pchName, const char*, char* pchBuffer,
                                 uint32_t unSize) override {
        // Counts the terminating zero, so "a" needs 2 bytes. A buffer that is too small gets an
        // empty string, and the returned size tells the caller how much to bring next time.
        const uint32_t unNeeded = std::strlen(pchName) + 1;
        std::strcpy(pchBuffer, unNeeded <= unSize ? pchName : "");
        return unNeeded;
    }
};

class CJoiningLocalizer : public vr::ILocalizationManager {
public:
    std::string LocalizeTokenWithArgs(const std::string& sContext, const std::string& sToken,
                                      const std::string& sArg1, const std::string& sArg2,
                                      const std::string& sArg3) override {
        return sContext + sToken + sArg1 + sArg2 + sArg3;
    }
};

InterfaceFactory_t Offering(std::string sVersion, void* pInterface) {
    // The lambda keeps its own copy of the version string, since it outlives this call. Any other
    // name, even another version of the same interface, gets null.
    return [=](const char* pchVersion) { return sVersion == pchVersion ? pInterface : nullptr; };
}

class InterfaceContext : public testing::Test {
    // The table is global and may point to objects of the test body, which are gone by now, so the
    // next test must not find them.
    void TearDown() override { ClearInterfaceContext(); }
};

TEST_F(InterfaceContext, OverlayInterfacesAreAskedForOnlyInTheFullForm) {
    std::vector<std::string> asked;
    const auto Record = [&](const char* pchVersion) -> void* {
        asked.push_back(pchVersion);
        // The pointer is only compared with null and not used as an interface, so any address will
        // do.
        return &asked;
    };

    InitInterfaceContext(Record, false);
    // The short form stops after this name, which is why the overlay is still null further down.
    EXPECT_EQ(asked.back(), "IVRNotificationsInternal_001");
    EXPECT_NE(vr_internal::VRMailbox(), nullptr);
    EXPECT_EQ(vr_internal::VRDriverDirectInternal(), nullptr);

    // This interface is not part of the short form and has to be added by a call of its own.
    vr_internal::CacheDriverDirectInterface(Record);
    EXPECT_NE(vr_internal::VRDriverDirectInternal(), nullptr);
    EXPECT_EQ(vr_internal::VROverlay(), nullptr);

    InitInterfaceContext(Record, true);
    EXPECT_NE(vr_internal::VROverlay(), nullptr);
}

TEST_F(InterfaceContext, FillingAgainAndClearingLeaveNoOldEntry) {
    int nObject = 0;
    InitInterfaceContext(Offering("IVRPathsInternal_XXX", &nObject), true);
    // The second factory does not know the first interface, so its entry must become null and not
    // keep the old pointer.
    InitInterfaceContext(Offering("IVRPaths_002", &nObject), true);
    EXPECT_EQ(static_cast<void*>(vr_internal::VRPaths()), &nObject);
    EXPECT_EQ(vr_internal::VRPathsInternal(), nullptr);

    ClearInterfaceContext();
    EXPECT_EQ(vr_internal::VRPaths(), nullptr);
}

TEST_F(InterfaceContext, ResourcePathsOfAnyLengthComeBackWhole) {
    EXPECT_EQ(GetResourceFullPath("a"), "");

    CEchoResources resources;
    InitInterfaceContext(Offering("IVRResources_001", &resources), false);
    // With its terminating zero a path of 2047 characters takes 2048 bytes and one of 2048 takes
    // one more, so the lengths lie on both sides of that size. 0 and 3000 are the far ends.
    for (const size_t unLength : {0, 2047, 2048, 3000}) {
        const std::string sPath(unLength, 'x');
        EXPECT_EQ(GetResourceFullPath(sPath), sPath) << unLength;
    }
}

TEST_F(InterfaceContext, ATokenStaysAsItIsWithoutALocalizer) {
    // Without a localizer the context and the argument are dropped and only the token comes back.
    EXPECT_EQ(vr_internal::Localize("c", "#t", "1"), "#t");

    CJoiningLocalizer localizer;
    InitInterfaceContext(Offering("LocalizationManager", &localizer), false);
    EXPECT_EQ(vr_internal::Localize("c", "#t", "1", "2", "3"), "c#t123");
}

TEST(InterfaceVersion, TheNumberBehindThePrefixDecides) {
    // Leading zeros and the case of the prefix do not matter, and 010 is ten, not octal eight.
    // Letters behind the prefix count as version 0, but nothing at all behind it is no match.
    const struct {
        const char* pchName;
        int nVersion;
        bool bMatches;
    } cases[] = {{"IThing_003", 3, true}, {"ithing_3", 3, true}, {"IThing_010", 10, true},
                 {"IThing_x", 0, true},   {"IThing_", 0, false}, {"IThing_004", 3, false},
                 {"IOther_003", 3, false}};
    for (const auto& [pchName, nVersion, bMatches] : cases)
        EXPECT_EQ(IsVersionedInterfaceName(pchName, "IThing_", nVersion), bMatches) << pchName;
}

} // namespace
