#pragma once

#include "os/library.h"

#include <string_view>

/// Loads a library whose path may be spelled as on Windows (see os/names.h). It stays loaded while
/// the result lives. The error text is the loader's.
std::optional<os::CLibrary> LoadLibraryUTF8(std::string_view svPath,
                                            std::string* psError = nullptr);
