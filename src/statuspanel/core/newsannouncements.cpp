#include "statuspanel/core/newsannouncements.h"

#include "vrcore/json.h"
#include "vrcore/log.h"

#include <QUrlQuery>

#include <algorithm>
#include <array>

namespace {

/// The product's announcement group at the store.
constexpr const char* k_pchAnnouncementGroupId = "103582791460831287";
constexpr const char* k_pchAnnouncementPage =
    "https://quarncommunity.net/games/250820/announcements/detail/";
constexpr std::array<int, 3> k_announcementTypes = {12, 13, 14};

bool MentionsVersion(const Json::Value& event, const std::string& sVersion) {
    if (JsonGetString(event, "event_name").find(sVersion) != std::string::npos)
        return true;
    Json::Value data;
    std::string sParseError; // Most events carry no such data; that is no news.
    if (Json_ParseString(JsonGetString(event, "jsonData"), data, &sParseError) != JsonResult_Ok ||
        !data.isObject())
        return false;
    const Json::Value& subtitles = data["localized_subtitle"];
    if (!subtitles.isArray())
        return false;
    return std::ranges::any_of(subtitles, [&sVersion](const Json::Value& subtitle) {
        return subtitle.isString() && subtitle.asString().find(sVersion) != std::string::npos;
    });
}

} // namespace

QUrl GetNewsRequestUrl(const QString& sServer) {
    QUrl url(sServer);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        LogInfo("[System] The news server %s is not an HTTPS address; no news is asked for\n",
                sServer.toUtf8().constData());
        return {};
    }
    url.setPath(QStringLiteral("/IClanService/GetAdjacentPartnerEvents/V0001"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("quarnid"), QString::fromLatin1(k_pchAnnouncementGroupId));
    query.addQueryItem(QStringLiteral("count_later"), QStringLiteral("20"));
    query.addQueryItem(QStringLiteral("format"), QStringLiteral("json"));
    url.setQuery(query);
    return url;
}

std::string GetAnnouncementLink(std::string_view svGid) {
    if (svGid.empty() || !std::ranges::all_of(svGid, [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    return k_pchAnnouncementPage + std::string(svGid);
}

std::optional<NewsAnnouncement_t> FindNewsAnnouncement(const Json::Value& reply,
                                                       const std::string& sVersion,
                                                       const std::string& sLastVersion,
                                                       uint64_t ulLastPostTime) {
    if (!reply.isObject() || !reply["response"].isObject())
        return std::nullopt;
    const Json::Value& events = reply["response"]["event_data"];
    if (!events.isArray())
        return std::nullopt;
    for (const Json::Value& event : events) {
        if (!event.isObject())
            continue;
        const int nType = JsonGetInt32(event, "event_type");
        if (std::ranges::find(k_announcementTypes, nType) == k_announcementTypes.end() ||
            !MentionsVersion(event, sVersion))
            continue;
        const Json::Value& body = event["announcement_body"];
        if (!body.isObject())
            continue;
        const uint64_t ulPostTime = JsonGetUint64(body, "posttime");
        if (sVersion == sLastVersion && ulPostTime <= ulLastPostTime)
            continue;
        const std::string sGid = JsonGetString(body, "gid");
        if (sGid.empty())
            continue;
        std::string sLink = GetAnnouncementLink(sGid);
        if (sLink.empty()) {
            LogInfo("[System] Skipping a news post whose id is not a number\n");
            continue;
        }
        return NewsAnnouncement_t{std::move(sLink), ulPostTime};
    }
    return std::nullopt;
}
