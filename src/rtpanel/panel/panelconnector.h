#pragma once

#include "os/namedmutex.h"
#include "os/process.h"
#include "rtpanel/panel/vsyncclock.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

/// Who puts pictures on a panel.
enum class EPanelLink : uint32_t {
    DirectMode, ///< A direct-mode library, in the compositor.
    Driver,     ///< The headset's driver.
    Desktop,    ///< The window system: the panel is a window at the desktop's top left.
};

struct PanelDescription_t {
    static constexpr uint32_t k_unMaxSide = 8192;
    static constexpr uint32_t k_unMaxRate = 1000;

    EPanelLink eLink = EPanelLink::DirectMode;
    int32_t nEdidVendorId = 0;
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;
    std::array<uint32_t, 8> rates{}; ///< In hertz. Unused places hold 0.

    bool IsSound() const;
    bool HasRate(uint32_t unRate) const;
};

/// The one socket for a headset's panel that a running system has. A driver plugs its panel in;
/// any process can then see it and read its vsyncs, and one can claim it to show pictures.
/// For any thread. Questions take no lock, so another process never holds them up.
class CPanelConnector {
public:
    /// Held by whoever changes the connector: plugs in or out, claims, lets go, or sets the rate.
    /// A process may be stopped while it holds it, so a change waits at most k_stallTimeout for
    /// it, and then fails and logs once; after that, changes only try it until one gets it. A
    /// claim or a panel that could not be let go of ends with its process.
    static constexpr std::string_view k_sWriterMutexName = "PanelConnectorMutex";
    static constexpr os::Duration k_stallTimeout = std::chrono::seconds(1);

    /// The panel stays until the object or its process goes. Null when another one is there, or
    /// when the description is unsound or lacks the rate.
    static std::unique_ptr<CPanelConnector> PlugIn(const PanelDescription_t& description,
                                                   uint32_t unRate);

    /// Null when no panel is plugged in.
    static std::unique_ptr<CPanelConnector> Find();

    ~CPanelConnector();

    const PanelDescription_t& GetDescription() const { return m_description; }

    /// False for good once this panel has gone, even if another takes its place.
    bool IsPluggedIn() const;

    CVsyncClock GetClock() const;

    /// False for a rate that the panel lacks.
    bool SetRate(uint32_t unRate);

    /// The claim ends with the object or its process. False while another holds it.
    bool Claim();
    bool IsClaimed() const;

private:
    /// What the processes of a panel tell each other.
    struct State_t {
        uint32_t unPlugCount;
        uint32_t unOwnerProcess;
        uint32_t unClaimingProcess;
        PanelDescription_t description;
        CVsyncClock clock;
    };
    struct Shared_t;
    class CWrite;

    /// Whether the process of an id runs. It stays open from one question to the next, so that
    /// asking in every frame costs one poll, and none under the panel's lock.
    class CProcessWatch {
    public:
        bool IsRunning(uint32_t unProcess) const;

    private:
        mutable std::mutex m_mutex;
        mutable uint32_t m_unProcess = 0;
        mutable std::optional<os::CProcess> m_process;
    };

    static std::unique_ptr<CPanelConnector> Open();
    CPanelConnector(os::CSharedMemory memory, os::CNamedMutex mutex);

    /// False once it has waited in vain, or at once while the lock is stalled.
    bool LockForWrite() const;
    Shared_t& GetShared() const;
    /// The newest state that could be read: an unfinished write leaves the one before, and so
    /// does a memory made anew, which reads as zero until its panel's owner writes it again.
    State_t ReadState() const;
    void Publish(const State_t& state) const;
    /// Once another process has cut the memory short, the panel's owner and its claimant each
    /// write their part again, as they last saw it.
    void RestoreAfterChange() const;

    os::CSharedMemory m_memory;
    mutable os::CNamedMutex m_mutex; ///< Keeps writers apart; readers never take it.
    mutable std::atomic<unsigned> m_unChangesSeen = 0; ///< Of the memory: see RestoreAfterChange.
    PanelDescription_t m_description;
    uint32_t m_unPlugCount = 0; ///< Tells this panel from earlier and later ones.
    bool m_bOwnsPanel = false;
    bool m_bOwnsClaim = false;
    CProcessWatch m_owner;
    CProcessWatch m_claimant;
    mutable std::mutex m_seenMutex;
    mutable State_t m_seen{}; ///< The last state read or written here.
};
