#pragma once

// What the firmware wizard reads from the update tools and how it finds them.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

/// A chunk of a tool's output as the log takes it: empty when it holds only progress dots or
/// "v"s, the tool's retry notice, or what was logged last; otherwise trimmed, keeping one
/// closing newline when it had one.
QString CleanToolOutput(const QString& sChunk, const QString& sLastLogged);

/// The hardware revision that the bootloader attribute query prints on a line of its own,
/// "Hardware revision: 2214310A", read as hexadecimal; none without such a line.
std::optional<uint64_t> ParseSentrelHardwareRevision(const QString& sOutput);

/// A manifest's argument template split at blanks, with no empty arguments.
QStringList SplitToolArguments(const QString& sTemplate);

/// The update tool's command line for one step: "-x" first when the device is updated together
/// with others, then "-s" and the serial or, in a recovery, "-V", then the split template and the
/// firmware file.
QStringList BuildSentrelArguments(bool bMultiUpdate, bool bRecovery, const QString& sSerial,
                                  const QString& sTemplate, const QString& sFile);

/// The absolute path of the first "tools" folder up from the running program; empty when no
/// folder up has one.
QString FindFirmwareToolsFolder();

/// The absolute path of a tool below the first "tools" folder up from the running program, as
/// "farspire\bin\win32\nrfutil.exe" names it; empty when there is no such file, so that nothing
/// runs from the working folder.
QString FindFirmwareTool(const QString& sToolsRelativePath);
