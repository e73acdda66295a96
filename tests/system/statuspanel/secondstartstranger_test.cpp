// Another user of the machine can neither make the status app's second-start segment before the
// status app does nor write to it, and a segment that is not the user's own is refused with a
// line: nothing in it runs.

#include "os/runfolder.h"
#include "os/sharedmemory.h"
#include "statuspanel/core/secondinstancesegment.h"
#include "statuspanelinstance.h"
#include "support/stranger.h"

#include <gmock/gmock.h>

#include <pwd.h>
#include <unistd.h>

#include <cstring>

namespace {

using support::StatusPanelInstance;
using testing::HasSubstr;

constexpr int k_nAnotherInstance = 157; // -99 as the shell sees it.

/// Tries to make the file, then to write a record into it, and prints how each went.
constexpr std::string_view k_svPlantRecord = R"(
import os, sys
path = sys.argv[1]
record = b'\x1estatuspanel://runapp/planted.app\x00'
for what, flags in (('make', os.O_RDWR | os.O_CREAT), ('write', os.O_RDWR)):
    try:
        descriptor = os.open(path, flags, 0o666)
        os.write(descriptor, record)
        os.close(descriptor)
        print(what, 'done')
    except OSError as error:
        print(what, 'refused', error.strerror)
)";

class SecondStartStranger : public support::WithStranger<StatusPanelInstance> {
protected:
    static std::string SegmentPath() {
        return *os::GetRunFolder() + "/" +
               os::RunFileName(CSecondInstanceSegment::k_pchName, ".shared");
    }
};

TEST_F(SecondStartStranger, AnotherUserCanNeitherMakeNorWriteTheSegment) {
    ASSERT_TRUE(os::GetRunFolder());
    EXPECT_THAT(m_stranger->RunPython(k_svPlantRecord, {SegmentPath()}), HasSubstr("make refused"));
    StartFirst();
    const std::string sAfter = m_stranger->RunPython(k_svPlantRecord, {SegmentPath()});
    EXPECT_THAT(sAfter, HasSubstr("make refused"));
    EXPECT_THAT(sAfter, HasSubstr("write refused"));

    // The user's own second start still reaches it, and it runs only that.
    ASSERT_EQ(RunToItsEnd({"statuspanel://open/own"}), k_nAnotherInstance);
    EXPECT_TRUE(WaitForLog("Forwarded by a second start: statuspanel://open/own"));
    EXPECT_EQ(CountInLog("Forwarded by a second start"), 1u);
}

TEST_F(SecondStartStranger, ASegmentThatAnotherUserOwnsIsRefusedWithALineAndNothingInItRuns) {
    // Only the root could leave one there; it holds a record ready to run.
    auto planted = os::CSharedMemory::OpenOrCreate(CSecondInstanceSegment::k_pchName,
                                                   CSecondInstanceSegment::k_unSize);
    ASSERT_TRUE(planted);
    const std::string_view k_svRecord = "\x1estatuspanel://runapp/planted.app";
    std::memcpy(planted->Data(), k_svRecord.data(), k_svRecord.size());
    struct passwd* pStranger = getpwnam(m_stranger->Name().c_str());
    ASSERT_NE(pStranger, nullptr);
    ASSERT_EQ(chown(SegmentPath().c_str(), pStranger->pw_uid, pStranger->pw_gid), 0);

    m_first.emplace(
        support::StartProgram({support::RuntimePath("bin/linux64/statuspanel"), "-nokillprocess"}));
    EXPECT_TRUE(WaitForLog("Unable to create the second instance segment: Permission denied"));
    std::string sErrors;
    EXPECT_EQ(RunToItsEnd({"statuspanel://open/own"}, &sErrors), k_nAnotherInstance);
    EXPECT_THAT(sErrors, HasSubstr("the running instance's segment is refused"));
    EXPECT_EQ(CountInLog("Forwarded by a second start"), 0u);
}

} // namespace
