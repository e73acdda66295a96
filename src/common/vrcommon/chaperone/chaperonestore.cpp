#include "vrcommon/chaperone/chaperonestore.h"

#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/paths.h"

void CChaperoneStore::Init(const std::string& sConfigFolder) {
    m_sPath = JoinPath(sConfigFolder, "chaperone_info.vrchap");
    if (const int nRemoved = RemoveAbandonedSaves(m_sPath))
        LogInfo("[Chaperone] Removed %d files that killed saves left\n", nRemoved);
    Reload();
}

void CChaperoneStore::Reload() {
    if (m_bUnsaved)
        return Save();

    Json::Value document;
    Json::Value unreadable;
    Json_ReadFile(m_sPath, document);
    auto universes = ReadChaperoneDocument(document, &unreadable);
    m_bFileUnreadable = !universes && FileExists(m_sPath);
    if (m_bFileUnreadable) {
        LogWithLevel(LogLevel_Error, "[Chaperone] %s is no play-area file\n", m_sPath.c_str());
        if (KeepUnreadableFileAside() && !m_universes.empty())
            Save();
        return;
    }

    if (!unreadable.empty()) {
        LogWithLevel(LogLevel_Error, "[Chaperone] Unable to read %u of the universes in %s\n",
                     unreadable.size(), m_sPath.c_str());
    }
    m_universes = std::move(universes).value_or(ChaperoneUniverses_t());
    m_unreadableUniverses = std::move(unreadable);
}

void CChaperoneStore::Put(const CChaperoneUniverse& universe) {
    m_universes.insert_or_assign(universe.GetId(), universe);
    Save();
}

bool CChaperoneStore::Remove(uint64_t ulId) {
    if (m_universes.erase(ulId) == 0)
        return false;
    Save();
    return true;
}

bool CChaperoneStore::KeepUnreadableFileAside() {
    if (m_bFileUnreadable && FileExists(m_sPath)) {
        const std::string sKept = KeepFileAside(m_sPath);
        if (sKept.empty())
            return false;
        LogWithLevel(LogLevel_Error, "[Chaperone] It is kept as %s\n", sKept.c_str());
    }
    m_bFileUnreadable = false;
    return true;
}

void CChaperoneStore::Save() {
    Json::Value document = WriteChaperoneDocument(m_universes);
    for (const Json::Value& element : m_unreadableUniverses)
        document["universes"].append(element);

    std::string sReason = "the unreadable file cannot be kept aside";
    m_bUnsaved = !KeepUnreadableFileAside() || !Json_WriteFile(m_sPath, document, &sReason);
    if (m_bUnsaved) {
        LogWithLevel(LogLevel_Error, "[Chaperone] Unable to save %s: %s\n", m_sPath.c_str(),
                     sReason.c_str());
    }
}
