/*
 * Finds mounted drives by label and ejects them, starting in both cases from a fresh read of the
 * kernel's mount list. A search takes the device number of a mount to udev's entry for the label.
 * An eject matches the mount point, flushes the file system, and then either leaves a request file
 * under a test root or has the disk tool unmount the drive, with retries.
 */
#include "statuspanel/firmware/device/drives.h"

#include "os/system.h"

#include <QFile>
#include <QProcess>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

namespace fs = std::filesystem;

constexpr int k_nEjectAttempts = 3;
constexpr int k_nEjectRetryPauseMs = 500;
constexpr int k_nUnmountPatienceMs = 10000;

struct Mount_t {
    std::string sDeviceNumber; ///< "8:17"
    QString sSource;           ///< "/dev/sdb1"
    QString sMountPoint;       ///< Without a trailing "/".
};

/// mountinfo writes blanks, tabs, newlines and backslashes as three octal digits.
QString DecodeOctalEscapes(const std::string& sField) {
    std::string sDecoded;
    for (size_t i = 0; i < sField.size(); ++i) {
        // For "\040" the digits "040" are read in base 8 as 32, a blank; the skip of 3 plus the
        // loop's own step passes the four characters. A backslash without three octal digits
        // behind it is kept as it stands.
        if (sField[i] == '\\' && i + 3 < sField.size()) {
            const std::string sDigits = sField.substr(i + 1, 3);
            if (sDigits.find_first_not_of("01234567") == std::string::npos) {
                sDecoded += static_cast<char>(std::stoi(sDigits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        sDecoded += sField[i];
    }
    return QString::fromStdString(sDecoded);
}

/// "36 25 8:17 / /media/user/CRP\040DISABLD rw,nosuid - vfat /dev/sdb1 rw": the third field is
/// the device number, the fifth the mount point, and the second after the " - " separator the
/// source.
std::vector<Mount_t> ReadMounts() {
    std::vector<Mount_t> mounts;
    std::ifstream mountinfo(os::GetSystemPath("/proc/self/mountinfo"));
    for (std::string sLine; std::getline(mountinfo, sLine);) {
        std::istringstream fields(sLine);
        std::vector<std::string> words;
        for (std::string sWord; fields >> sWord;)
            words.push_back(sWord);
        // The number of optional fields before the "-" varies, so the source is counted from the
        // separator and not from the start of the line.
        const auto separator = std::find(words.begin(), words.end(), "-");
        // Guards the indexing below: words[4] needs five words, and the source needs the separator
        // and two words after it.
        if (words.size() < 5 || separator == words.end() || words.end() - separator < 3)
            continue;
        QString sMountPoint = DecodeOctalEscapes(words[4]);
        // The length check keeps the root mount "/" from becoming empty.
        while (sMountPoint.size() > 1 && sMountPoint.endsWith(QLatin1Char('/')))
            sMountPoint.chop(1);
        mounts.push_back({words[2], DecodeOctalEscapes(*(separator + 2)), sMountPoint});
    }
    return mounts;
}

std::optional<Mount_t> FindMountAt(QString sDrivePath) {
    while (sDrivePath.size() > 1 && sDrivePath.endsWith(QLatin1Char('/')))
        sDrivePath.chop(1);
    for (const Mount_t& mount : ReadMounts()) {
        if (mount.sMountPoint == sDrivePath)
            return mount;
    }
    return std::nullopt;
}

/// The label of the file system on the block device of that number, as udev's database keeps it
/// for each device; nothing when it has none.
std::optional<QString> ReadVolumeLabel(const std::string& sDeviceNumber) {
    constexpr std::string_view k_svLabelKey = "E:ID_FS_LABEL_ENC=";
    std::ifstream entry(os::GetSystemPath("/run/udev/data/b" + sDeviceNumber));
    for (std::string sLine; std::getline(entry, sLine);) {
        if (sLine.starts_with(k_svLabelKey))
            return DecodeLabelEscapes(QString::fromStdString(sLine.substr(k_svLabelKey.size())));
    }
    return std::nullopt;
}

// Without a test root "/" maps to itself.
bool IsUnderTestRoot() {
    return os::GetSystemPath("/") != "/";
}

/// What was written to the drive reaches it before it goes.
void FlushFileSystem(const QString& sMountPoint) {
    // syncfs takes a descriptor of something on the file system, and the mount point's folder
    // serves. It is closed again before the unmount, which an open descriptor would block as busy.
    const int nFolder =
        open(sMountPoint.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (nFolder < 0)
        return;
    syncfs(nFolder);
    close(nFolder);
}

// The request is named after the last part of the source, so "/dev/sdb1" gives "sdb1". A folder
// that cannot be created shows up as the failing open below.
bool LeaveEjectRequest(const Mount_t& mount) {
    const QString sDevice =
        QString::fromStdString(fs::path(mount.sSource.toStdString()).filename());
    const fs::path folder = os::GetSystemPath("/run/lumetra/eject");
    std::error_code error;
    fs::create_directories(folder, error);
    QFile request(QString::fromStdString((folder / sDevice.toStdString()).string()));
    if (!request.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray text = mount.sMountPoint.toUtf8() + '\n';
    // QFile buffers the write, so the flush is what brings a failure such as a full disk into the
    // result.
    return request.write(text) == text.size() && request.flush();
}

/// The desktop's disk service unmounts what the user may unmount, and powers the drive off.
bool RunDiskTool(const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral("udisksctl"), arguments);
    // waitForFinished is false when the tool cannot be started as well as when the 10 s run out.
    // The exit status is checked too, since the exit code means nothing after a crash.
    return tool.waitForFinished(k_nUnmountPatienceMs) &&
           tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

bool UnmountAndPowerOff(const Mount_t& mount) {
    if (!RunDiskTool({QStringLiteral("unmount"), QStringLiteral("-b"), mount.sSource}))
        return false;
    // A drive that cannot be powered off is unmounted all the same, and safe to pull.
    RunDiskTool({QStringLiteral("power-off"), QStringLiteral("-b"), mount.sSource});
    return true;
}

} // namespace

// For "\x20" the two digits after the "x" are read in base 16 as 32, a blank. The bytes are
// gathered first and decoded as UTF-8 at the end, so that a letter escaped as several bytes comes
// out whole.
QString DecodeLabelEscapes(const QString& sName) {
    QByteArray decoded;
    const QByteArray name = sName.toUtf8();
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            bool bValid = false;
            const int nByte = name.mid(i + 2, 2).toInt(&bValid, 16);
            if (bValid) {
                decoded += static_cast<char>(nByte);
                i += 3;
                continue;
            }
        }
        decoded += name[i];
    }
    return QString::fromUtf8(decoded);
}

QStringList FindDrivesByVolumeLabel(const QString& sLabel) {
    QStringList drives;
    for (const Mount_t& mount : ReadMounts()) {
        const std::optional<QString> sVolumeLabel = ReadVolumeLabel(mount.sDeviceNumber);
        // Several drives of one label are all kept, since they differ in mount point; a mount
        // point listed twice is kept once.
        if (sVolumeLabel && sVolumeLabel->compare(sLabel, Qt::CaseInsensitive) == 0 &&
            !drives.contains(mount.sMountPoint + QLatin1Char('/')))
            drives.append(mount.sMountPoint + QLatin1Char('/'));
    }
    return drives;
}

bool EjectDrive(const QString& sDrivePath) {
    const std::optional<Mount_t> mount = FindMountAt(sDrivePath);
    if (!mount)
        return false;
    FlushFileSystem(mount->sMountPoint);
    if (IsUnderTestRoot())
        return LeaveEjectRequest(*mount);
    // A retry follows a failed unmount, not a failed power-off. There is no pause after the last
    // attempt, so three failures cost two pauses, 1 s in total.
    for (int nAttempt = 1; nAttempt <= k_nEjectAttempts; ++nAttempt) {
        if (UnmountAndPowerOff(*mount))
            return true;
        if (nAttempt < k_nEjectAttempts)
            QThread::msleep(k_nEjectRetryPauseMs);
    }
    return false;
}
