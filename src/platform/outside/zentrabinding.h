#pragma once

#include "os/library.h"

#include <array>
#include <cstdint>
#include <mutex>

/// What the display runtime exports.
#define ZENTRA_ENTRY_POINTS(X)                                                                     \
    X(ZENTRA_CreateInstance)                                                                       \
    X(ZENTRA_LoadPluginInterfaceOnce)                                                              \
    X(ZENTRA_GetPluginModuleHandle)                                                                \
    X(ZENTRA_DestroyInstance)                                                                      \
    X(ZENTRA_RegisterLogCallback)                                                                  \
    X(ZENTRA_Initialize)                                                                           \
    X(ZENTRA_Shutdown)                                                                             \
    X(ZENTRA_RunFrame)                                                                             \
    X(ZENTRA_Run)                                                                                  \
    X(ZENTRA_Stop)                                                                                 \
    X(ZENTRA_DumpHistory)                                                                          \
    X(ZENTRA_RegisterDisplaySubsystem)                                                             \
    X(ZENTRA_GetDisplaySubsystems)                                                                 \
    X(ZENTRA_CreateDisplayFactory)                                                                 \
    X(ZENTRA_DestroyDisplayFactory)                                                                \
    X(ZENTRA_GetConnectedDisplays)                                                                 \
    X(ZENTRA_AcquireDisplay)                                                                       \
    X(ZENTRA_ReleaseDisplay)                                                                       \
    X(ZENTRA_GetDisplayModes)                                                                      \
    X(ZENTRA_SetDisplayMode)                                                                       \
    X(ZENTRA_SetFrameInfoCallback)                                                                 \
    X(ZENTRA_ClientDisconnected)                                                                   \
    X(ZENTRA_HmdActivated)                                                                         \
    X(ZENTRA_RegisterPoseProviderSubsystem)                                                        \
    X(ZENTRA_GetPoseProvider)                                                                      \
    X(ZENTRA_RegisterMotionEstimatorSubsystem)                                                     \
    X(ZENTRA_GetMotionEstimatorSubsystems)                                                         \
    X(ZENTRA_CreateMotionEstimator)                                                                \
    X(ZENTRA_DestroyMotionEstimator)                                                               \
    X(ZENTRA_RegisterPluginProvider)                                                               \
    X(ZENTRA_RegisterRenderGraph)                                                                  \
    X(ZENTRA_RegisterGraphNode)                                                                    \
    X(ZENTRA_GetRenderGraphSubsystems)                                                             \
    X(ZENTRA_CreateRenderGraph)                                                                    \
    X(ZENTRA_CreateGraphNode)                                                                      \
    X(ZENTRA_ActivateRenderGraph)                                                                  \
    X(ZENTRA_GetGraphicsHost)

/// A module's binding to the display runtime, which is installed beside us and loaded by name. The
/// library is loaded while an instance exists. Any thread may call this.
class ZentraBinding {
public:
#define ZENTRA_ENUMERATOR(name) name,
    enum class EEntry { ZENTRA_ENTRY_POINTS(ZENTRA_ENUMERATOR) Count };
#undef ZENTRA_ENUMERATOR

    /// The result of the binding's own failures. Success is 0, and all else is the library's.
    static constexpr int32_t k_nFailed = -1;

    explicit ZentraBinding(std::string sFileName = "zentra.so")
        : m_sFileName(std::move(sFileName)) {}

    int32_t CreateInstance(void* pInstance);
    int32_t DestroyInstance(void* pInstance);

    /// For a plug-in of the display runtime: binds to the copy that has loaded the plug-in, and
    /// neither loads nor frees it.
    int32_t LoadPluginInterfaceOnce();
    /// After that, the loader's handle of the plug-in itself.
    int32_t GetPluginModuleHandle(void** phModule);

    /// Null unless an instance exists or the plug-in is bound. It takes no lock, so the caller
    /// keeps its instance alive. The first four entries are called through the operations above.
    template <class Function>
    Function* Get(EEntry eEntry) const {
        return reinterpret_cast<Function*>(m_entries[static_cast<size_t>(eEntry)]);
    }

private:
    bool Resolve(const os::CLibrary& library);
    void UnloadIfUnused();

    const std::string m_sFileName;
    std::mutex m_mutex;
    std::optional<os::CLibrary> m_library;
    std::array<void*, static_cast<size_t>(EEntry::Count)> m_entries{};
    uint32_t m_unInstances = 0;
    void* m_hOwnModule = nullptr;
    bool m_bPluginBound = false;
};
