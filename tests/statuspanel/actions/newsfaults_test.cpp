/*
 * Checks what the news code refuses: servers that are not reached over HTTPS, and announcement ids
 * that are not plain decimal numbers. A refused server gives an invalid URL and a refused id an
 * empty link, which the search in turn treats as a post to pass over.
 */
#include "statuspanel/core/newsannouncements.h"
#include "vrcore/json.h"

#include <gtest/gtest.h>

namespace {

TEST(NewsRequest, AsksOnlyOverHttps) {
    const QUrl url = GetNewsRequestUrl(QStringLiteral("https://news.example:8443"));
    EXPECT_EQ(url.toString().toStdString(),
              "https://news.example:8443/IClanService/GetAdjacentPartnerEvents/V0001"
              "?quarnid=103582791460831287&count_later=20&format=json");
    // A bare host name has no scheme and is refused like a wrong one.
    for (const char* pchServer : {"http://news.example", "news.example", "ftp://news.example", ""})
        EXPECT_FALSE(GetNewsRequestUrl(QString::fromLatin1(pchServer)).isValid()) << pchServer;
}

TEST(NewsRequest, AnAnnouncementLinkTakesOnlyADecimalId) {
    EXPECT_NE(GetAnnouncementLink("3718234"), "");
    EXPECT_TRUE(GetAnnouncementLink("3718234").ends_with("/3718234"));
    for (const char* pchGid : {"", "12a", "1/../../x", "1?next=http://x", "-1", " 1"})
        EXPECT_EQ(GetAnnouncementLink(pchGid), "") << pchGid;

    Json::Value reply;
    ASSERT_EQ(Json_ParseString(R"({"response":{"event_data":[
        {"event_type":12,"event_name":"2.5.1","announcement_body":{"posttime":5,"gid":"7?x=1"}},
        {"event_type":12,"event_name":"2.5.1","announcement_body":{"posttime":6,"gid":"8"}}]}})",
                               reply),
              JsonResult_Ok);
    // The first post matches the version, but its id "7?x=1" gives no link, so the search goes on
    // to the post with time 6 and id 8.
    const auto found = FindNewsAnnouncement(reply, "2.5.1", "2.5.0", 0);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->ulPostTime, 6u);
    EXPECT_TRUE(found->sLink.ends_with("/8"));
}

} // namespace
