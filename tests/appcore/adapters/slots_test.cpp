/*
 * Reads a table of interface versions from a text file and calls every slot listed there, through
 * the object, the function table or both. The functions are called blindly with one fixed set of
 * arguments, and the recording objects behind the adapters tell which operation was reached. The
 * list of calls is emptied before each slot, so what is compared belongs to that slot alone. A
 * last test swaps a registered object and checks that an adapter obtained earlier follows.
 */
#include "appcore/adapters/adapters.h"
#include "appcore/adapters/recordinglatest.h"
#include "tandril/legacy/settings.h"

#include <sys/mman.h>

#include <cstring>
#include <fstream>
#include <sstream>

using namespace testing;

namespace {

/// Calls functions whose parameters it does not know. Every integer argument is one value, which
/// is both a small number in its lower half and a pointer to zeroed memory; every float is 1.
class CBlindCaller {
public:
    // Reserves 8 GiB without access, so that an address divisible by 4 GiB lies inside with room
    // after it. For a reservation at 0x7f1234567000 that address is 0x7f1300000000, and the
    // argument becomes 0x7f1300000020, whose lower 32 bits read as 32.
    CBlindCaller()
        : m_pReserved(mmap(nullptr, 2 * k_unAlignment, PROT_NONE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)) {
        const uintptr_t unPage =
            (uintptr_t(m_pReserved) + k_unAlignment - 1) & ~(k_unAlignment - 1);
        // Twice the cleared size is opened up, because the argument starts 32 bytes into the page
        // and its 8192 bytes therefore end beyond the first 8192.
        mprotect(reinterpret_cast<void*>(unPage), 2 * k_unSize, PROT_READ | PROT_WRITE);
        m_pArgument = reinterpret_cast<void*>(unPage + k_unSmallNumber);
    }
    ~CBlindCaller() { munmap(m_pReserved, 2 * k_unAlignment); }

    uint8_t CallEntry(void* pTable, size_t unSlot) {
        return Call(static_cast<void**>(pTable)[unSlot], m_pArgument);
    }

    /// The first argument is the object or the place for a large result, so it is a roomy copy.
    uint8_t CallMethod(void* pObject, size_t unSlot, bool bHasTarget) {
        // The second word is copied just for adapters with a target, since other objects may end
        // after their table pointer. A large result may overwrite the copy, but the function is
        // looked up before the call.
        std::array<void*, 32> copy{};
        std::memcpy(copy.data(), pObject, (bHasTarget ? 2 : 1) * sizeof(void*));
        return Call(static_cast<void**>(copy[0])[unSlot], copy.data());
    }

private:
    static constexpr size_t k_unAlignment = size_t(1) << 32, k_unSize = 8192, k_unSmallNumber = 32;

    uint8_t Call(void* pFunction, void* pFirst) {
        // Cleared before every call, so that nothing one function wrote is input to the next.
        void* p = std::memset(m_pArgument, 0, k_unSize);
        using Function = uint8_t(void*, void*, void*, void*, void*, void*, void*, void*, void*,
                                 void*, void*, void*, float, float, float, float, float);
        return reinterpret_cast<Function*>(pFunction)(pFirst, p, p, p, p, p, p, p, p, p, p, p, 1, 1,
                                                      1, 1, 1);
    }

    void* m_pReserved;
    void* m_pArgument;
};

struct Version_t {
    std::string sName, sOfferedAs, sLatest;
    std::vector<std::string> slots;
};

std::vector<Version_t> ReadVersions() {
    std::vector<Version_t> versions;
    std::ifstream file(SLOTS_FILE);
    for (std::string sLine; std::getline(file, sLine);) {
        if (sLine.empty() || sLine[0] == '#')
            continue;
        std::istringstream words(sLine);
        Version_t& version = versions.emplace_back();
        words >> version.sName >> version.sOfferedAs >> version.sLatest;
        for (std::string sWord; words >> sWord;) {
            int nFirst, nLast;
            // A range such as "3-5" becomes "3", "4" and "5". A single "7" fills one number of the
            // two and is kept as a word, as are words with a marker or an interface name.
            if (std::sscanf(sWord.c_str(), "%d-%d", &nFirst, &nLast) != 2)
                version.slots.push_back(sWord);
            else
                while (nFirst <= nLast)
                    version.slots.push_back(std::to_string(nFirst++));
        }
    }
    return versions;
}

/// The adapters that drivers share keep their target in a member.
bool HasTarget(const Version_t& version) {
    return Value(version.sLatest, AnyOf("IVRSettings", "IVRPaths", "IVRIOBuffer", "IVRBlockQueue",
                                        "IVRIPCResourceManagerClient"));
}

class Slots : public RecordingLatest {
protected:
    // A plain "7" demands exactly one call, to slot 7 of the latest interface, and "IVRSystem:7"
    // names another interface. "~7" lets other calls happen besides. "=" demands that no call is
    // made, and "=1" also that the result is 1.
    static void Check(const Version_t& version, const std::string& sName,
                      const std::function<uint8_t(size_t)>& call) {
        for (size_t unSlot = 0; unSlot < version.slots.size(); ++unSlot) {
            SCOPED_TRACE(sName + " slot " + std::to_string(unSlot));
            s_calls.clear();
            const int nResult = call(unSlot);

            const std::string& sExpected = version.slots[unSlot];
            std::string sReached = sExpected.substr(sExpected[0] == '~');
            if (sReached.find(':') == std::string::npos)
                sReached = version.sLatest + ":" + sReached;
            if (sExpected[0] == '=')
                EXPECT_THAT(s_calls, IsEmpty());
            else if (sExpected[0] == '~')
                EXPECT_THAT(s_calls, Contains(sReached));
            else
                EXPECT_THAT(s_calls, ElementsAre(sReached));
            if (sExpected[0] == '=' && sExpected.size() > 1) {
                EXPECT_EQ(nResult, std::stoi(sExpected.substr(1)));
            }
        }
    }
};

TEST_F(Slots, EachOfEveryVersionAndFunctionTableReachesItsOperation) {
    const std::vector<Version_t> versions = ReadVersions();
    ASSERT_FALSE(versions.empty());
    CBlindCaller caller;
    for (const Version_t& version : versions) {
        void* pObject = CreateRegisteredInterface(version.sName);
        void* pTable = CreateRegisteredInterface("FnTable:" + version.sName);
        ASSERT_TRUE(pObject) << version.sName;
        // "object" means that there is no function table, and "table" that the slots are checked
        // through the table alone. Any other word has both checked.
        ASSERT_EQ(pTable != nullptr, version.sOfferedAs != "object") << version.sName;
        if (version.sOfferedAs != "table")
            Check(version, version.sName, [&](size_t unSlot) {
                return caller.CallMethod(pObject, unSlot, HasTarget(version));
            });
        if (pTable)
            Check(version, "FnTable:" + version.sName,
                  [&](size_t unSlot) { return caller.CallEntry(pTable, unSlot); });
    }
}

TEST_F(Slots, AdaptersFollowAReplacedObject) {
    vr::IVRSettings_001& settings = VERSION(IVRSettings_001);
    // An object of another interface takes the place of the settings, so the recorded name shows
    // which object the adapter called.
    const GenericInterfaceRegistration replacement(vr::IVRSettings_Version,
                                                   CreateRegisteredInterface("IVRDebug_001"));
    CacheLatestInterfaces();
    settings.RemoveSection("any", nullptr);
    EXPECT_THAT(s_calls, ElementsAre("IVRDebug:9"));
}

} // namespace
