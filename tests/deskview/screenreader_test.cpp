// The desktop's pixels come through System V memory that the capture shares with the X server:
// another user of the machine can neither find it by a key nor attach to it.

#include "deskview/screenreader.h"
#include "deskview/xdisplay.h"

#include "support/gpu/virtualdesktop.h"
#include "support/privatefolders.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

constexpr uid_t k_unNobody = 65534;

struct Segment_t {
    int nId = 0;
    int nKey = 0;
    unsigned unMode = 0; ///< Permission bits, with SHM_DEST once it is removed.
};

/// The segments that this process made, as the kernel lists them for everyone.
std::vector<Segment_t> FindOwnSegments() {
    std::ifstream list("/proc/sysvipc/shm");
    std::string sLine;
    std::getline(list, sLine); // The column names.
    std::vector<Segment_t> segments;
    while (std::getline(list, sLine)) {
        std::istringstream columns(sLine);
        Segment_t segment;
        unsigned long ulSize = 0;
        pid_t nCreator = 0;
        columns >> segment.nKey >> segment.nId >> std::oct >> segment.unMode >> std::dec >>
            ulSize >> nCreator;
        if (columns && nCreator == getpid())
            segments.push_back(segment);
    }
    return segments;
}

/// What attaching gives a process of the user "nobody": 0, or the error.
int AttachAsStranger(int nSegment) {
    const pid_t nChild = fork();
    if (nChild == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(k_unNobody, k_unNobody, k_unNobody) != 0 ||
            setresuid(k_unNobody, k_unNobody, k_unNobody) != 0)
            _exit(255);
        _exit(shmat(nSegment, nullptr, SHM_RDONLY) == reinterpret_cast<void*>(-1) ? errno : 0);
    }
    int nStatus = 0;
    if (nChild < 0 || waitpid(nChild, &nStatus, 0) != nChild || !WIFEXITED(nStatus))
        return -1;
    return WEXITSTATUS(nStatus);
}

TEST(ScreenReader, ItsSharedImageHasNoKeyAndAdmitsNoOtherUser) {
    if (geteuid() != 0)
        GTEST_SKIP() << "Only the root can become another user";
    support::CPrivateFolders folders;
    support::CVirtualDesktop desktop(folders);
    std::string sError;
    const std::unique_ptr<CXDisplay> display = CXDisplay::Open(&sError);
    ASSERT_TRUE(display) << sError;
    const std::unique_ptr<CScreenReader> reader =
        CScreenReader::Create(*display, {.right = 640, .bottom = 360});
    ASSERT_TRUE(reader);
    ASSERT_TRUE(reader->Read());

    const std::vector<Segment_t> segments = FindOwnSegments();
    ASSERT_FALSE(segments.empty()) << "the picture came through no shared memory";
    for (const Segment_t& segment : segments) {
        EXPECT_EQ(segment.nKey, IPC_PRIVATE) << segment.nId;
        EXPECT_EQ(segment.unMode & 0777, 0600u) << segment.nId;
        // Removed as soon as it was made: it goes with the last process that holds it.
        EXPECT_NE(segment.unMode & SHM_DEST, 0u) << segment.nId;
        const int nError = AttachAsStranger(segment.nId);
        if (nError == 255)
            GTEST_SKIP() << "This system keeps the root from becoming another user";
        EXPECT_EQ(nError, EACCES) << segment.nId;
    }
}

} // namespace
