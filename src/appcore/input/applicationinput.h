#pragma once

#include "appcore/input/bindingfiles.h"
#include "appcore/input/devicesimulation.h"
#include "appcore/input/engine/bindingengine.h"
#include "vrcommon/sharedstate/inputstate.h"

#include <atomic>

/// This process's input: keeps an engine in step with the server's bindings and with the devices,
/// runs its frames, and passes on what they produce. It is its own lock, which callers hold except
/// where it says otherwise.
class CApplicationInput {
public:
    explicit CApplicationInput(const InputServices_t& services)
        : m_services(services), m_simulation(services) {}

    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }

    bool Init();
    void Cleanup();
    void StartScene();

    /// Forgets the manifest and all values until the server has new bindings.
    void Reset();
    /// Null while input is disabled. Costs a few reads when nothing has changed.
    const CBindingEngine* Refresh();

    /// Makes a new input frame.
    void Update(std::span<const vr::ActiveActionSet_t> sets);
    /// Null while input is disabled or before the first frame.
    const CBindingEngine* GetFrame() const {
        return m_pEngine && m_pEngine->GetFrameTicks() ? m_pEngine.get() : nullptr;
    }

    /// On every output that the action is bound to, whether its set is active or not.
    void Vibrate(const BoundAction_t& action, vr::PathHandle_t ulDevice,
                 float flStartSecondsFromNow, const Vibration_t& vibration) const;

    /// Whether the server serves this process, and has not said that it lacks a manifest.
    bool MayHaveActions();
    const CBindingFiles& GetFiles() const { return m_files; }
    /// Rises whenever there is another engine, or none any more.
    uint32_t GetGeneration() const { return m_unGeneration; }

    /// Nothing unless the manifest supports the setting, which each application has for itself.
    std::optional<vr::ETrackedControllerRole> GetDominantHand() const;
    bool SetDominantHand(vr::ETrackedControllerRole eHand) const;

    // These need no lock.
    bool IsUsingLegacyInput() const;
    void SetLegacyInputAllowed(bool bAllowed);

private:
    /// When these differ, the server has other files.
    struct FilesVersion_t {
        uint32_t unChecksum = 0;
        uint32_t unChangeCounter = 0;

        bool operator==(const FilesVersion_t&) const = default;
    };

    /// When these differ, the same files bind otherwise.
    struct Surroundings_t {
        uint64_t ulDevicesHash = 0;
        uint32_t unSettingsChanges = 0;
        std::optional<vr::ETrackedControllerRole> eDominantHand;

        bool operator==(const Surroundings_t&) const = default;
    };

    bool FetchFilesIfChanged();
    Surroundings_t ReadSurroundings();
    void BuildEngine();
    void PrepareProgressEvents();
    float GetStickDeadzone(const std::string& sControllerType,
                           const std::string& sDevicePath) const;

    bool IsPartOfSystem() const;
    void PublishClaims();
    void AnnounceProgress();
    void SendVibration(vr::PropertyContainerHandle_t ulDevice, vr::PathHandle_t ulComponentPath,
                       float flStartSecondsFromNow, const Vibration_t& vibration) const;

    const InputServices_t& m_services;
    CDeviceSimulation m_simulation;
    CReadOnlySharedBlock<InputState_t> m_inputState;
    CSharedBlock<InputConnectionState_t> m_connectionState;
    std::atomic<bool> m_bLegacyAllowed = true;
    uint32_t m_unProcessId = 0;

    std::mutex m_mutex;
    std::string m_sAppKey; ///< As of the files, which change with it.
    CBindingFiles m_files;
    std::optional<FilesVersion_t> m_filesVersion; ///< Nothing until the server has answered.
    int64_t m_nRetryTicks = 0;
    Surroundings_t m_surroundings;
    std::unique_ptr<CBindingEngine> m_pEngine;
    uint32_t m_unGeneration = 0;

    std::vector<vr::PathHandle_t> m_claimedSources; ///< By any process.
    std::vector<vr::InputProgressEventData_t>
        m_announcedProgress; ///< One for each of the engine's.
};
