#pragma once

#include <QString>

/// Moves the file to its path followed by ".1", or ".2" when that is taken, and so on, replacing
/// nothing. False when the move failed; the file then stays where it was.
bool RenameToNumberedBackup(const QString& sPath);
