#pragma once

// Removable drives by their volume label, as the kernel and udev list them below GetSystemPath:
// "/proc/self/mountinfo" lists what is mounted where, by block device number, and udev's database
// entry of each device ("/run/udev/data/b8:17") holds its label as "E:ID_FS_LABEL_ENC=" (a blank
// written "\x20"). The links of "/dev/disk/by-label" would not do: they keep one drive of a label,
// and every station in its bootloader has the same one. Paths in mountinfo are used as they stand.
//
// Ejecting writes out what the drive holds and unmounts it. Under a test root (LUMETRA_SYSTEM_ROOT)
// it leaves a request in place of the unmount: the file "/run/lumetra/eject/<device>" below the
// root, holding the mount point and a newline, which the simulated device acts on.

#include <QString>
#include <QStringList>

/// The mount points, each with a trailing "/", of the drives whose label equals the wanted one
/// ignoring case. Drives that are not mounted are left out.
QStringList FindDrivesByVolumeLabel(const QString& sLabel);

/// The drive mounted at the path (with or without its trailing "/"). False when no drive is
/// mounted there or it could not be unmounted.
bool EjectDrive(const QString& sDrivePath);

/// "CRP\x20DISABLD" is "CRP DISABLD": udev's escapes of the by-label links.
QString DecodeLabelEscapes(const QString& sName);
