#pragma once

#include "outside/liquidvr.h"

#include <atomic>
#include <mutex>

namespace LiquidVR {

/// The process's one copy of the library: its factory, its display manager and whether the
/// displays changed since the compositor last looked. For any thread.
class LiquidVRDll {
public:
    static LiquidVRDll& Get();

    /// Loads and initialises the library once. False when it is missing or refuses.
    bool Load();

    /// Null until loaded; the display manager also while the library has no display interface.
    IALVRFactory* GetFactory() const { return m_pFactory; }
    IALVRDisplayManager* GetDisplayManager() const { return m_pDisplayManager; }
    /// Four 16-bit parts, the major in the highest bits; 0 when unknown.
    uint64_t GetFileVersion() const { return m_ulFileVersion; }

    /// The first display of that kind with the EDID vendor id, for the caller to release; null when
    /// there is none.
    IALVRDisplay* FindDisplay(uint32_t unEdidVendorId, EALVRDisplayKind eKind) const;

    /// Set to 1 by the library's notification and by a vsync query that finds the display changed.
    std::atomic<uint32_t>& DisplayChanged() { return m_unDisplayChanged; }

private:
    LiquidVRDll() = default;

    std::mutex m_mutex;
    bool m_bLoadTried = false;
    IALVRFactory* m_pFactory = nullptr;
    IALVRDisplayManager* m_pDisplayManager = nullptr;
    uint64_t m_ulFileVersion = 0;
    std::atomic<uint32_t> m_unDisplayChanged = 0;
};

/// Four 16-bit parts, major first: MakeVersion(1, 0, 4, 3).
constexpr uint64_t MakeVersion(uint16_t unMajor, uint16_t unMinor, uint16_t unBuild,
                               uint16_t unRevision) {
    return uint64_t{unMajor} << 48 | uint64_t{unMinor} << 32 | uint64_t{unBuild} << 16 | unRevision;
}

} // namespace LiquidVR
