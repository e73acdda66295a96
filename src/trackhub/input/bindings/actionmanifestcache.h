#pragma once

#include "trackhub/input/inputservices.h"
#include "vrcommon/input/inputactionmanifest.h"
#include "vrcore/logflood.h"

#include <map>
#include <memory>
#include <mutex>

class CAppCoreContext;

using ManifestPtr = std::shared_ptr<const CInputActionManifest>;

/// Where a running application has said that its actions are.
struct ManifestSource_t {
    std::string sUrl;
    std::string sOpenXrText; ///< What the OpenXR layer generated.
    std::set<std::string> interactionProfiles;
};

/// An action manifest with what a client needs to parse it too.
struct LoadedManifest_t {
    ManifestPtr pManifest; ///< Null when the application has none.
    std::string sText;
    std::string sPath; ///< Empty for an OpenXR application.

    bool IsLegacy() const {
        return pManifest && pManifest->GetCategory() == ActionBindingCategory_Legacy;
    }
};

/// Finds, reads and keeps each application's action manifest: its own file, the text that OpenXR
/// generated, or the runtime's legacy actions. For any thread.
class CActionManifestCache {
public:
    explicit CActionManifestCache(const InputServices_t& services) : m_services(services) {}

    /// Reads nothing when the application is in the cache.
    LoadedManifest_t GetManifest(const std::string& sAppKey);

    /// For those who only look: the cached manifest, or else one read for this call alone. Keeps
    /// nothing and reports no failure as an event, so that looking changes nothing.
    LoadedManifest_t PeekManifest(const std::string& sAppKey);

    /// Reads it again, for that client or else the first with the key. An unchanged file gives the
    /// same object as before; a broken one is reported, and gives the last good manifest.
    LoadedManifest_t LoadActionManifestFromPath(const std::string& sAppKey,
                                                const CAppCoreContext* pClient = nullptr);

    void Clear();

private:
    struct ManifestCacheEntry_t {
        LoadedManifest_t good;
        /// Of the path and text that were read last, good or not.
        std::optional<uint32_t> checksum;
    };

    using Entries_t = std::map<std::string, ManifestCacheEntry_t>;

    /// Where a load keeps what it read, and whether it tells the system of a failure.
    struct Keeping_t {
        Entries_t& entries;
        bool bReport;
    };

    struct Failure_t {
        const char* pchToken = nullptr;
        std::string sParameter;
    };

    std::optional<LoadedManifest_t> FindCached(const std::string& sAppKey);
    LoadedManifest_t Load(const std::string& sAppKey, const CAppCoreContext* pClient,
                          Keeping_t keeping);
    LoadedManifest_t LoadOpenXrManifest(const std::string& sAppKey, const ManifestSource_t& source,
                                        Keeping_t keeping);
    LoadedManifest_t LoadManifestFile(const std::string& sAppKey, const std::string& sPath,
                                      bool bLegacy, Keeping_t keeping);
    static LoadedManifest_t Forget(const std::string& sAppKey, Keeping_t keeping);
    LoadedManifest_t AttachToLegacyActions(const std::string& sAppKey,
                                           const CInputActionManifest& bindings,
                                           const std::string& sPath) const;
    std::string FindLegacyActions() const;
    /// A failure is a line in the log; with a flood, only when the flood lets it through.
    static std::shared_ptr<CInputActionManifest>
    ParseActionManifest(const std::string& sText, const std::string& sPath, Failure_t& failure,
                        CLogFlood* pFailureLines = nullptr);
    /// Where a failure of this load goes: those who only look may ask again and again.
    CLogFlood* FailureLines(const Keeping_t& keeping) {
        return keeping.bReport ? nullptr : &m_lookFailureLines;
    }
    void Report(const std::string& sAppKey, const std::string& sPath,
                const Failure_t& failure) const;

    const InputServices_t& m_services;

    /// Held while a manifest is read, parsed and reported.
    std::mutex m_mutex;
    Entries_t m_entries;
    CLogFlood m_lookFailureLines;
};
