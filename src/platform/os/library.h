#pragma once

#include <memory>
#include <optional>
#include <string>

namespace os {

/// A loaded shared library. Its symbols stay its own.
class CLibrary {
public:
    /// The path goes to the loader as it is; a bare name is searched for the usual way.
    static std::optional<CLibrary> Load(const std::string& sPath, std::string* psError = nullptr);

    /// The library if the process has loaded it already.
    static std::optional<CLibrary> FindLoaded(const std::string& sName);

    /// Null when the library does not export the name.
    void* GetSymbol(const char* pchName) const;

    template <typename Function>
    bool Bind(const char* pchName, Function*& pFunction) const {
        pFunction = reinterpret_cast<Function*>(GetSymbol(pchName));
        return pFunction != nullptr;
    }

    /// The loader's own handle, for libraries that ask for one.
    void* GetNativeHandle() const { return m_pHandle.get(); }

    /// Keeps the library loaded until the process ends.
    void Leak() { static_cast<void>(m_pHandle.release()); }

private:
    struct Unloader_t {
        void operator()(void* pHandle) const;
    };

    explicit CLibrary(void* pHandle) : m_pHandle(pHandle) {}

    std::unique_ptr<void, Unloader_t> m_pHandle;
};

/// The absolute path of the program or library that this code is linked into.
std::string GetThisModulePath();

} // namespace os
