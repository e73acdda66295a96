/*
 * Creates, opens, shares and removes named memory that is backed by files in the run folder.
 * OpenOrCreate alternates between opening the name and creating it until one succeeds; both ways
 * end in Map, which makes the mapping, and Guard, which registers it with CGuardedBlocks. Parts
 * are files in a folder beside their owner's file and are removed along with it. The destructor
 * undoes the steps in reverse and tries to remove the file.
 */
#include "os/sharedmemory.h"

#include "os/runfolder.h"

#include <array>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Every holder has a shared flock on the object's file. The lock belongs to the open file, which
// the mapping keeps alive, so the kernel drops it with the mapping. Whoever gets the exclusive
// lock has found an object without holders, and removes it.

namespace os {
namespace {

constexpr std::string_view k_sExtension = ".shared";

// The parts of "x.shared" lie in "x.shared.parts". That name does not end in k_sExtension, so the
// folder scans below never take it for an object.
std::string PartsFolder(const std::string& sOwnerPath) {
    return sOwnerPath + ".parts";
}

// The entries "." and ".." come up too, but unlinkat without AT_REMOVEDIR refuses folders. The
// rmdir succeeds only once the folder is empty.
void RemoveParts(const std::string& sOwnerPath) {
    const std::string sFolder = PartsFolder(sOwnerPath);
    DIR* pFolder = opendir(sFolder.c_str());
    if (!pFolder)
        return;
    while (const dirent* pEntry = readdir(pFolder))
        unlinkat(dirfd(pFolder), pEntry->d_name, 0);
    closedir(pFolder);
    rmdir(sFolder.c_str());
}

CResult<std::string> ObjectPath(std::string_view sName) {
    const auto folder = GetRunFolder();
    if (!folder)
        return folder.Error();
    return *folder + "/" + RunFileName(sName, k_sExtension);
}

/// Refuses, as EACCES, an object that another user made: only the owner's processes share. The
/// helper service also takes those of the user whose system it serves.
CFileDescriptor OpenFile(const std::string& sPath, EAccess eAccess) {
    const int nMode = eAccess == EAccess::ReadWrite ? O_RDWR : O_RDONLY;
    // O_NOFOLLOW makes a symbolic link in the object's place an error.
    CFileDescriptor file(open(sPath.c_str(), nMode | O_CLOEXEC | O_NOFOLLOW));
    struct stat status;
    if (file && fstat(file.Get(), &status) == 0 && status.st_uid != geteuid() &&
        status.st_uid != GetRunFolderUser()) {
        // The descriptor goes first, because closing it may change errno, which callers read
        // through CError::Last().
        file = CFileDescriptor();
        errno = EACCES;
    }
    return file;
}

// A removed file still works through an open descriptor, but its link count is 0.
bool IsLinked(const CFileDescriptor& file) {
    struct stat status;
    return fstat(file.Get(), &status) == 0 && status.st_nlink > 0;
}

bool Hold(const CFileDescriptor& file) {
    return TEMP_FAILURE_RETRY(flock(file.Get(), LOCK_SH)) == 0;
}

// True means that nobody held the file, even if its name had already gone. Any shared lock makes
// the non-blocking attempt fail at once.
bool RemoveIfUnheld(const CFileDescriptor& file, const std::string& sPath) {
    if (!file || flock(file.Get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    // Another remover may have come between the opening and the lock. The path may then name a new
    // object already, whose file and parts must stay.
    if (IsLinked(file)) {
        // While the name still stands, no successor can have parts of its own yet.
        RemoveParts(sPath);
        unlink(sPath.c_str());
    }
    // A process that waits in Hold goes on from here, and finds the link gone.
    flock(file.Get(), LOCK_UN);
    return true;
}

void RemoveIfUnheld(const std::string& sPath) {
    RemoveIfUnheld(OpenFile(sPath, EAccess::ReadOnly), sPath);
}

} // namespace

CResult<CSharedMemory> CSharedMemory::OpenOrCreate(std::string_view sName, size_t unSize,
                                                   EAccess eAccess, const Initializer& initialize) {
    const auto path = ObjectPath(sName);
    if (!path)
        return path.Error();

    // A round is lost only when another process won it; the limit is for a folder gone wrong.
    constexpr int k_nMostRounds = 1000;
    // "Not found" leads to creating, and EEXIST from creating leads back to opening. Any other
    // error ends the loop at once.
    for (int nRound = 0; nRound < k_nMostRounds; ++nRound) {
        if (auto opened = OpenPath(*path, eAccess); opened || !opened.Error().IsNotFound())
            return opened;
        auto created = CreatePath(*path, unSize, eAccess, initialize);
        if (created || created.Error().Code() != EEXIST)
            return created;
    }
    return CError(EBUSY);
}

CResult<CSharedMemory> CSharedMemory::Open(std::string_view sName, EAccess eAccess) {
    const auto path = ObjectPath(sName);
    if (!path)
        return path.Error();
    return OpenPath(*path, eAccess);
}

CResult<CSharedMemory> CSharedMemory::OpenPath(const std::string& sPath, EAccess eAccess) {
    const CFileDescriptor file = OpenFile(sPath, eAccess);
    if (!file)
        return CError::Last();
    // What killed holders left behind is removed, not reused. The ENOENT lets OpenOrCreate make a
    // fresh object.
    if (RemoveIfUnheld(file, sPath))
        return CError(ENOENT);
    if (!Hold(file))
        return CError::Last();
    // Between the failed exclusive attempt and the shared lock, the last holder may have gone and
    // the file been removed. Mapping it then would cut this process off from those that open the
    // name later.
    if (!IsLinked(file))
        return CError(ENOENT);

    auto memory = Map(file, eAccess);
    if (memory) {
        memory->m_sPath = sPath;
        memory->Guard(sPath);
    }
    return memory;
}

// The nameless file is made in the target's own folder since a hard link cannot cross file
// systems. It is locked before it is linked, so no remover ever finds it named but unheld.
CResult<CSharedMemory> CSharedMemory::CreatePath(const std::string& sPath, size_t unSize,
                                                 EAccess eAccess, const Initializer& initialize) {
    // The file gets its name last, so nobody ever sees it half made.
    const std::string sFolder = sPath.substr(0, sPath.rfind('/'));
    const CFileDescriptor file(
        open(sFolder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!file || !Hold(file))
        return CError::Last();

    // Reserved now, so that a full disk is an error here and not a SIGBUS later.
    if (const int nError = posix_fallocate(file.Get(), 0, static_cast<off_t>(unSize)))
        return CError(nError);

    // Writable even for a read-only creator, as the initializer has to write; mprotect takes the
    // right away afterwards.
    auto memory = Map(file, EAccess::ReadWrite);
    if (!memory)
        return memory;
    if (initialize)
        initialize(memory->Data());
    if (eAccess == EAccess::ReadOnly && mprotect(memory->Data(), unSize, PROT_READ) != 0)
        return CError::Last();
    // Linking fails with EEXIST when the name is taken, which is how exactly one of several racing
    // creators wins. AT_SYMLINK_FOLLOW links the open file itself and not the /proc entry.
    if (linkat(AT_FDCWD, file.ProcPath().c_str(), AT_FDCWD, sPath.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return CError::Last();

    // Set only after the link succeeded: with an empty path, the destructor of a losing creator
    // leaves the winner's file alone. The access must be set before Guard, which reads it.
    memory->m_sPath = sPath;
    memory->m_eAccess = eAccess;
    memory->m_bCreated = true;
    memory->Guard(sPath);
    return memory;
}

// The path serves the guard alone. m_sPath stays empty, so an importer never removes the file and
// cannot open parts.
CResult<CSharedMemory> CSharedMemory::Import(const CFileDescriptor& file, EAccess eAccess) {
    auto memory = Map(file, eAccess);
    if (memory) {
        std::array<char, PATH_MAX> path;
        const ssize_t nLength = readlink(file.ProcPath().c_str(), path.data(), path.size() - 1);
        if (nLength > 0)
            memory->Guard(std::string(path.data(), static_cast<size_t>(nLength)));
    }
    return memory;
}

void CSharedMemory::Guard(const std::string& sPath) {
    m_sFile = sPath;
    m_nGuard = CGuardedBlocks::Guard(Data(), Size(), m_eAccess == EAccess::ReadWrite, sPath);
}

void CSharedMemory::SetRemake(BlockRemake_t remake) const {
    CGuardedBlocks::SetRemake(m_nGuard, std::move(remake));
}

// The size comes from the file, not from the caller. An empty file is an error, as mmap refuses a
// length of 0.
CResult<CSharedMemory> CSharedMemory::Map(const CFileDescriptor& file, EAccess eAccess) {
    struct stat status;
    if (fstat(file.Get(), &status) != 0)
        return CError::Last();
    const auto unSize = static_cast<size_t>(status.st_size);
    const int nProtection = eAccess == EAccess::ReadWrite ? PROT_READ | PROT_WRITE : PROT_READ;
    void* pData = mmap(nullptr, unSize, nProtection, MAP_SHARED, file.Get(), 0);
    if (pData == MAP_FAILED)
        return CError::Last();

    CSharedMemory memory;
    memory.m_bytes = {static_cast<std::byte*>(pData), unSize};
    memory.m_eAccess = eAccess;
    memory.m_fileId = {status.st_dev, status.st_ino};
    return memory;
}

CResult<CSharedMemory> CSharedMemory::OpenPart(std::string_view sName, size_t unSize,
                                               bool bCreate) const {
    if (m_sPath.empty())
        return CError(EINVAL);
    const std::string sFolder = PartsFolder(m_sPath);
    const std::string sPath = sFolder + "/" + RunFileName(sName, ".part");

    if (bCreate && access(sPath.c_str(), F_OK) != 0) {
        // The result can be ignored: the folder may exist already, and if it could not be made,
        // CreatePath fails.
        mkdir(sFolder.c_str(), S_IRWXU);
        auto created = CreatePath(sPath, unSize, EAccess::ReadWrite, {});
        // Without a path, the part's destructor leaves the file in place, for the owner's removal
        // to take.
        if (created)
            created->m_sPath.clear();
        if (created || created.Error().Code() != EEXIST)
            return created;
    }
    // Reached also when another process made the part first. Unlike OpenPath, this does not ask
    // for holders, since a part may rightly have none.
    const CFileDescriptor file = OpenFile(sPath, EAccess::ReadWrite);
    if (!file)
        return CError::Last();
    auto part = Map(file, EAccess::ReadWrite);
    if (part)
        part->Guard(sPath);
    return part;
}

// Opens the file afresh, because no descriptor is kept. The new open file carries a shared lock of
// its own, which lasts while the descriptor or a mapping made from it does.
CResult<CFileDescriptor> CSharedMemory::Export() const {
    CFileDescriptor file = OpenFile(m_sPath, m_eAccess);
    if (!file || !Hold(file))
        return CError::Last();
    return file;
}

bool CSharedMemory::IsFileWhole() const {
    struct stat status;
    return m_sFile.empty() ||
           (stat(m_sFile.c_str(), &status) == 0 && static_cast<size_t>(status.st_size) >= Size());
}

bool CSharedMemory::RepairInPlace(const std::function<void(void*)>& repair) const {
    if (m_eAccess != EAccess::ReadWrite)
        return false;
    const CFileDescriptor file = m_sFile.empty() ? CFileDescriptor() : OpenFile(m_sFile, m_eAccess);
    if (!file) {
        // Without a file nobody remakes the memory, and there is no lock to take.
        if (!m_sFile.empty() && errno != ENOENT)
            return false;
        repair(Data());
        return true;
    }
    // The lock that the guard's watchers take to remake the block: see CGuardedBlocks. It goes
    // with the descriptor.
    struct flock remaking = {.l_type = F_WRLCK, .l_whence = SEEK_SET};
    // An open file description lock also excludes other threads of this process, which a classic
    // record lock would not. With start and length zero it covers the whole file.
    if (TEMP_FAILURE_RETRY(fcntl(file.Get(), F_OFD_SETLKW, &remaking)) != 0)
        return false;
    struct stat status;
    // Checked under the lock, as the state may have changed during the wait. The id shows whether
    // the path still names the mapped file and not a successor.
    const bool bWhole = fstat(file.Get(), &status) == 0 &&
                        FileId_t{status.st_dev, status.st_ino} == m_fileId &&
                        static_cast<size_t>(status.st_size) >= Size() && !IsDamaged();
    if (bWhole)
        repair(Data());
    return bWhole;
}

void CSharedMemory::RemoveAbandoned() {
    const auto folder = GetRunFolder();
    DIR* pFolder = folder ? opendir(folder->c_str()) : nullptr;
    if (!pFolder)
        return;
    while (const dirent* pEntry = readdir(pFolder)) {
        if (std::string_view(pEntry->d_name).ends_with(k_sExtension))
            RemoveIfUnheld(*folder + "/" + pEntry->d_name);
    }
    closedir(pFolder);
}

// Takes no lock, so objects in use lose their names too. The filter sees the escaped file name:
// object "a/b" comes as "a%2Fb.shared".
void CSharedMemory::RemoveNames(const std::function<bool(std::string_view svFileName)>& isPicked) {
    const auto folder = GetRunFolder();
    DIR* pFolder = folder ? opendir(folder->c_str()) : nullptr;
    if (!pFolder)
        return;
    while (const dirent* pEntry = readdir(pFolder)) {
        const std::string_view svName = pEntry->d_name;
        if (svName.ends_with(k_sExtension) && isPicked(svName)) {
            const std::string sPath = *folder + "/" + pEntry->d_name;
            RemoveParts(sPath);
            unlink(sPath.c_str());
        }
    }
    closedir(pFolder);
}

CSharedMemory::CSharedMemory(CSharedMemory&& other) noexcept {
    *this = std::move(other);
}

// The target's former memory passes to the other object, and is released when that one is
// destroyed, not here.
CSharedMemory& CSharedMemory::operator=(CSharedMemory&& other) noexcept {
    std::swap(m_bytes, other.m_bytes);
    std::swap(m_sPath, other.m_sPath);
    std::swap(m_sFile, other.m_sFile);
    std::swap(m_eAccess, other.m_eAccess);
    std::swap(m_bCreated, other.m_bCreated);
    std::swap(m_nGuard, other.m_nGuard);
    std::swap(m_fileId, other.m_fileId);
    return *this;
}

// Empty after a move or Leak, so nothing is released then. The guard must go before its addresses
// are unmapped, and the mapping before the removal: its own shared lock would otherwise make the
// exclusive attempt fail.
CSharedMemory::~CSharedMemory() {
    if (m_bytes.empty())
        return;
    CGuardedBlocks::Unguard(m_nGuard);
    munmap(m_bytes.data(), m_bytes.size());
    if (!m_sPath.empty())
        RemoveIfUnheld(m_sPath);
}

} // namespace os
