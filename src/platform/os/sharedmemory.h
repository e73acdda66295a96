#pragma once

#include "os/blockguard/guardedblocks.h"
#include "os/error.h"
#include "os/filedescriptor.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace os {

enum class EAccess { ReadOnly, ReadWrite };

/// Named memory that the processes of one running system share. It lives as long as any process
/// holds it, and goes with its last holder, however that one ends. Holding it costs no descriptor.
///
/// A process that cuts the file short harms no holder: see CGuardedBlocks. The memory stays at
/// its address, reads as zero while it is damaged, and is then made anew.
class CSharedMemory {
public:
    /// Runs on the zero-filled memory of a new object, before any other process can see it.
    using Initializer = std::function<void(void*)>;

    /// An existing object is mapped whole, whatever unSize says: compare Size() with your need.
    static CResult<CSharedMemory> OpenOrCreate(std::string_view sName, size_t unSize,
                                               EAccess eAccess = EAccess::ReadWrite,
                                               const Initializer& initialize = {});

    /// Fails with "not found" when no process holds the name.
    static CResult<CSharedMemory> Open(std::string_view sName,
                                       EAccess eAccess = EAccess::ReadWrite);

    /// Maps what another process exported.
    static CResult<CSharedMemory> Import(const CFileDescriptor& file,
                                         EAccess eAccess = EAccess::ReadWrite);

    /// Frees the memory of objects whose last holders were killed.
    static void RemoveAbandoned();

    /// Takes from the run folder the names of the objects that the filter picks by their files'
    /// names, with their parts: nobody opens them again, while their holders keep the memory.
    static void RemoveNames(const std::function<bool(std::string_view svFileName)>& isPicked);

    CSharedMemory(CSharedMemory&& other) noexcept;
    CSharedMemory& operator=(CSharedMemory&& other) noexcept;
    ~CSharedMemory();

    void* Data() const { return m_bytes.data(); }
    size_t Size() const { return m_bytes.size(); }
    std::span<std::byte> Bytes() const { return m_bytes; }

    /// Of all who race for a name, exactly one sees true.
    bool WasCreated() const { return m_bCreated; }

    /// A descriptor to send to another process. It counts as a holder.
    CResult<CFileDescriptor> Export() const;

    /// Further read-write memory that belongs to this named object: it stays without a holder of
    /// its own, and goes when this object does. Without bCreate, a missing part is "not found".
    CResult<CSharedMemory> OpenPart(std::string_view sName, size_t unSize, bool bCreate) const;

    /// Keeps the memory mapped, and the object held, until the process ends.
    void Leak() { m_bytes = {}; }

    /// How to make the memory anew after another process cut its file short. Without it, the
    /// memory is made anew as zeros.
    void SetRemake(BlockRemake_t remake) const;

    /// Since another process cut the file short, until the memory is mapped again.
    bool IsDamaged() const { return CGuardedBlocks::IsDamaged(m_nGuard); }

    /// Moves each time another process cut the file short or grew it, once the memory is whole
    /// again: see CGuardedBlocks::ChangeCount.
    unsigned ChangeCount() const { return CGuardedBlocks::ChangeCount(m_nGuard); }

    /// Whether the file is as long as the memory: a file cut to within its first page is not yet
    /// noticed as damaged, as its page is still there. Always true for memory without a file.
    bool IsFileWhole() const;

    /// For memory that another process wrote over in place, which repair tells by what it finds
    /// there: runs repair on it under the lock that the holders take to remake a block whose file
    /// was cut short, while the file is whole, so that no repair and no remaking of the block meet
    /// and every holder that repairs after another finds it repaired. False, with nothing run,
    /// while the file is cut short or damaged, or its lock cannot be had.
    bool RepairInPlace(const std::function<void(void*)>& repair) const;

    /// The same for every mapping of one object, in any process, and unlike any other object's.
    struct FileId_t {
        uint64_t ulDevice = 0;
        uint64_t ulInode = 0;
        bool operator==(const FileId_t&) const = default;
    };
    FileId_t FileId() const { return m_fileId; }

private:
    CSharedMemory() = default;
    static CResult<CSharedMemory> OpenPath(const std::string& sPath, EAccess eAccess);
    static CResult<CSharedMemory> CreatePath(const std::string& sPath, size_t unSize,
                                             EAccess eAccess, const Initializer& initialize);
    static CResult<CSharedMemory> Map(const CFileDescriptor& file, EAccess eAccess);
    void Guard(const std::string& sPath);

    std::span<std::byte> m_bytes;
    std::string m_sPath; ///< Empty when imported, and for a part.
    std::string m_sFile; ///< The file that the guard watches; empty where there is none.
    EAccess m_eAccess = EAccess::ReadOnly;
    bool m_bCreated = false;
    int m_nGuard = CGuardedBlocks::k_nNotGuarded;
    FileId_t m_fileId;
};

} // namespace os
