#pragma once

#include "outside/libovr.h"

#include "tandril/driverdirect.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <vector>

/// The maker's swap chains that stand for the compositor's texture sets: for each client process,
/// its chains in the order they were made and the shared handle of each image. For any thread.
///
/// A lookup never adds an entry. The frame path reads the table through a CFrameUse, for as long as
/// it hands chains to the runtime, so that a chain is taken out of the table only between frames;
/// the runtime is told to destroy it after that. A thread that also uses the session takes the
/// session's use first, as making a chain does, so that the two locks are always taken in one
/// order.
///
/// The table also keeps, for each chain, the image that the runtime took from it at the last
/// commit, which the runtime does not tell. Only the frame path commits, so only it notes them.
class COculusSwapChains {
public:
    /// An image of a chain and its place there.
    struct Image_t {
        OvrTextureSwapChain_t chain;
        int32_t nIndex;
    };

    /// The table, readable, for one frame's calls.
    class CFrameUse {
    public:
        explicit CFrameUse(const COculusSwapChains& table)
            : m_table(table), m_lock(table.m_mutex) {}
        /// Null for 0 or a handle that names no image.
        OvrTextureSwapChain_t FindChain(vr::SharedTextureHandle_t ulTexture) const;
        /// Nothing for 0 or a handle that names no image.
        std::optional<Image_t> FindImage(vr::SharedTextureHandle_t ulTexture) const;
        bool Contains(OvrTextureSwapChain_t chain) const;

        /// The chain's number of images; 0 for a chain that is not in the table.
        int32_t GetLength(OvrTextureSwapChain_t chain) const;
        /// The place of the image that the last commit gave the runtime; -1 before the first.
        int32_t GetCommittedIndex(OvrTextureSwapChain_t chain) const;
        void NoteCommitted(OvrTextureSwapChain_t chain, int32_t nIndex) const;

    private:
        const COculusSwapChains& m_table;
        std::shared_lock<std::shared_mutex> m_lock;
    };

    CFrameUse UseForFrame() const { return CFrameUse(*this); }

    /// Notes the process, and whether it is new.
    bool AddProcess(uint32_t unPid);
    /// Each handle that is not 0 names the image of its place in the chain, which may hold more
    /// images than it has handles.
    void AddChain(uint32_t unPid, OvrTextureSwapChain_t chain, int32_t nLength,
                  std::span<const vr::SharedTextureHandle_t> images);

    /// Takes out the chain of an image with all its images; nothing when the handle is unknown.
    std::optional<OvrTextureSwapChain_t> TakeChainOf(vr::SharedTextureHandle_t ulTexture);
    /// Takes out the process with its chains; nothing when it has no entry.
    std::optional<std::vector<OvrTextureSwapChain_t>> TakeProcess(uint32_t unPid);
    /// Any process that has an entry.
    std::optional<uint32_t> GetAnyProcess() const;
    bool HasImages() const;

private:
    struct Process_t {
        std::map<vr::SharedTextureHandle_t, Image_t> images;
        std::vector<OvrTextureSwapChain_t> chains; ///< In the order they were made.
    };
    struct Commits_t {
        int32_t nLength;
        /// Written by the frame path under a shared lock of the table.
        mutable std::atomic<int32_t> nCommittedIndex{-1};
    };

    mutable std::shared_mutex m_mutex; ///< Exclusive to change the tables.
    std::map<uint32_t, Process_t> m_processes;
    std::map<vr::SharedTextureHandle_t, uint32_t> m_owners; ///< Image handle to process id.
    std::map<OvrTextureSwapChain_t, Commits_t> m_commits;   ///< Of every chain in the table.
};
