// The base station's bootloader drive below a test root, as udev and the kernel list it: a
// by-label link and a mountinfo line, and the drive's folder with the old firmware on it.

#include "statuspanel/firmware/device/basestationwiredupdatethread.h"
#include "statuspanel/firmware/device/drives.h"

#include "support/privatefolders.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include <filesystem>
#include <fstream>

namespace {

using namespace support;
namespace fs = std::filesystem;

constexpr char k_pchLabel[] = "CRP DISABLD";

class BootloaderDrive : public ::testing::Test {
protected:
    BootloaderDrive() {
        m_folders.SetVariable("LUMETRA_SYSTEM_ROOT", m_sRoot);
        fs::create_directories(m_sRoot + "/run/udev/data");
        fs::create_directories(m_sRoot + "/proc/self");
        std::ofstream(m_sRoot + "/proc/self/mountinfo")
            << "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n";
    }

    /// Mounted below the test's files, as the block device of that number; the label as udev
    /// writes it in its database.
    std::string AddDrive(const std::string& sEscapedLabel, const std::string& sDevice,
                         const std::string& sNumber) {
        const std::string sMount = m_folders.TempPath("media/" + sDevice + " drive");
        fs::create_directories(sMount);
        std::ofstream(m_sRoot + "/run/udev/data/b" + sNumber)
            << "E:ID_FS_TYPE=vfat\nE:ID_FS_LABEL_ENC=" << sEscapedLabel << "\n";
        std::string sEscapedMount = sMount;
        sEscapedMount.replace(sEscapedMount.find(' '), 1, "\\040");
        std::ofstream(m_sRoot + "/proc/self/mountinfo", std::ios::app)
            << "36 22 " << sNumber << " / " << sEscapedMount << " rw,nosuid - vfat /dev/" << sDevice
            << " rw,uid=1000\n";
        std::ofstream(sMount + "/firmware.bin") << "old firmware";
        return sMount + "/";
    }

    std::string EjectRequest(const std::string& sDevice) const {
        std::ifstream request(m_sRoot + "/run/lumetra/eject/" + sDevice);
        std::string sMount;
        std::getline(request, sMount);
        return sMount;
    }

    CPrivateFolders m_folders;
    std::string m_sRoot = m_folders.TempPath("root");
};

TEST_F(BootloaderDrive, IsFoundByItsLabelIgnoringCase) {
    EXPECT_TRUE(FindDrivesByVolumeLabel(k_pchLabel).isEmpty());
    const std::string sDrive = AddDrive("crp\\x20disabld", "sdb1", "8:17");
    AddDrive("OTHER", "sdc1", "8:33");
    // Labelled but not mounted.
    std::ofstream(m_sRoot + "/run/udev/data/b8:49") << "E:ID_FS_LABEL_ENC=CRP\\x20DISABLD\n";

    EXPECT_EQ(FindDrivesByVolumeLabel(k_pchLabel), QStringList{QString::fromStdString(sDrive)});
    EXPECT_EQ(DecodeLabelEscapes("CRP\\x20DISABLD"), "CRP DISABLD");
}

TEST_F(BootloaderDrive, TwoStationsAreTwoDrives) {
    // udev links the label to one of them only; its database has both.
    AddDrive("CRP\\x20DISABLD", "sdb1", "8:17");
    AddDrive("CRP\\x20DISABLD", "sdc1", "8:33");
    EXPECT_EQ(FindDrivesByVolumeLabel(k_pchLabel).size(), 2);
}

TEST_F(BootloaderDrive, AnEjectLeavesARequestForTheMountedDriveOnly) {
    const std::string sDrive = AddDrive("CRP\\x20DISABLD", "sdb1", "8:17");
    EXPECT_FALSE(EjectDrive(QString::fromStdString(m_folders.TempPath("media/none"))));
    EXPECT_TRUE(EjectDrive(QString::fromStdString(sDrive)));
    EXPECT_EQ(EjectRequest("sdb1") + "/", sDrive);
}

/// Runs the thread once; bDestroyAtOnce destroys it right after the start, as a window does that
/// closes during the copy.
struct WiredRun_t {
    std::optional<bool> bReported;
    qint64 nElapsedMs = 0;
};
WiredRun_t RunWiredUpdate(const std::string& sSource, const std::string& sDrive) {
    WiredRun_t run;
    QElapsedTimer elapsed;
    elapsed.start();
    auto pThread = std::make_unique<CQBaseStationWiredUpdateThread>(nullptr);
    QObject::connect(
        pThread.get(), &CQBaseStationWiredUpdateThread::SIG_WiredUpdateFinished, pThread.get(),
        [&run](bool bSuccess) { run.bReported = bSuccess; }, Qt::DirectConnection);
    pThread->SetSourcePath(QString::fromStdString(sSource));
    pThread->SetDrivePath(QString::fromStdString(sDrive));
    pThread->start();
    pThread.reset();
    run.nElapsedMs = elapsed.elapsed();
    return run;
}

TEST_F(BootloaderDrive, TheCopyReplacesTheFirmwareEjectsAndIsWaitedFor) {
    const std::string sDrive = AddDrive("CRP\\x20DISABLD", "sdb1", "8:17");
    const std::string sSource = m_folders.TempPath("station_firmware.bin");
    std::ofstream(sSource) << std::string(100000, 'F') << "new firmware";

    const WiredRun_t run = RunWiredUpdate(sSource, sDrive);

    ASSERT_TRUE(run.bReported.has_value()) << "destroying the thread waits for its end";
    EXPECT_TRUE(*run.bReported);
    EXPECT_GE(run.nElapsedMs, 5000);
    EXPECT_FALSE(fs::exists(sDrive + "firmware.bin"));
    QFile source(QString::fromStdString(sSource)),
        copy(QString::fromStdString(sDrive + "firmware2.bin"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), source.readAll());
    EXPECT_EQ(EjectRequest("sdb1") + "/", sDrive);
}

TEST_F(BootloaderDrive, OldFirmwareThatStaysMeansNothingIsCopied) {
    const std::string sDrive = AddDrive("CRP\\x20DISABLD", "sdb1", "8:17");
    // A folder in the file's place cannot be removed as a file, whoever runs the test.
    fs::remove(sDrive + "firmware.bin");
    fs::create_directories(sDrive + "firmware.bin/held");
    const std::string sSource = m_folders.TempPath("station_firmware.bin");
    std::ofstream(sSource) << "new firmware";

    const WiredRun_t run = RunWiredUpdate(sSource, sDrive);

    ASSERT_TRUE(run.bReported.has_value());
    EXPECT_FALSE(*run.bReported);
    EXPECT_FALSE(fs::exists(sDrive + "firmware2.bin"));
    EXPECT_EQ(EjectRequest("sdb1") + "/", sDrive) << "the drive is ejected all the same";
}

} // namespace
