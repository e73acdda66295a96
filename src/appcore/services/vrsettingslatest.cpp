/*
 * Reads and writes settings held by the server, keeping answers in a cache by section and key. A
 * cached value is served while the section's change count in shared memory equals the count that
 * came with it; otherwise the server is asked again. Scalar reads share GetScalar, while text and
 * types have their own rules. Writes pass through Write, which checks permission, sends the
 * request and then drops what the cache held. m_cacheMutex guards the cache and is released while
 * a request is under way.
 */
#include "appcore/services/vrsettingslatest.h"

#include "appcore/connection/appcore.h"
#include "generated_proto/vr_settings_messages.pb.h"
#include "tandril/internal/appcoreinternal.h"
#include "vrcommon/names/enumnames.h"
#include "vrcommon/settings/settingvalue.h"
#include "vrcore/log.h"
#include "vrcore/strings.h"

namespace vr {
namespace {

// Lets callers pass null when they do not care about the error.
void Report(EVRSettingsError eError, EVRSettingsError* peError) {
    if (peError)
        *peError = eError;
}

/// That a key is unset is worth keeping too; a failure is not.
bool IsAnswer(EVRSettingsError eError) {
    return eError == VRSettingsError_None || eError == VRSettingsError_UnsetSettingHasNoDefault;
}

template <class Request>
Request Addressed(const auto& name, Request request = {}) {
    request.set_section(std::string(name.svSection));
    // Resolved at compile time, so a message type with no key field is addressed by section alone.
    if constexpr (requires { request.key(); })
        request.set_key(std::string(name.svKey));
    return request;
}

// Leaves the section and key empty; Write fills them in through Addressed.
template <class Request>
Request WithValue(const auto& value) {
    Request request;
    request.set_value(value);
    return request;
}

// Turns a response into a cache entry. No response gives a default-constructed answer, and a
// server error gives one that carries only the error, so neither brings along a value or a change
// count.
template <class Answer>
Answer ToAnswer(const auto& response) {
    if (!response)
        return {};
    const auto eError = EVRSettingsError(response->error());
    if (!IsAnswer(eError))
        return {.eError = eError};
    // The count belongs to the same response as the value, which is what lets IsCurrent judge its
    // age later.
    return {response->value(), eError, response->section_change_count()};
}

} // namespace

// Holds views of the caller's strings, not copies, so a name must not outlive the call it was made
// for. Null becomes empty.
CVRSettingsLatest::Name_t::Name_t(const char* pchSection, const char* pchKey)
    : svSection(EmptyIfNull(pchSection)), svKey(EmptyIfNull(pchKey)) {}

bool CVRSettingsLatest::Init() {
    Cleanup();
    return m_state.Init();
}

void CVRSettingsLatest::Cleanup() {
    // Held while the state closes too, because the getters call IsCurrent under this lock and read
    // the state there.
    const std::scoped_lock lock(m_cacheMutex);
    m_cache.clear();
    m_state.Close();
}

// Adds this process's own write count to the shared one, so a write shows at once. With a shared
// count of 5 and two own writes the result is 7. Own writes are not split by section, so one write
// moves the result for every section; compare results for inequality only.
uint32_t CVRSettingsLatest::GetSectionChangeCount(const char* pchSection) const {
    const SettingsState_t* pState = m_state.GetUnlocked();
    return (pState ? pState->GetChangeCount(EmptyIfNull(pchSection)) : 0) + m_unOwnWrites;
}

const char* CVRSettingsLatest::GetSettingsErrorName(EVRSettingsError eError) {
    return EVRSettingsErrorToString(eError);
}

// The caller holds m_cacheMutex for as long as it uses the reference. A miss yields a shared empty
// entry, so any slot can be read without a null test and a lookup adds nothing to the map.
const CVRSettingsLatest::CachedAnswers_t& CVRSettingsLatest::FindCached(Name_t name) const {
    static const CachedAnswers_t s_none;
    const auto section = m_cache.find(name.svSection);
    if (section == m_cache.end())
        return s_none;
    const auto key = section->second.find(name.svKey);
    return key == section->second.end() ? s_none : key->second;
}

CVRSettingsLatest::CachedAnswers_t& CVRSettingsLatest::AddCached(Name_t name) {
    // Copies both names, since the entries outlive the caller's strings.
    return m_cache[std::string(name.svSection)][std::string(name.svKey)];
}

// An answer stored with count 4 is good until the shared count differs from 4. While the shared
// state is not open nothing is current, and values are fetched from the server each time.
template <class T>
bool CVRSettingsLatest::IsCurrent(Name_t name, const std::optional<Answer_t<T>>& answer) const {
    const SettingsState_t* pState = m_state.GetUnlocked();
    return answer && pState && answer->unChangeCount == pState->GetChangeCount(name.svSection);
}

// Without this, a cached value whose count still matched would be returned after this process had
// overwritten it. It also runs after a failed request, which costs no more than another fetch.
void CVRSettingsLatest::DropCachedValue(Name_t name) {
    ++m_unOwnWrites;
    const std::scoped_lock lock(m_cacheMutex);
    const auto section = m_cache.find(name.svSection);
    if (section == m_cache.end())
        return;
    // An empty key stands for the whole section, as RemoveSection passes it.
    for (auto& [sKey, cached] : section->second) {
        // Resets every slot except the type, which GetValueType keeps once found.
        if (name.svKey.empty() || name.svKey == sKey)
            cached = {.type = cached.type};
    }
}

// pSlot selects the member of the cache entry that matches the request's value type. Two threads
// may miss together and both ask the server; the later answer then replaces the earlier one.
template <auto eRequest, class T>
T CVRSettingsLatest::GetScalar(Name_t name, std::optional<Answer_t<T>> CachedAnswers_t::*pSlot,
                               EVRSettingsError* peError) {
    std::unique_lock lock(m_cacheMutex);
    // A copy, so it stays usable once the lock is released for the request.
    std::optional<Answer_t<T>> answer = FindCached(name).*pSlot;
    if (!IsCurrent(name, answer)) {
        lock.unlock();
        answer = ToAnswer<Answer_t<T>>(
            m_connection.SendMessageAndWait<eRequest>(Addressed<RequestOf<eRequest>>(name)));
        lock.lock();
        // An unset key is stored like a value, which saves repeated requests for it; failures are
        // left out so that the next read tries again.
        if (IsAnswer(answer->eError))
            AddCached(name).*pSlot = answer;
    }
    Report(answer->eError, peError);
    return answer->value;
}

bool CVRSettingsLatest::GetBool(const char* pchSection, const char* pchKey,
                                EVRSettingsError* peError) {
    return GetScalar<VRMsg_Settings_GetBool>({pchSection, pchKey}, &CachedAnswers_t::boolean,
                                             peError);
}

double CVRSettingsLatest::GetNumeric(const char* pchSection, const char* pchKey,
                                     EVRSettingsError* peError) {
    return GetScalar<VRMsg_Settings_GetNumeric>({pchSection, pchKey}, &CachedAnswers_t::number,
                                                peError);
}

// Integers and floats share the cached double, so GetInt32 after GetFloat on the same key needs no
// second request.
int32_t CVRSettingsLatest::GetInt32(const char* pchSection, const char* pchKey,
                                    EVRSettingsError* peError) {
    return SettingNumberToInt32(GetNumeric(pchSection, pchKey, peError));
}

float CVRSettingsLatest::GetFloat(const char* pchSection, const char* pchKey,
                                  EVRSettingsError* peError) {
    return static_cast<float>(GetNumeric(pchSection, pchKey, peError));
}

void CVRSettingsLatest::GetString(const char* pchSection, const char* pchKey, char* pchValue,
                                  uint32_t unValueSize, EVRSettingsError* peError) {
    const Name_t name(pchSection, pchKey);
    // A null buffer becomes an empty span, so nothing is written but the error is still reported.
    const std::span<char> buffer(pchValue, pchValue ? unValueSize : 0);
    const auto Deliver = [&](const Answer_t<std::string>& answer) {
        // Clears the whole buffer, then copies at most size - 1 characters, so the text is always
        // terminated: with 8 bytes, "dashboard" arrives as "dashboa".
        std::ranges::fill(buffer, '\0');
        if (!buffer.empty())
            answer.value.copy(buffer.data(), buffer.size() - 1);
        Report(answer.eError, peError);
    };

    {
        const std::scoped_lock lock(m_cacheMutex);
        // Suppose the text was fetched with a 64-byte buffer. Ten characters need 11 bytes, less
        // than 64, so the text is complete and serves a buffer of any size. With 63 characters the
        // 64 bytes were full, so it serves only buffers of up to 64 bytes, and a larger one causes
        // a new request.
        const CachedAnswers_t& cached = FindCached(name);
        // A text that filled the buffer that it was asked for may have been cut.
        if (IsCurrent(name, cached.text) &&
            (unValueSize <= cached.unTextBufferSize ||
             cached.text->value.size() + 1 < cached.unTextBufferSize)) {
            return Deliver(*cached.text);
        }
    }

    auto request = Addressed<CVRMsg_Settings_GetString>(name);
    request.set_buffer_size(unValueSize);
    auto answer = ToAnswer<Answer_t<std::string>>(
        m_connection.SendMessageAndWait<VRMsg_Settings_GetString>(request));
    // Comes before the move into the cache below, which would leave nothing to deliver.
    Deliver(answer);
    if (IsAnswer(answer.eError)) {
        const std::scoped_lock lock(m_cacheMutex);
        CachedAnswers_t& cached = AddCached(name);
        cached.text = std::move(answer);
        cached.unTextBufferSize = unValueSize;
    }
}

// Returns true only for a key that has a type, and writes *pnType only then. An unset key and a
// failed request both give false.
bool CVRSettingsLatest::GetValueType(int32_t* pnType, const char* pchSection, const char* pchKey) {
    const Name_t name(pchSection, pchKey);
    std::unique_lock lock(m_cacheMutex);
    std::optional<Answer_t<int32_t>> answer = FindCached(name).type;

    // The server gives a type without a change count, so a type is kept for good.
    const auto IsFound = [&] { return answer && answer->eError == VRSettingsError_None; };
    // A found type skips the count check, whereas a remembered "unset" holds only until the
    // section changes.
    if (!IsFound() && !IsCurrent(name, answer)) {
        lock.unlock();
        const auto response = m_connection.SendMessageAndWait<VRMsg_Settings_GetValueType>(
            Addressed<CVRMsg_Settings_GetValueType>(name));
        // Nothing is cached here, so the next call asks again.
        if (!response)
            return false;
        answer = {static_cast<int32_t>(response->value_type()),
                  response->has_value_type() ? VRSettingsError_None
                                             : VRSettingsError_UnsetSettingHasNoDefault,
                  response->section_change_count()};
        lock.lock();
        AddCached(name).type = answer;
    }
    // IsFound looks at answer by reference, so it now judges the fresh response.
    if (IsFound() && pnType)
        *pnType = answer->value;
    return IsFound();
}

void CVRSettingsLatest::GetKeysInSection(const char*, std::vector<std::string>*,
                                         EVRSettingsError* peError) {
    Report(VRSettingsError_IPCFailed, peError);
}

// Room view applications may write nothing and scene applications almost nothing: only the section
// named after their own app key, plus lumetra.debugInputBinding. Other types may write anything.
// Names are compared without regard to case.
bool CVRSettingsLatest::IsSettingWriteAllowed(Name_t name) const {
    const EVRApplicationType eType = m_core.GetApplicationType();
    if (eType != VRApplication_Scene)
        return eType != VRApplication_RoomView;
    return StringEqualsIgnoreCase(name.svSection, m_core.GetAppKey()) ||
           (StringEqualsIgnoreCase(name.svSection, "lumetra") &&
            StringEqualsIgnoreCase(name.svKey, "debugInputBinding"));
}

// Every setter and remover ends here. A refused write sends no request and leaves the cache as it
// was.
template <auto eRequest, class Request>
void CVRSettingsLatest::Write(Name_t name, Request request, EVRSettingsError* peError) {
    if (!IsSettingWriteAllowed(name)) {
        LogInfo("Call from application to set %s.%s. Scene applications are not allowed to set "
                "most settings\n",
                name.svSection.data(), name.svKey.data());
        return Report(VRSettingsError_AccessDenied, peError);
    }
    const auto response =
        m_connection.SendMessageAndWait<eRequest>(Addressed(name, std::move(request)));
    // Afterwards, since another thread may have read the old value meanwhile.
    DropCachedValue(name);
    Report(response ? EVRSettingsError(response->error()) : VRSettingsError_IPCFailed, peError);
}

void CVRSettingsLatest::SetBool(const char* pchSection, const char* pchKey, bool bValue,
                                EVRSettingsError* peError) {
    Write<VRMsg_Settings_SetBool>({pchSection, pchKey}, WithValue<CVRMsg_Settings_SetBool>(bValue),
                                  peError);
}

void CVRSettingsLatest::SetNumeric(const char* pchSection, const char* pchKey, double flValue,
                                   EVRSettingsError* peError) {
    Write<VRMsg_Settings_SetNumeric>({pchSection, pchKey},
                                     WithValue<CVRMsg_Settings_SetNumeric>(flValue), peError);
}

// A double holds every int32_t exactly, so nothing is lost on the way to the server.
void CVRSettingsLatest::SetInt32(const char* pchSection, const char* pchKey, int32_t nValue,
                                 EVRSettingsError* peError) {
    SetNumeric(pchSection, pchKey, nValue, peError);
}

void CVRSettingsLatest::SetFloat(const char* pchSection, const char* pchKey, float flValue,
                                 EVRSettingsError* peError) {
    SetNumeric(pchSection, pchKey, flValue, peError);
}

// Null is written as an empty text; it does not remove the key.
void CVRSettingsLatest::SetString(const char* pchSection, const char* pchKey, const char* pchValue,
                                  EVRSettingsError* peError) {
    Write<VRMsg_Settings_SetString>(
        {pchSection, pchKey}, WithValue<CVRMsg_Settings_SetString>(EmptyIfNull(pchValue)), peError);
}

// The empty key makes DropCachedValue clear the whole section. It also means that a scene
// application can remove its own section but not "lumetra", where only one key is open to it.
void CVRSettingsLatest::RemoveSection(const char* pchSection, EVRSettingsError* peError) {
    Write<VRMsg_Settings_RemoveSection>({pchSection, ""}, CVRMsg_Settings_RemoveSection(), peError);
}

void CVRSettingsLatest::RemoveKeyInSection(const char* pchSection, const char* pchKey,
                                           EVRSettingsError* peError) {
    Write<VRMsg_Settings_RemoveKeyInSection>({pchSection, pchKey},
                                             CVRMsg_Settings_RemoveKeyInSection(), peError);
}

} // namespace vr
