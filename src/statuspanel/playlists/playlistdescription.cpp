/*
 * Turns a playlist and its entries into JSON and back, and holds the entries with their time
 * totals. Tables pair each JSON name with a pointer to the member it belongs to, and the same
 * tables serve reading and writing, so both directions agree on the names. Reading is strict about
 * text and lenient about flags and integers: a text missing from an object rejects it, while a bad
 * flag or number becomes false or 0. CQVRPlaylistDescription::CreateFromJson fills the global
 * settings, then the placecard, then the entries, and one rejected entry rejects the whole
 * playlist.
 */
#include "statuspanel/playlists/playlistdescription.h"

#include "vrcore/json.h"

#include <QCoreApplication>

namespace {

// The context is the controller's name although the description classes call this, so the default
// names must be translated under that context. Without a translation Qt returns the token itself.
QString Translate(const char* pchToken) {
    return QCoreApplication::translate("CQVRPlaylistController", pchToken);
}

Json::Value ToJsonText(const QString& sText) {
    return Json::Value(sText.toStdString());
}

/// Null when the member is missing or not a string.
std::optional<QString> ReadText(const Json::Value& object, const char* pchKey) {
    const Json::Value& value = JsonMember(object, pchKey);
    if (!value.isString())
        return std::nullopt;
    return QString::fromStdString(value.asString());
}

/// A boolean or integer of another type, or none, reads as false and 0.
bool ReadBool(const Json::Value& object, const char* pchKey) {
    const Json::Value& value = JsonMember(object, pchKey);
    return value.isBool() && value.asBool();
}

// isIntegral() looks at the value and not just the stored type: 5.0 passes the check, while 5.5 or
// the string "5" reads as 0.
int32_t ReadInt(const Json::Value& object, const char* pchKey) {
    const Json::Value& value = JsonMember(object, pchKey);
    return value.isIntegral() ? JsonAsInt32(value) : 0;
}

// Unlike ReadBool and ReadInt, this leaves the target as it is when the member is absent, so a
// file without "offsetY" keeps the default of 1.5.
void ReadFloatIfPresent(const Json::Value& object, const char* pchKey, float& flValue) {
    if (JsonHasMember(object, pchKey))
        flValue = JsonAsFloat(JsonMember(object, pchKey), flValue);
}

/// A text member for each field; all must be there for the object to be read.
template <class Target>
struct TextField_t {
    const char* pchKey;
    QString Target::*pField;
};

// Stops at the first text that is missing, with the fields before it already overwritten. A caller
// must therefore throw the target away on false, as both CreateFromJson functions do.
template <class Target, size_t N>
bool ReadTexts(const Json::Value& object, const TextField_t<Target> (&fields)[N], Target& target) {
    for (const auto& field : fields) {
        std::optional<QString> text = ReadText(object, field.pchKey);
        if (!text)
            return false;
        target.*field.pField = std::move(*text);
    }
    return true;
}

template <class Target, size_t N>
void WriteTexts(Json::Value& object, const TextField_t<Target> (&fields)[N], const Target& source) {
    for (const auto& field : fields)
        object[field.pchKey] = ToJsonText(source.*field.pField);
}

// Value is the exact type of the member, so flags, integers and floats need a table each.
template <class Target, class Value>
struct ValueField_t {
    const char* pchKey;
    Value Target::*pField;
};

// Each row is a required text: adding one here makes files without that member unreadable.
// "workingDirectory" is left out because CreateFromJson treats it as optional.
constexpr TextField_t<CQVRPlaylistEntry> k_entryTexts[] = {
    {"entryName", &CQVRPlaylistEntry::m_sEntryName},
    {"executablePath", &CQVRPlaylistEntry::m_sExecutablePath},
    {"arguments", &CQVRPlaylistEntry::m_sArguments},
    {"environment", &CQVRPlaylistEntry::m_sEnvironment},
    {"prerollPlacecardPath", &CQVRPlaylistEntry::m_sPrerollPlacecardPath},
};
// A flag absent from the file becomes false, not the member's default. An entry without "enabled"
// is loaded as disabled, although a newly made one starts enabled; in the same way a missing
// duration gives 0 and not 54.
constexpr ValueField_t<CQVRPlaylistEntry, bool> k_entryFlags[] = {
    {"enabled", &CQVRPlaylistEntry::m_bEnabled},
    {"isUsingCompositor", &CQVRPlaylistEntry::m_bIsUsingCompositor},
    {"waitForNext", &CQVRPlaylistEntry::m_bWaitForNext},
    {"prerollPlacecardEnabled", &CQVRPlaylistEntry::m_bPrerollPlacecardEnabled},
    {"overrideVolume", &CQVRPlaylistEntry::m_bOverrideVolume},
};
constexpr ValueField_t<CQVRPlaylistEntry, int32_t> k_entryNumbers[] = {
    {"durationInSeconds", &CQVRPlaylistEntry::m_nDurationInSeconds},
    {"prerollInSeconds", &CQVRPlaylistEntry::m_nPrerollInSeconds},
    {"postrollInSeconds", &CQVRPlaylistEntry::m_nPostrollInSeconds},
    {"volumeInPercent", &CQVRPlaylistEntry::m_nVolumeInPercent},
};

constexpr TextField_t<CQVRPlaylistDescription> k_globalTexts[] = {
    {"playlistName", &CQVRPlaylistDescription::m_sPlaylistName},
    {"environment", &CQVRPlaylistDescription::m_sEnvironment},
    {"workingDirectory", &CQVRPlaylistDescription::m_sWorkingDirectory},
};
constexpr ValueField_t<CQVRPlaylistDescription, bool> k_globalFlags[] = {
    {"forceAudioVolume", &CQVRPlaylistDescription::m_bForceAudioVolume},
    {"playSoundBeforeEnd", &CQVRPlaylistDescription::m_bPlaySoundBeforeEnd},
    {"waitForNext", &CQVRPlaylistDescription::m_bWaitForNext},
};
constexpr ValueField_t<CQVRPlaylistDescription, int32_t> k_globalNumbers[] = {
    {"playSoundBeforeEndSeconds", &CQVRPlaylistDescription::m_nPlaySoundBeforeEndSeconds},
};
constexpr ValueField_t<CQVRPlaylistDescription, float> k_placecardNumbers[] = {
    {"widthInMeters", &CQVRPlaylistDescription::m_flWidthInMeters},
    {"offsetX", &CQVRPlaylistDescription::m_flOffsetX},
    {"offsetY", &CQVRPlaylistDescription::m_flOffsetY},
    {"offsetZ", &CQVRPlaylistDescription::m_flOffsetZ},
};

template <class Target, size_t NFlags, size_t NNumbers>
void ReadValues(const Json::Value& object, const ValueField_t<Target, bool> (&flags)[NFlags],
                const ValueField_t<Target, int32_t> (&numbers)[NNumbers], Target& target) {
    for (const auto& field : flags)
        target.*field.pField = ReadBool(object, field.pchKey);
    for (const auto& field : numbers)
        target.*field.pField = ReadInt(object, field.pchKey);
}

template <class Target, size_t NFlags, size_t NNumbers>
void WriteValues(Json::Value& object, const ValueField_t<Target, bool> (&flags)[NFlags],
                 const ValueField_t<Target, int32_t> (&numbers)[NNumbers], const Target& source) {
    for (const auto& field : flags)
        object[field.pchKey] = source.*field.pField;
    for (const auto& field : numbers)
        object[field.pchKey] = source.*field.pField;
}

} // namespace

CQVRPlaylistEntry::CQVRPlaylistEntry() : m_sEntryName(Translate("PlaylistEntryDefaultName")) {}

std::unique_ptr<CQVRPlaylistEntry> CQVRPlaylistEntry::CreateFromJson(const Json::Value& entry) {
    auto pEntry = std::make_unique<CQVRPlaylistEntry>();
    if (!ReadTexts(entry, k_entryTexts, *pEntry))
        return nullptr;
    // Absent leaves the folder empty, which stands for the playlist's own folder. Present but not
    // a string rejects the entry like any other bad text.
    if (JsonHasMember(entry, "workingDirectory")) {
        std::optional<QString> sFolder = ReadText(entry, "workingDirectory");
        if (!sFolder)
            return nullptr;
        pEntry->m_sWorkingDirectory = std::move(*sFolder);
    }
    ReadValues(entry, k_entryFlags, k_entryNumbers, *pEntry);
    return pEntry;
}

Json::Value CQVRPlaylistEntry::ToJson() const {
    Json::Value entry(Json::objectValue);
    WriteTexts(entry, k_entryTexts, *this);
    entry["workingDirectory"] = ToJsonText(m_sWorkingDirectory);
    WriteValues(entry, k_entryFlags, k_entryNumbers, *this);
    return entry;
}

int32_t CQVRPlaylistEntry::GetLengthSeconds() const {
    return m_nPrerollInSeconds + m_nDurationInSeconds + m_nPostrollInSeconds;
}

CQVRPlaylistDescription::CQVRPlaylistDescription()
    : m_sPlaylistName(Translate("PlaylistListDefaultName")) {}

// The entries are raw pointers without a QObject parent, so nothing else in this class would free
// them.
CQVRPlaylistDescription::~CQVRPlaylistDescription() {
    qDeleteAll(m_entries);
}

std::unique_ptr<CQVRPlaylistDescription>
CQVRPlaylistDescription::CreateFromJson(const Json::Value& root) {
    auto pDescription = std::make_unique<CQVRPlaylistDescription>();
    const Json::Value& global = JsonMember(root, "global");
    if (!global.isObject() || !ReadTexts(global, k_globalTexts, *pDescription))
        return nullptr;
    ReadValues(global, k_globalFlags, k_globalNumbers, *pDescription);

    const Json::Value& placecard = JsonAsObject(JsonMember(root, "placecard"));
    for (const auto& field : k_placecardNumbers)
        ReadFloatIfPresent(placecard, field.pchKey, pDescription.get()->*field.pField);

    for (const Json::Value& entry : JsonAsArray(JsonMember(root, "entries"))) {
        std::unique_ptr<CQVRPlaylistEntry> pEntry = CQVRPlaylistEntry::CreateFromJson(entry);
        // Returning here also destroys the half-built description, and with it the entries
        // appended so far.
        if (!pEntry)
            return nullptr;
        pDescription->AppendEntry(std::move(pEntry));
    }
    return pDescription;
}

Json::Value CQVRPlaylistDescription::ToJson() const {
    Json::Value root(Json::objectValue);
    // These two members are written for the file's sake; CreateFromJson looks at neither.
    root["version"] = 1;
    root["jsonid"] = "vrplaylist";
    Json::Value global(Json::objectValue);
    WriteTexts(global, k_globalTexts, *this);
    WriteValues(global, k_globalFlags, k_globalNumbers, *this);
    root["global"] = global;
    Json::Value placecard(Json::objectValue);
    for (const auto& field : k_placecardNumbers)
        placecard[field.pchKey] = this->*field.pField;
    root["placecard"] = placecard;
    Json::Value entries(Json::arrayValue);
    for (const CQVRPlaylistEntry* pEntry : m_entries)
        entries.append(pEntry->ToJson());
    root["entries"] = entries;
    return root;
}

// Only what ToJson writes reaches the copy: the phase, the counters and the process environment of
// each entry start afresh. A new stored field must therefore go into the tables, or it is lost
// here as well as in the file.
std::unique_ptr<CQVRPlaylistDescription> CQVRPlaylistDescription::Clone() const {
    std::unique_ptr<CQVRPlaylistDescription> pCopy = CreateFromJson(ToJson());
    if (pCopy && m_bSaved)
        pCopy->MarkSaved(m_sFilePath);
    return pCopy;
}

// For two enabled entries and one disabled, each with the default 6 + 54 + 0 = 60 seconds, the
// result is 120, or 180 with bIncludeDisabled.
int32_t CQVRPlaylistDescription::GetTotalSeconds(bool bIncludeDisabled) const {
    int32_t nTotal = 0;
    for (const CQVRPlaylistEntry* pEntry : m_entries) {
        if (bIncludeDisabled || pEntry->m_bEnabled)
            nTotal += pEntry->GetLengthSeconds();
    }
    return nTotal;
}

CQVRPlaylistEntry* CQVRPlaylistDescription::EntryAt(int nIndex) const {
    return nIndex >= 0 && nIndex < m_entries.size() ? m_entries[nIndex] : nullptr;
}

// release() hands the entry to the list; from then on RemoveEntry or the destructor deletes it.
void CQVRPlaylistDescription::AppendEntry(std::unique_ptr<CQVRPlaylistEntry> pEntry) {
    m_entries.append(pEntry.release());
}

// An index out of range is ignored. Otherwise the entry is deleted at once, so pointers to it from
// EntryAt or Entries() must not be used afterwards.
void CQVRPlaylistDescription::RemoveEntry(int nIndex) {
    if (nIndex >= 0 && nIndex < m_entries.size())
        delete m_entries.takeAt(nIndex);
}

// The flag means that the playlist has a file, not that the file is up to date: changing a field
// does not clear it. The path is stored as given, so the caller supplies the native separators.
void CQVRPlaylistDescription::MarkSaved(const QString& sFilePath) {
    m_bSaved = true;
    m_sFilePath = sFilePath;
}

// The hours appear from 3600 seconds on. For 3661: 3661 / 3600 = 1, 3661 / 60 % 60 = 1 and 3661 %
// 60 = 1, which gives "1:01:01". The leading part is not padded, so 65 gives "1:05".
QString FormatPlaylistTime(int32_t nSeconds) {
    const auto TwoDigits = [](int32_t nValue) {
        return QStringLiteral("%1").arg(nValue, 2, 10, QLatin1Char('0'));
    };
    if (nSeconds < 60)
        return QStringLiteral("0:%1").arg(TwoDigits(nSeconds));
    if (nSeconds < 3600)
        return QStringLiteral("%1:%2").arg(nSeconds / 60).arg(TwoDigits(nSeconds % 60));
    return QStringLiteral("%1:%2:%3")
        .arg(nSeconds / 3600)
        .arg(TwoDigits(nSeconds / 60 % 60))
        .arg(TwoDigits(nSeconds % 60));
}
