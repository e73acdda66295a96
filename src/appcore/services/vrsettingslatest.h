#pragma once

#include "tandril/internal/settingsinternal.h"
#include "vrcommon/settings/settingsstate.h"

#include <atomic>
#include <map>
#include <mutex>

class CAppCore;

namespace vr {

class IAppCoreInternal;

/// The server's settings. An answer is kept until its section changes, so that a repeated read
/// sends nothing and allocates nothing. For any thread.
class CVRSettingsLatest final : public IVRSettings, public IVRSettingsInternal {
public:
    CVRSettingsLatest(CAppCore& connection, IAppCoreInternal& core)
        : m_connection(connection), m_core(core) {}

    /// Call once connected. After a failure the settings still work, but every read is a request.
    bool Init();
    void Cleanup();

    /// Also rises at once with each write of this process, which the server counts only later.
    uint32_t GetSectionChangeCount(const char* pchSection) const;

    const char* GetSettingsErrorName(EVRSettingsError eError) override;
    void SetBool(const char* pchSection, const char* pchKey, bool bValue,
                 EVRSettingsError* peError = nullptr) override;
    void SetInt32(const char* pchSection, const char* pchKey, int32_t nValue,
                  EVRSettingsError* peError = nullptr) override;
    void SetFloat(const char* pchSection, const char* pchKey, float flValue,
                  EVRSettingsError* peError = nullptr) override;
    void SetString(const char* pchSection, const char* pchKey, const char* pchValue,
                   EVRSettingsError* peError = nullptr) override;
    bool GetBool(const char* pchSection, const char* pchKey,
                 EVRSettingsError* peError = nullptr) override;
    int32_t GetInt32(const char* pchSection, const char* pchKey,
                     EVRSettingsError* peError = nullptr) override;
    float GetFloat(const char* pchSection, const char* pchKey,
                   EVRSettingsError* peError = nullptr) override;
    void GetString(const char* pchSection, const char* pchKey, char* pchValue, uint32_t unValueSize,
                   EVRSettingsError* peError = nullptr) override;
    void RemoveSection(const char* pchSection, EVRSettingsError* peError = nullptr) override;
    void RemoveKeyInSection(const char* pchSection, const char* pchKey,
                            EVRSettingsError* peError = nullptr) override;

    /// Only the server can list keys; this always fails.
    void GetKeysInSection(const char* pchSection, std::vector<std::string>* pKeys,
                          EVRSettingsError* peError = nullptr) override;
    bool GetValueType(int32_t* pnType, const char* pchSection, const char* pchKey) override;
    void SetNumeric(const char* pchSection, const char* pchKey, double flValue,
                    EVRSettingsError* peError = nullptr) override;
    double GetNumeric(const char* pchSection, const char* pchKey,
                      EVRSettingsError* peError = nullptr) override;

private:
    struct Name_t {
        /// Null counts as empty.
        Name_t(const char* pchSection, const char* pchKey);

        std::string_view svSection;
        std::string_view svKey;
    };

    template <class T>
    struct Answer_t {
        T value{};
        EVRSettingsError eError = VRSettingsError_IPCFailed;
        uint32_t unChangeCount = 0; ///< Of its section, when the server gave it.
    };

    struct CachedAnswers_t {
        std::optional<Answer_t<bool>> boolean;
        std::optional<Answer_t<double>> number;
        std::optional<Answer_t<std::string>> text;
        uint32_t unTextBufferSize = 0; ///< The server cut the text to fit this.
        std::optional<Answer_t<int32_t>> type;
    };

    template <class T>
    using ByName_t = std::map<std::string, T, std::less<>>;

    template <auto eRequest, class T>
    T GetScalar(Name_t name, std::optional<Answer_t<T>> CachedAnswers_t::*pSlot,
                EVRSettingsError* peError);
    template <auto eRequest, class Request>
    void Write(Name_t name, Request request, EVRSettingsError* peError);

    bool IsSettingWriteAllowed(Name_t name) const;
    /// With an empty key, the values of the whole section.
    void DropCachedValue(Name_t name);

    // These are called under the cache's lock.
    const CachedAnswers_t& FindCached(Name_t name) const;
    CachedAnswers_t& AddCached(Name_t name);
    template <class T>
    bool IsCurrent(Name_t name, const std::optional<Answer_t<T>>& answer) const;

    CAppCore& m_connection;
    IAppCoreInternal& m_core;
    CSharedBlock<SettingsState_t> m_state;

    std::atomic<uint32_t> m_unOwnWrites = 0;

    std::mutex m_cacheMutex; ///< Never held during a request.
    ByName_t<ByName_t<CachedAnswers_t>> m_cache;
};

} // namespace vr
