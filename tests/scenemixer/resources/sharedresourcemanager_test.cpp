/*
 * Tests the reference counting of resources shared between processes, by handle and process id.
 * Short scripts of references, releases and deaths are played against a fresh manager while a weak
 * pointer tells whether the object still lives; a second test covers refused inserts and the leak
 * report.
 */
#include "scenemixer/resources/sharedresourcemanager.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t k_unCreator = 10, k_unOther = 20;
constexpr vr::SharedTextureHandle_t k_ulHandle = 0x2a;

TEST(SharedResources, AnObjectLivesWhileAnyProcessHoldsIt) {
    // R and U are the creator's Ref and Unref, D its death; the other process's are in lower case.
    // "!" marks a refusal.
    const std::pair<std::string_view, bool> cases[] = {
        {"RU", false},   {"RRU", true},  {"U", false},   {"rU", true},
        {"rUu", false},  {"!u", true},   {"rU!U", true}, {"rrd", true},
        {"rrdD", false}, {"rD!U", true}, {"rURu", true}, {"U!R!r!U", false},
    };
    // "U" and "RU" both end the object, so the creator's first Ref takes up the hold that Insert
    // gave and adds none; only a second one, as in "RRU", outlasts an Unref.
    for (const auto& [svScript, bAlive] : cases) {
        SCOPED_TRACE(svScript);
        SharedResourceManager manager;
        auto pObject = std::make_shared<int>();
        const std::weak_ptr<int> pWatched = pObject;
        // Moved in, so that the manager alone keeps the object alive and the weak pointer shows
        // when it lets go.
        ASSERT_TRUE(manager.Insert(k_unCreator, k_ulHandle, ESharedResourceType::Image,
                                   std::move(pObject)));
        bool bRefusal = false;
        for (const char chStep : svScript) {
            const uint32_t unPid = std::isupper(chStep) ? k_unCreator : k_unOther;
            switch (std::toupper(chStep)) {
            case 'R':
                // A call must return the opposite of the expected refusal: true normally, false
                // after "!".
                EXPECT_NE(manager.Ref(unPid, k_ulHandle), bRefusal);
                break;
            case 'U':
                EXPECT_NE(manager.Unref(unPid, k_ulHandle), bRefusal);
                break;
            case 'D':
                manager.ProcessDied(unPid);
                break;
            }
            // Set after the step, so a "!" applies to the one step that follows; the "!" itself
            // matches no case above.
            bRefusal = chStep == '!';
        }
        EXPECT_EQ(!pWatched.expired(), bAlive);
    }
}

TEST(SharedResources, BadInsertsChangeNothingAndLeaksAreReportedAndFreed) {
    const support::CLogCapture log;
    SharedResourceManager manager;
    const auto pObject = std::make_shared<int>();
    ASSERT_TRUE(manager.Insert(k_unCreator, k_ulHandle, ESharedResourceType::Buffer, pObject));
    EXPECT_FALSE(manager.Insert(k_unOther, k_ulHandle, ESharedResourceType::Image, pObject));
    EXPECT_FALSE(manager.Insert(k_unOther, 0, ESharedResourceType::Image, pObject));
    EXPECT_FALSE(manager.Insert(k_unOther, 1, ESharedResourceType::Image, nullptr));
    EXPECT_FALSE(manager.Ref(k_unOther, 1));

    manager.ReportLeaks();
    EXPECT_TRUE(log.Contains("detected possible leak with type: 3 id: 0x2a\n"));
    EXPECT_TRUE(log.Contains("leak summary 1 items"));
    // Only the test's own pointer is left, so the report has also released the manager's.
    EXPECT_EQ(pObject.use_count(), 1);
}

} // namespace
