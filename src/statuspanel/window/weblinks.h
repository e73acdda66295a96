#pragma once

class QString;

/// Whether a link that a device or driver gave may be opened in the desktop's browser: only
/// http and https, never a local file or another program's scheme.
bool IsWebUrl(const QString& sUrl);
