#pragma once

#include "trackhub/webinterface/webgate.h"
#include "trackhub/webinterface/webservices.h"

#include <json/value.h>

#include <map>
#include <optional>

class CLocalizationManager;

struct WebRequest_t {
    std::string sMethod;
    std::string sPath; ///< Decoded, below "/api".
    std::map<std::string, std::string> query;
    std::string sBody;
    EWebAccess eAccess = EWebAccess::Public;
};

struct WebResponse_t {
    int nStatus = 200;
    std::string sContentType = "application/json";
    std::string sBody;
    std::string sFile;    ///< Sent in place of the body when set.
    std::string sRefusal; ///< Why the request was refused, for the log; empty for most answers.
};

/// The JSON routes below "/api", which docs/web.md lists. GET changes nothing. For any thread.
class CWebRoutes {
public:
    CWebRoutes(const WebServices_t& services, const CLocalizationManager& localization)
        : m_services(services), m_localization(localization) {}

    /// Nothing for a path that is no route.
    std::optional<WebResponse_t> Answer(const WebRequest_t& request) const;

    Json::Value GetApplications() const;
    Json::Value GetDeviceReport(bool bRestricted) const;
    Json::Value GetDriverReport() const;
    Json::Value GetActionManifestReport(const std::string& sAppKey) const;

private:
    WebResponse_t GetApplicationImage(const WebRequest_t& request) const;
    WebResponse_t GetSettings(const WebRequest_t& request) const;
    WebResponse_t SetSetting(const WebRequest_t& request) const;
    /// What the system's default files give the setting; null where they have none.
    Json::Value DefaultOf(const std::string& sSection, const std::string& sKey) const;

    const WebServices_t& m_services;
    const CLocalizationManager& m_localization;
};

/// The report of one manifest: versions, category, profiles, sets, actions and options.
Json::Value DescribeActionManifest(const CInputActionManifest& manifest);
