/*
 * Feeds hand-built news replies to FindNewsAnnouncement and checks which post, if any, it picks
 * for version 2.5.1. Event makes one entry and Reply nests the entries as the finder reads them;
 * each case also gives the version and post time that were announced last.
 */
#include "statuspanel/core/newsannouncements.h"
#include "vrcore/json.h"

#include <gtest/gtest.h>

namespace {

// The extra data is JSON text inside a string, not a nested object, so the finder has to parse it
// a second time.
Json::Value Event(int nType, const std::string& sName, uint64_t ulPostTime, const std::string& sGid,
                  const std::string& sData = {}) {
    Json::Value event(Json::objectValue);
    event["event_type"] = nType;
    event["event_name"] = sName;
    event["jsonData"] = sData;
    event["announcement_body"]["posttime"] = Json::UInt64(ulPostTime);
    event["announcement_body"]["gid"] = sGid;
    return event;
}

Json::Value Reply(std::initializer_list<Json::Value> events) {
    Json::Value reply(Json::objectValue);
    reply["response"]["event_data"] = Json::Value(Json::arrayValue);
    for (const Json::Value& event : events)
        reply["response"]["event_data"].append(event);
    return reply;
}

TEST(NewsAnnouncements, TheFirstNewAnnouncementOfTheVersionCounts) {
    struct Case_t {
        const char* pchWhat;
        Json::Value reply;
        const char* pchLastVersion;
        uint64_t ulLastPostTime;
        std::optional<uint64_t> expectedPostTime;
    };
    // Types 12, 13 and 14 count and 11 does not. With 100 as the last post time, a post of 100 is
    // old and one of 200 is new. A post without an id is passed over and the search goes on, so
    // 301 is found behind 300.
    const Case_t k_cases[] = {
        {"first run", Reply({Event(12, "Lumetra 2.5.1", 100, "42")}), "", 0, 100},
        {"the same post again", Reply({Event(12, "Lumetra 2.5.1", 100, "42")}), "2.5.1", 100, {}},
        {"a newer post", Reply({Event(14, "Lumetra 2.5.1 hotfix", 200, "43")}), "2.5.1", 100, 200},
        {"an older version's post", Reply({Event(12, "Lumetra 2.4.0", 300, "44")}), "", 0, {}},
        {"not an announcement", Reply({Event(11, "Lumetra 2.5.1", 300, "45")}), "", 0, {}},
        {"named in the subtitles",
         Reply({Event(13, "Update", 300, "46", R"({"localized_subtitle":[null,"Now 2.5.1"]})")}),
         "", 0, 300},
        {"without an id", Reply({Event(12, "2.5.1", 300, ""), Event(12, "2.5.1", 301, "47")}), "",
         0, 301},
        {"no events", Json::Value(Json::objectValue), "", 0, {}},
    };
    for (const Case_t& testCase : k_cases) {
        const auto found = FindNewsAnnouncement(testCase.reply, "2.5.1", testCase.pchLastVersion,
                                                testCase.ulLastPostTime);
        // An empty optional stands for no announcement, so finding nothing and finding the wrong
        // post fail in the same comparison.
        EXPECT_EQ(found ? std::optional(found->ulPostTime) : std::nullopt,
                  testCase.expectedPostTime)
            << testCase.pchWhat;
    }
}

} // namespace
