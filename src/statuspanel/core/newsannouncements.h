#pragma once

#include <QUrl>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Json {
class Value;
}

/// The store's announcements of the product: which one tells of the runtime version now installed.

/// The request for the latest announcements from the store's web service at that address, which
/// must be HTTPS: an invalid URL, with a log line, for any other.
QUrl GetNewsRequestUrl(const QString& sServer);

/// The page of an announcement; empty for an id that is not a decimal number.
std::string GetAnnouncementLink(std::string_view svGid);

struct NewsAnnouncement_t {
    std::string sLink;
    uint64_t ulPostTime;
};

/// The first announcement of the reply that mentions the version and is newer than the one last
/// recorded for it (svLastVersion with its post time); nothing when there is none.
std::optional<NewsAnnouncement_t> FindNewsAnnouncement(const Json::Value& reply,
                                                       const std::string& sVersion,
                                                       const std::string& sLastVersion,
                                                       uint64_t ulLastPostTime);
