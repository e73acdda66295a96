#pragma once

#include <string>

namespace os {

// The user's folders, by the XDG conventions. They are shared with other programs and need not
// exist. Each is empty when the user has no home.

std::string GetHomeFolder();
std::string GetConfigFolder();
std::string GetStateFolder();
std::string GetDataFolder();
std::string GetCacheFolder();
std::string GetDocumentsFolder();

/// TMPDIR, or "/tmp".
std::string GetTemporaryFolder();

} // namespace os
