#include "ownbindings/ownbindings.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace {

/// Their definitions are the process's to choose: a program may replace the allocator, and a
/// sanitizer does.
constexpr std::string_view k_runtimePrefixes[] = {
    "libc.so",       "libm.so",  "libstdc++.so", "libgcc_s.so", "ld-linux",    "libdl.so",
    "libpthread.so", "librt.so", "libasan.so",   "libtsan.so",  "libubsan.so", "liblsan.so"};

bool IsRuntimePath(std::string_view svPath) {
    const std::string_view svName = svPath.substr(svPath.rfind('/') + 1);
    return std::ranges::any_of(
        k_runtimePrefixes, [&](std::string_view svPrefix) { return svName.starts_with(svPrefix); });
}

std::string_view GetFileName(const char* pchPath) {
    const std::string_view svPath = pchPath;
    return svPath.substr(svPath.rfind('/') + 1);
}

link_map* FindFirst(link_map* pAny) {
    while (pAny->l_prev)
        pAny = pAny->l_prev;
    return pAny;
}

/// Which loaded object holds an address, from the segments that each maps. Asking the dynamic
/// linker for each reference would search every symbol table of the holder, which for the
/// thousands of references of a large library costs more than all the rest of this work.
class CHolders {
public:
    explicit CHolders(link_map* pAny) : m_pFirst(FindFirst(pAny)) {
        dl_iterate_phdr(&CHolders::AddObject, this);
        std::ranges::sort(m_ranges, {}, &Range_t::ulStart);
    }

    link_map* Find(uintptr_t ulAddress) const {
        const auto iAfter = std::ranges::upper_bound(m_ranges, ulAddress, {}, &Range_t::ulStart);
        if (!ulAddress || iAfter == m_ranges.begin() || ulAddress >= std::prev(iAfter)->ulEnd)
            return nullptr;
        return std::prev(iAfter)->pMap;
    }

private:
    struct Range_t {
        uintptr_t ulStart, ulEnd;
        link_map* pMap;
    };

    static int AddObject(dl_phdr_info* pInfo, size_t, void* pContext) {
        auto& holders = *static_cast<CHolders*>(pContext);
        const std::string_view svName = pInfo->dlpi_name ? pInfo->dlpi_name : "";
        link_map* pMap = holders.m_pFirst;
        while (pMap && !(pMap->l_addr == pInfo->dlpi_addr && svName == pMap->l_name))
            pMap = pMap->l_next;
        if (!pMap)
            return 0;
        for (const ElfW(Phdr) & segment : std::span(pInfo->dlpi_phdr, pInfo->dlpi_phnum)) {
            if (segment.p_type == PT_LOAD) {
                const uintptr_t ulStart = pInfo->dlpi_addr + segment.p_vaddr;
                holders.m_ranges.push_back({ulStart, ulStart + segment.p_memsz, pMap});
            }
        }
        return 0;
    }

    link_map* m_pFirst;
    std::vector<Range_t> m_ranges;
};

/// One loaded library and what its dynamic section tells.
class CObject {
public:
    explicit CObject(link_map* pMap) : m_pMap(pMap) {
        std::vector<ElfW(Xword)> needed;
        std::optional<ElfW(Xword)> ulSoname;
        size_t unRelocationBytes = 0, unPltBytes = 0;
        const ElfW(Rela)* pRelocations = nullptr, *pPlt = nullptr;
        for (const ElfW(Dyn)* pEntry = pMap->l_ld; pEntry && pEntry->d_tag != DT_NULL; ++pEntry) {
            const ElfW(Addr) ulValue = pEntry->d_un.d_ptr;
            switch (pEntry->d_tag) {
            case DT_NEEDED:
                needed.push_back(pEntry->d_un.d_val);
                break;
            case DT_SONAME:
                ulSoname = pEntry->d_un.d_val;
                break;
            case DT_GNU_HASH:
                m_pHashes = At<uint32_t>(ulValue);
                break;
            case DT_SYMTAB:
                m_pSymbols = At<ElfW(Sym)>(ulValue);
                break;
            case DT_STRTAB:
                m_pchStrings = At<char>(ulValue);
                break;
            case DT_VERSYM:
                m_pVersions = At<ElfW(Half)>(ulValue);
                break;
            case DT_VERNEED:
                m_pNeededVersions = At<ElfW(Verneed)>(ulValue);
                break;
            case DT_VERDEF:
                m_pDefinedVersions = At<ElfW(Verdef)>(ulValue);
                break;
            case DT_RELA:
                pRelocations = At<ElfW(Rela)>(ulValue);
                break;
            case DT_RELASZ:
                unRelocationBytes = pEntry->d_un.d_val;
                break;
            case DT_JMPREL:
                pPlt = At<ElfW(Rela)>(ulValue);
                break;
            case DT_PLTRELSZ:
                unPltBytes = pEntry->d_un.d_val;
                break;
            }
        }
        if (pRelocations)
            m_relocations = {pRelocations, unRelocationBytes / sizeof(ElfW(Rela))};
        if (pPlt)
            m_pltRelocations = {pPlt, unPltBytes / sizeof(ElfW(Rela))};
        if (m_pchStrings) {
            for (const ElfW(Xword) ulName : needed)
                m_needed.push_back(m_pchStrings + ulName);
            if (ulSoname)
                m_pchSoname = m_pchStrings + *ulSoname;
        }
    }

    link_map* GetMap() const { return m_pMap; }
    bool IsReadable() const { return m_pHashes && m_pSymbols && m_pchStrings; }
    bool IsRuntime() const { return IsRuntimePath(m_pMap->l_name); }
    const std::vector<const char*>& GetNeeded() const { return m_needed; }

    /// Whether a library asks for it by that name.
    bool IsNamed(std::string_view svName) const {
        return GetFileName(m_pMap->l_name) == svName || (m_pchSoname && m_pchSoname == svName);
    }

    /// Null when this object does not define the name itself, with that version or, without one,
    /// by default. A function that chooses its code when bound is left to the dynamic linker.
    void* FindOwnDefinition(const char* pchName, const char* pchVersion) const {
        // The GNU hash table: a Bloom filter, buckets, and chains of hashes whose lowest bit ends
        // a chain.
        uint32_t unHash = 5381;
        for (const char* pch = pchName; *pch; ++pch)
            unHash = unHash * 33 + uint8_t(*pch);
        const uint32_t unBuckets = m_pHashes[0], unFirstSymbol = m_pHashes[1];
        const uint32_t unBloomWords = m_pHashes[2], unBloomShift = m_pHashes[3];
        const auto* pBloom = reinterpret_cast<const ElfW(Addr)*>(m_pHashes + 4);
        const auto* pBuckets = reinterpret_cast<const uint32_t*>(pBloom + unBloomWords);
        const uint32_t* pChains = pBuckets + unBuckets;
        constexpr uint32_t k_unWordBits = sizeof(ElfW(Addr)) * 8;
        const ElfW(Addr) ulWord = pBloom[(unHash / k_unWordBits) % unBloomWords];
        const ElfW(Addr) ulMask = (ElfW(Addr){1} << (unHash % k_unWordBits)) |
                                  (ElfW(Addr){1} << ((unHash >> unBloomShift) % k_unWordBits));
        if (unBuckets == 0 || (ulWord & ulMask) != ulMask)
            return nullptr;
        for (uint32_t unSymbol = pBuckets[unHash % unBuckets];
             unSymbol >= unFirstSymbol && unSymbol != 0; ++unSymbol) {
            const uint32_t unChainHash = pChains[unSymbol - unFirstSymbol];
            const ElfW(Sym)& symbol = m_pSymbols[unSymbol];
            if ((unChainHash | 1) == (unHash | 1) && symbol.st_shndx != SHN_UNDEF &&
                ELF64_ST_TYPE(symbol.st_info) != STT_GNU_IFUNC &&
                ELF64_ST_TYPE(symbol.st_info) != STT_TLS &&
                std::strcmp(m_pchStrings + symbol.st_name, pchName) == 0 &&
                HasVersion(unSymbol, pchVersion))
                return reinterpret_cast<void*>(m_pMap->l_addr + symbol.st_value);
            if (unChainHash & 1)
                break;
        }
        return nullptr;
    }

    /// Calls bind(slot, addend, name, version, bMayBeUnbound) for each reference by name.
    template <class Bind>
    void ForEachReference(Bind bind) const {
        for (const std::span<const ElfW(Rela)> relocations : {m_relocations, m_pltRelocations}) {
            for (const ElfW(Rela) & relocation : relocations) {
                const auto unType = ELF64_R_TYPE(relocation.r_info);
                const auto unSymbol = ELF64_R_SYM(relocation.r_info);
                if (unSymbol == 0 || (unType != R_X86_64_GLOB_DAT && unType != R_X86_64_JUMP_SLOT &&
                                      unType != R_X86_64_64))
                    continue;
                const ElfW(Sym)& symbol = m_pSymbols[unSymbol];
                if (ELF64_ST_BIND(symbol.st_info) == STB_LOCAL)
                    continue;
                bind(reinterpret_cast<uintptr_t*>(m_pMap->l_addr + relocation.r_offset),
                     unType == R_X86_64_64 ? relocation.r_addend : 0, m_pchStrings + symbol.st_name,
                     GetVersionName(unSymbol), unType == R_X86_64_JUMP_SLOT);
            }
        }
    }

    /// The part of the object that the dynamic linker made read-only after relocating it.
    std::span<const uint8_t> GetRelro() const {
        const auto* pHeader = reinterpret_cast<const ElfW(Ehdr)*>(m_pMap->l_addr);
        if (!m_pMap->l_addr || std::memcmp(pHeader->e_ident, ELFMAG, SELFMAG) != 0)
            return {};
        const auto* pSegments =
            reinterpret_cast<const ElfW(Phdr)*>(m_pMap->l_addr + pHeader->e_phoff);
        for (const ElfW(Phdr) & segment : std::span(pSegments, pHeader->e_phnum)) {
            if (segment.p_type == PT_GNU_RELRO)
                return {reinterpret_cast<const uint8_t*>(m_pMap->l_addr + segment.p_vaddr),
                        segment.p_memsz};
        }
        return {};
    }

private:
    /// The dynamic linker has usually made these absolute already.
    template <class T>
    const T* At(ElfW(Addr) ulValue) const {
        return reinterpret_cast<const T*>(ulValue < m_pMap->l_addr ? m_pMap->l_addr + ulValue
                                                                   : ulValue);
    }

    bool HasVersion(size_t unSymbol, const char* pchVersion) const {
        if (!m_pVersions)
            return true;
        if (!pchVersion)
            return !(m_pVersions[unSymbol] & 0x8000);
        const char* pchOwn = GetVersionName(unSymbol);
        return pchOwn && std::strcmp(pchOwn, pchVersion) == 0;
    }

    const char* GetVersionName(size_t unSymbol) const {
        if (!m_pVersions)
            return nullptr;
        const ElfW(Half) unVersion = m_pVersions[unSymbol] & 0x7fff;
        if (unVersion < 2)
            return nullptr;
        for (const ElfW(Verneed)* pNeed = m_pNeededVersions; pNeed;
             pNeed = pNeed->vn_next ? Advance(pNeed, pNeed->vn_next) : nullptr) {
            for (const auto* pAux = Advance<ElfW(Vernaux)>(pNeed, pNeed->vn_aux); pAux;
                 pAux = pAux->vna_next ? Advance(pAux, pAux->vna_next) : nullptr) {
                if (pAux->vna_other == unVersion)
                    return m_pchStrings + pAux->vna_name;
            }
        }
        for (const ElfW(Verdef)* pDefinition = m_pDefinedVersions; pDefinition;
             pDefinition = pDefinition->vd_next ? Advance(pDefinition, pDefinition->vd_next)
                                                : nullptr) {
            if (pDefinition->vd_ndx == unVersion)
                return m_pchStrings +
                       Advance<ElfW(Verdaux)>(pDefinition, pDefinition->vd_aux)->vda_name;
        }
        return nullptr;
    }

    template <class To = void, class From>
    static const std::conditional_t<std::is_void_v<To>, From, To>* Advance(const From* pFrom,
                                                                           size_t unBytes) {
        return reinterpret_cast<const std::conditional_t<std::is_void_v<To>, From, To>*>(
            reinterpret_cast<const char*>(pFrom) + unBytes);
    }

    link_map* m_pMap;
    const ElfW(Sym) * m_pSymbols = nullptr;
    const uint32_t* m_pHashes = nullptr;
    const char* m_pchSoname = nullptr;
    const char* m_pchStrings = nullptr;
    const ElfW(Half) * m_pVersions = nullptr;
    const ElfW(Verneed) * m_pNeededVersions = nullptr;
    const ElfW(Verdef) * m_pDefinedVersions = nullptr;
    std::span<const ElfW(Rela)> m_relocations, m_pltRelocations;
    std::vector<const char*> m_needed;
};

/// The library and everything that it needs, nearest first, as the dynamic linker searches them.
/// Found among the loaded objects, since asking the dynamic linker for one would run its
/// constructors.
std::vector<CObject> ListObjects(link_map* pLibrary) {
    std::vector<CObject> loaded;
    for (link_map* pMap = FindFirst(pLibrary); pMap; pMap = pMap->l_next)
        loaded.emplace_back(pMap);

    std::vector<CObject> objects{CObject(pLibrary)};
    for (size_t unNext = 0; unNext < objects.size(); ++unNext) {
        if (objects[unNext].IsRuntime())
            continue;
        for (const char* pchNeeded : std::vector(objects[unNext].GetNeeded())) {
            const auto iFound = std::ranges::find_if(
                loaded, [&](const CObject& object) { return object.IsNamed(pchNeeded); });
            if (iFound != loaded.end() && std::ranges::none_of(objects, [&](const CObject& o) {
                    return o.GetMap() == iFound->GetMap();
                }))
                objects.push_back(*iFound);
        }
    }
    return objects;
}

/// Writes into pages that may have been made read-only, and makes the read-only part so again.
class CPatcher {
public:
    void Write(uintptr_t* pSlot, uintptr_t ulValue) {
        const uintptr_t ulPage = reinterpret_cast<uintptr_t>(pSlot) & ~(m_ulPageSize - 1);
        if (mprotect(reinterpret_cast<void*>(ulPage), m_ulPageSize, PROT_READ | PROT_WRITE) != 0)
            return;
        *pSlot = ulValue;
        ++m_unWritten;
    }

    void Seal(std::span<const uint8_t> relro) {
        const uintptr_t ulStart = reinterpret_cast<uintptr_t>(relro.data()) & ~(m_ulPageSize - 1);
        const uintptr_t ulEnd =
            (reinterpret_cast<uintptr_t>(relro.data()) + relro.size()) & ~(m_ulPageSize - 1);
        if (ulEnd > ulStart)
            mprotect(reinterpret_cast<void*>(ulStart), ulEnd - ulStart, PROT_READ);
    }

    size_t GetWritten() const { return m_unWritten; }

private:
    const uintptr_t m_ulPageSize = uintptr_t(sysconf(_SC_PAGESIZE));
    size_t m_unWritten = 0;
};

size_t g_unBound = 0;

/// The references of one library and of everything it needs.
size_t BindOwnDependencies(link_map* pLibrary, const CHolders& holders) {
    const std::vector<CObject> objects = ListObjects(pLibrary);
    const auto IsAmongThem = [&](const link_map* pMap) {
        return std::ranges::any_of(objects, [&](const CObject& o) { return o.GetMap() == pMap; });
    };
    // The referring object's own definition first, as symbolic linking would have it.
    const auto FindDefinition = [&](const CObject& referrer, const char* pchName,
                                    const char* pchVersion) -> void* {
        if (void* pDefinition = referrer.FindOwnDefinition(pchName, pchVersion))
            return pDefinition;
        for (const CObject& object : objects) {
            if (object.IsRuntime() || !object.IsReadable())
                continue;
            if (void* pDefinition = object.FindOwnDefinition(pchName, pchVersion))
                return pDefinition;
        }
        return nullptr;
    };

    CPatcher patcher;
    for (const CObject& object : objects) {
        if (object.IsRuntime() || !object.IsReadable())
            continue;
        const size_t unBefore = patcher.GetWritten();
        object.ForEachReference([&](uintptr_t* pSlot, uintptr_t ulAddend, const char* pchName,
                                    const char* pchVersion, bool bMayBeUnbound) {
            const uintptr_t ulTarget = *pSlot - ulAddend;
            const link_map* pHolder = holders.Find(ulTarget);
            // A lazy call that has not been made yet still points into its own object.
            const bool bUnbound = bMayBeUnbound && pHolder == object.GetMap();
            if (!ulTarget || (!bUnbound && IsAmongThem(pHolder)))
                return;
            void* pDefinition = FindDefinition(object, pchName, pchVersion);
            if (pDefinition && reinterpret_cast<uintptr_t>(pDefinition) != ulTarget)
                patcher.Write(pSlot, reinterpret_cast<uintptr_t>(pDefinition) + ulAddend);
        });
        if (patcher.GetWritten() != unBefore)
            patcher.Seal(object.GetRelro());
    }
    return patcher.GetWritten();
}

[[gnu::constructor]] void BindEachLibraryThatNeedsThisOne() {
    Dl_info info;
    link_map* pOwn = nullptr;
    if (!dladdr1(reinterpret_cast<void*>(&BindEachLibraryThatNeedsThisOne), &info,
                 reinterpret_cast<void**>(&pOwn), RTLD_DL_LINKMAP))
        return;
    std::optional<CHolders> holders;
    for (link_map* pMap = FindFirst(pOwn); pMap; pMap = pMap->l_next) {
        if (pMap == pOwn || !pMap->l_name || !*pMap->l_name)
            continue;
        const CObject object(pMap);
        if (std::ranges::none_of(object.GetNeeded(), [&](const char* pchNeeded) {
                return GetFileName(pchNeeded) == GetFileName(pOwn->l_name);
            }))
            continue;
        if (!holders)
            holders.emplace(pOwn);
        g_unBound += BindOwnDependencies(pMap, *holders);
    }
}

} // namespace

size_t LumetraGetOwnBindingsCount() {
    return g_unBound;
}
