#pragma once

#include "vrcommon/chaperone/chaperoneuniverse.h"

#include <json/value.h>

/// The universes that the user has set up, in "chaperone_info.vrchap". Every change is saved at
/// once. It has no lock of its own.
class CChaperoneStore {
public:
    void Init(const std::string& sConfigFolder);

    /// Takes over what the file holds now, unless that would lose a change that could not be saved.
    /// A file that is no play-area file is reported and kept aside.
    void Reload();

    /// Null when there is none. Valid until the store changes.
    const CChaperoneUniverse* Find(uint64_t ulId) {
        return FindChaperoneUniverse(m_universes, ulId);
    }

    void Put(const CChaperoneUniverse& universe);
    bool Remove(uint64_t ulId);

private:
    bool KeepUnreadableFileAside();
    void Save();

    std::string m_sPath;
    ChaperoneUniverses_t m_universes;
    Json::Value m_unreadableUniverses; ///< Saved again as they were.
    bool m_bUnsaved = false;
    bool m_bFileUnreadable = false; ///< It must not be replaced before it is out of the way.
};
