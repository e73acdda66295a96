/*
 * Reads an ELF file's dynamic section to learn which libraries it links, and uses that list to lay
 * out a copied program with links to the runtime's own ones beside it. The file is read whole into
 * memory, and each record is fetched through a bounds check, so a truncated file yields fewer
 * names or none.
 */
#include "support/programcopy.h"

#include "support/privatefolders.h"

#include <algorithm>
#include <cstring>
#include <elf.h>
#include <filesystem>
#include <optional>

namespace support {
namespace {

namespace fs = std::filesystem;

/// A record of type T at unOffset in the file's bytes, where it lies wholly inside them.
template <typename T>
std::optional<T> ReadAt(const std::string& sBytes, uint64_t unOffset) {
    // Comparing the offset first keeps the subtraction from wrapping below zero. In a file of 100
    // bytes, a record of 64 fits at offset 36 but not at 37.
    if (unOffset > sBytes.size() || sBytes.size() - unOffset < sizeof(T))
        return std::nullopt;
    T record;
    // Copied, since the offset need not be aligned for T.
    std::memcpy(&record, sBytes.data() + unOffset, sizeof(T));
    return record;
}

std::optional<Elf64_Shdr> ReadSection(const std::string& sBytes, const Elf64_Ehdr& header,
                                      uint64_t unIndex) {
    if (unIndex >= header.e_shnum || header.e_shentsize != sizeof(Elf64_Shdr))
        return std::nullopt;
    return ReadAt<Elf64_Shdr>(sBytes, header.e_shoff + unIndex * sizeof(Elf64_Shdr));
}

} // namespace

std::vector<std::string> LinkedLibraries(const std::string& sPath) {
    const std::string sBytes = ReadFile(sPath);
    const auto header = ReadAt<Elf64_Ehdr>(sBytes, 0);
    if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
        header->e_ident[EI_CLASS] != ELFCLASS64)
        return {};
    std::vector<std::string> libraries;
    for (uint64_t unSection = 0; unSection < header->e_shnum; ++unSection) {
        const auto dynamic = ReadSection(sBytes, *header, unSection);
        if (!dynamic || dynamic->sh_type != SHT_DYNAMIC)
            continue;
        // The sh_link of a dynamic section is the index of the string table that holds its names.
        const auto strings = ReadSection(sBytes, *header, dynamic->sh_link);
        if (!strings)
            return {};
        for (uint64_t unAt = 0; unAt + sizeof(Elf64_Dyn) <= dynamic->sh_size;
             unAt += sizeof(Elf64_Dyn)) {
            const auto entry = ReadAt<Elf64_Dyn>(sBytes, dynamic->sh_offset + unAt);
            if (!entry || entry->d_tag == DT_NULL)
                break;
            if (entry->d_tag != DT_NEEDED || entry->d_un.d_val >= strings->sh_size)
                continue;
            const uint64_t unName = strings->sh_offset + entry->d_un.d_val;
            // The table's end is capped at the file's end, and strnlen below stops there even when
            // a name has no terminator.
            const uint64_t unEnd =
                std::min<uint64_t>(strings->sh_offset + strings->sh_size, sBytes.size());
            if (unName >= unEnd)
                continue;
            libraries.emplace_back(sBytes.c_str() + unName,
                                   strnlen(sBytes.c_str() + unName, unEnd - unName));
        }
    }
    return libraries;
}

void CopyProgram(const std::string& sFrom, const std::string& sTo) {
    const fs::path to(sTo);
    fs::create_directories(to.parent_path());
    // Throws when sTo already exists.
    fs::copy_file(sFrom, to);
    for (const std::string& sLibrary : LinkedLibraries(sFrom)) {
        const fs::path own = RuntimePath("bin/linux64/" + sLibrary);
        const fs::path beside = to.parent_path() / sLibrary;
        // Libraries that the runtime folder lacks, such as the system's, are left to the loader.
        // symlink_status looks at the link itself, so even a dangling one counts as taken and is
        // kept.
        if (fs::exists(own) && !fs::exists(fs::symlink_status(beside)))
            fs::create_symlink(fs::canonical(own), beside);
    }
}

} // namespace support
