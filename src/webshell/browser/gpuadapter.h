#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// The adapter that the headset is driven by, as LUMETRA_GPU_LUID names it in decimal. 0, with
/// the warning "Failed to parse LUMETRA_GPU_LUID=...", for a text with no digits or beyond 64 bits.
uint64_t ParseGpuLuid(std::string_view svText);

struct FoundAdapter_t {
    uint32_t unIndex = 0; ///< Among the adapters, the default one first.
    uint64_t ulLuid = 0;
};

/// The adapter with that LUID. Without one, `sError` lists the adapters there are.
std::optional<FoundAdapter_t> FindAdapterByLuid(uint64_t ulLuid, std::string* psError = nullptr);

/// The headset's adapter for this process's devices: LUMETRA_GPU_LUID when it names one that
/// exists, else the default adapter (nothing). Asserts when the named one is missing.
std::optional<uint64_t> ChooseGpuAdapter();
