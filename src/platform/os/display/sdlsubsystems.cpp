#include "os/display/sdlsubsystems.h"

#include <SDL.h>

#include <dlfcn.h>

#include <mutex>

/// The program's lock. Each program that links this carries and exports it (CMakeLists.txt), while
/// each library keeps its own copy hidden, so that it can be unloaded again: all of our libraries
/// in such a program find the program's copy and share it. Constant-initialised, so that no start
/// or end of a library makes or breaks it.
extern "C" __attribute__((visibility("default"))) constinit std::mutex g_lumetraSdlStartMutex;
constinit std::mutex g_lumetraSdlStartMutex;

namespace os {
namespace {

std::mutex& GetSdlStartMutex() {
    static std::mutex* const s_pMutex = [] {
        void* const pProgramsMutex = dlsym(RTLD_DEFAULT, "g_lumetraSdlStartMutex");
        return pProgramsMutex ? static_cast<std::mutex*>(pProgramsMutex) : &g_lumetraSdlStartMutex;
    }();
    return *s_pMutex;
}

} // namespace

CSdlSubsystems::CSdlSubsystems(uint32_t unSubsystems, std::span<const SdlHint_t> hints)
    : m_unSubsystems(unSubsystems) {
    const std::unique_lock lock = LockStarts();
    for (const SdlHint_t& hint : hints) {
        SDL_SetHintWithPriority(hint.pchName, hint.pchValue,
                                hint.bDefault ? SDL_HINT_DEFAULT : SDL_HINT_NORMAL);
    }
    m_bStarted = SDL_InitSubSystem(unSubsystems) == 0;
}

std::unique_lock<std::mutex> CSdlSubsystems::LockStarts() {
    return std::unique_lock(GetSdlStartMutex());
}

CSdlSubsystems::~CSdlSubsystems() {
    if (!m_bStarted)
        return;
    const std::unique_lock lock = LockStarts();
    SDL_QuitSubSystem(m_unSubsystems);
}

} // namespace os
