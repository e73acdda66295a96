#pragma once

#include <functional>
#include <memory>
#include <string>

class CDriverManager;
class CEventQueue;
class CInputActionManifest;
class CPropertyManager;
class CSettingsManager;
class CVRMailboxServer;
class IApplicationServer;

/// The members of the server that the web interface answers from.
struct WebServices_t {
    CVRMailboxServer& mailboxes;
    CEventQueue& events;
    CSettingsManager& settings;
    IApplicationServer& applications;
    CPropertyManager& properties;
    CDriverManager& drivers;
    /// Null for an application without an action manifest.
    std::function<std::shared_ptr<const CInputActionManifest>(const std::string& sAppKey)>
        findActionManifest;
};
