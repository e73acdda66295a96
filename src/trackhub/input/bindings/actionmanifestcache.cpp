/*
 * Finds, parses and keeps the action manifest of each application, by app key. GetManifest answers
 * from the cache or loads; PeekManifest does the same without storing or reporting;
 * LoadActionManifestFromPath goes back to the source each time. All loading meets in Load, which
 * picks a source (OpenXR text, a URL from a client or the registration, or the legacy actions) and
 * hands it to LoadOpenXrManifest or LoadManifestFile. One mutex is held from the reading of the
 * source to the storing of the result, and a Keeping_t says which map to write and whether to
 * report failures.
 */
#include "trackhub/input/bindings/actionmanifestcache.h"

#include "trackhub/core/clients/clientlist.h"
#include "trackhub/core/clients/eventqueue.h"
#include "trackhub/input/bindings/vrinputcontext.h"
#include "vrcommon/resources/localizationindex.h"
#include "vrcommon/resources/vrresources.h"
#include "vrcore/encoding.h"
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/paths.h"

using namespace vr;

namespace {

// A client that has no input context yet is judged by its startup manifest URL alone.
ManifestSource_t GetManifestSource(const CAppCoreContext& client) {
    if (const auto pContext = client.GetInputContext())
        return pContext->GetManifestSource();
    return {.sUrl = GetStartupManifestUrl(client)};
}

} // namespace

// The result is copied under the lock, so it stays usable after Clear. An entry whose manifest
// failed to load still counts as found and gives an empty result.
std::optional<LoadedManifest_t> CActionManifestCache::FindCached(const std::string& sAppKey) {
    const std::scoped_lock lock(m_mutex);
    const auto it = m_entries.find(sAppKey);
    return it != m_entries.end() ? std::optional(it->second.good) : std::nullopt;
}

LoadedManifest_t CActionManifestCache::GetManifest(const std::string& sAppKey) {
    if (std::optional<LoadedManifest_t> cached = FindCached(sAppKey))
        return *std::move(cached);
    return LoadActionManifestFromPath(sAppKey);
}

LoadedManifest_t CActionManifestCache::PeekManifest(const std::string& sAppKey) {
    if (std::optional<LoadedManifest_t> cached = FindCached(sAppKey))
        return *std::move(cached);
    // Starts empty and dies with the call, so m_entries stays as it was and a failed load gives an
    // empty result.
    Entries_t scratch;
    return Load(sAppKey, nullptr, {.entries = scratch, .bReport = false});
}

LoadedManifest_t CActionManifestCache::LoadActionManifestFromPath(const std::string& sAppKey,
                                                                  const CAppCoreContext* pClient) {
    return Load(sAppKey, pClient, {.entries = m_entries, .bReport = true});
}

LoadedManifest_t CActionManifestCache::Load(const std::string& sAppKey,
                                            const CAppCoreContext* pClient, Keeping_t keeping) {
    // A further process that says nothing of its own must not take the first one's actions away.
    const ClientPtr pFirstClient = m_services.clients.FindClientByAppKey(sAppKey);
    // The caller's client is kept if it is an OpenXR application or names a URL. Otherwise the
    // first client with this key takes over; if there is none, pClient is null and the registered
    // URL decides. The raw pointer borrows from pFirstClient, which lives to the end of the
    // function.
    if (!pClient || (!IsOpenXrApplicationType(pClient->GetApplicationType()) &&
                     GetManifestSource(*pClient).sUrl.empty()))
        pClient = pFirstClient.get();
    const std::string sRegisteredUrl =
        m_services.host.GetRegisteredInput(sAppKey).sActionManifestUrl;

    // The source is read under the lock, so that an older one cannot be stored after a newer.
    const std::scoped_lock lock(m_mutex);
    const ManifestSource_t source = pClient ? GetManifestSource(*pClient) : ManifestSource_t{};
    // OpenXR clients stop here: neither the registered URL nor the legacy actions are tried for
    // them.
    if (pClient && IsOpenXrApplicationType(pClient->GetApplicationType()))
        return LoadOpenXrManifest(sAppKey, source, keeping);

    // A client's URL wins over the registered one: if the client says "none" and the registration
    // names a file, that file is not loaded.
    const std::string& sUrl = source.sUrl.empty() ? sRegisteredUrl : source.sUrl;
    if (sUrl.empty()) {
        // With no URL at all, the application gets legacy input, provided that the legacy actions
        // file exists.
        if (const std::string sPath = FindLegacyActions(); !sPath.empty()) {
            LogInfo("[Input] Enabling legacy input for %s\n", sAppKey.c_str());
            return LoadManifestFile(sAppKey, sPath, true, keeping);
        }
        LogInfo("[Input] Unable to load legacy action manifest.\n");
    } else if (sUrl == "none") {
        LogInfo("[Input] App likely not using input.\n");
    } else if (const std::string sPath = FileUrlToPath(sUrl); !sPath.empty()) {
        return LoadManifestFile(sAppKey, sPath, false, keeping);
    } else {
        LogInfo("[Input] Action manifest URL for %s was not a URL: %s\n", sAppKey.c_str(),
                sUrl.c_str());
    }
    // Reached when no manifest applies, so an entry from an earlier load must not live on.
    return Forget(sAppKey, keeping);
}

void CActionManifestCache::Clear() {
    const std::scoped_lock lock(m_mutex);
    m_entries.clear();
}

LoadedManifest_t CActionManifestCache::Forget(const std::string& sAppKey, Keeping_t keeping) {
    keeping.entries.erase(sAppKey);
    return {};
}

LoadedManifest_t CActionManifestCache::LoadOpenXrManifest(const std::string& sAppKey,
                                                          const ManifestSource_t& source,
                                                          Keeping_t keeping) {
    // There is no text until the application has attached its action sets.
    if (source.sOpenXrText.empty())
        return Forget(sAppKey, keeping);

    Failure_t failure;
    const auto pManifest =
        ParseActionManifest(source.sOpenXrText, {}, failure, FailureLines(keeping));
    // Unlike a broken file, broken OpenXR text drops the earlier manifest too. The report names
    // "OpenXR" as its parameter, as there is no path to give.
    if (!pManifest) {
        if (keeping.bReport)
            Report(sAppKey, {}, {failure.pchToken, "OpenXR"});
        return Forget(sAppKey, keeping);
    }
    pManifest->SetCategory(ActionBindingCategory_OpenXR);
    for (const std::string& sProfile : source.interactionProfiles)
        pManifest->AddInteractionProfile(sProfile);

    // Assigning {} also clears a checksum left by a file load; otherwise loading that same file
    // again would match it and return this OpenXR manifest.
    ManifestCacheEntry_t& entry = keeping.entries[sAppKey] = {};
    entry.good.pManifest = pManifest;
    entry.good.sText = source.sOpenXrText;
    return entry.good;
}

LoadedManifest_t CActionManifestCache::LoadManifestFile(const std::string& sAppKey,
                                                        const std::string& sPath, bool bLegacy,
                                                        Keeping_t keeping) {
    // This makes an entry even if loading then fails, so later GetManifest calls find it and do
    // not try again; LoadActionManifestFromPath does.
    ManifestCacheEntry_t& entry = keeping.entries[sAppKey];
    const std::string sText = ReadTextFile(sPath);
    // An empty file is treated like a missing one. The checksum is left alone, so it still belongs
    // to the text that was last tried.
    if (sText.empty()) {
        if (keeping.bReport)
            Report(sAppKey, sPath, {"#ActionManifestError_FileNotFound"});
        return entry.good;
    }

    // The path counts too, since default bindings are found from there.
    const uint32_t unChecksum =
        ComputeCRC32(ComputeCRC32(0, sPath.data(), sPath.size()), sText.data(), sText.size());
    // The new checksum is stored before parsing, so an unchanged broken text is parsed and
    // reported once. Take good text A, then broken B twice: A is parsed and kept, the first B
    // fails and A's manifest is returned, the second B matches the checksum and returns A's
    // manifest at once.
    if (std::exchange(entry.checksum, unChecksum) == unChecksum)
        return entry.good;

    Failure_t failure;
    const auto pManifest = ParseActionManifest(sText, sPath, failure, FailureLines(keeping));
    if (!pManifest) {
        if (keeping.bReport)
            Report(sAppKey, sPath, failure);
    } else if (!pManifest->IsLegacyBindingManifest()) {
        pManifest->SetCategory(bLegacy ? ActionBindingCategory_Legacy
                                       : ActionBindingCategory_LumetraInput);
        entry.good = {pManifest, sText, sPath};
    } else if (LoadedManifest_t legacy = AttachToLegacyActions(sAppKey, *pManifest, sPath);
               legacy.pManifest) {
        // Replaced just on success; a failed attachment leaves the earlier manifest in place.
        entry.good = std::move(legacy);
    }
    return entry.good;
}

// Combines the actions of the legacy file with the application's default bindings. The legacy file
// is parsed anew each time, because the bindings and the category are written into the resulting
// object, which must not be shared between applications.
LoadedManifest_t CActionManifestCache::AttachToLegacyActions(const std::string& sAppKey,
                                                             const CInputActionManifest& bindings,
                                                             const std::string& sPath) const {
    const std::string sLegacyPath = FindLegacyActions();
    const std::string sText = ReadTextFile(sLegacyPath);
    Failure_t failure;
    const auto pManifest =
        sText.empty() ? nullptr : ParseActionManifest(sText, sLegacyPath, failure);
    if (!pManifest) {
        LogInfo("[Input] Unable to load the legacy action manifest while parsing a legacy binding "
                "manifest.\n");
        return {};
    }
    pManifest->SetDefaultBindings(bindings.GetDefaultBindings());
    pManifest->SetCategory(ActionBindingCategory_Legacy);
    LogInfo("[Input] Loaded custom legacy action manifest URL for %s\n", sAppKey.c_str());
    // The text is that of the legacy actions, while the path is that of the application's own
    // manifest.
    return {pManifest, sText, sPath};
}

std::string CActionManifestCache::FindLegacyActions() const {
    const std::string sPath =
        m_services.resources.ResolveResourcePath("config/legacy_actions.json", {});
    return FileExists(sPath) ? sPath : "";
}

// Returns null on failure, with failure.pchToken set. Report depends on that, since it makes a
// string of the token.
std::shared_ptr<CInputActionManifest>
CActionManifestCache::ParseActionManifest(const std::string& sText, const std::string& sPath,
                                          Failure_t& failure, CLogFlood* pFailureLines) {
    const auto LogFailure = [&](const std::string& sWhy) {
        constexpr const char* k_pchLine = "[Input] Failed to parse action manifest %s: %s\n";
        if (pFailureLines)
            pFailureLines->Log(LogLevel_Error, k_pchLine, sPath.c_str(), sWhy.c_str());
        else
            LogWithLevel(LogLevel_Error, k_pchLine, sPath.c_str(), sWhy.c_str());
    };
    // Without a flood, the parser writes its own line.
    Json::Value root;
    std::string sError;
    if (Json_ParseString(sText, root, pFailureLines ? &sError : nullptr) != JsonResult_Ok) {
        if (pFailureLines)
            LogFailure(sError);
        failure.pchToken = "#ActionManifestError_JSONParseError";
        return nullptr;
    }
    auto pManifest = std::make_shared<CInputActionManifest>();
    if (pManifest->LoadFromJson(root, StripFilename(sPath),
                                GetLocaleCodeForLanguage(GetQuarnUILanguage()),
                                &failure.sParameter)) {
        return pManifest;
    }
    // The parameter filled by LoadFromJson serves twice: as the reason in this line and as the
    // parameter that Report publishes.
    LogFailure(failure.sParameter);
    failure.pchToken = "#ActionManifestError_ManifestParseError";
    return nullptr;
}

void CActionManifestCache::Report(const std::string& sAppKey, const std::string& sPath,
                                  const Failure_t& failure) const {
    // The values go under fixed paths shared by all applications, so each report writes over the
    // one before.
    const auto Publish = [this](const char* pchPath, const std::string& sValue) {
        m_services.paths.SetString(k_ulRootPathContainer, pchPath, sValue);
        return m_services.paths.ToHandle(pchPath);
    };
    VREventData_t data{};
    data.manifestLoad = {Publish("/action_manifest/load_app_key", sAppKey),
                         Publish("/action_manifest/load_error", failure.pchToken),
                         Publish("/action_manifest/load_error_param", failure.sParameter),
                         Publish("/action_manifest/load_path", sPath)};
    // Queued after the strings are set, because the event carries just the handles of their paths.
    m_services.events.QueueEvent(VREvent_Input_ActionManifestLoadFailed,
                                 k_unTrackedDeviceIndexInvalid, data);
    LogWithLevel(LogLevel_Error,
                 "[Input] Error loading action manifest.\n\tApp key: %s\n\tError: %s\n\tParam: "
                 "%s\n\tPath: %s\n",
                 sAppKey.c_str(), failure.pchToken, failure.sParameter.c_str(), sPath.c_str());
}
