#include "vrcore/library.h"

#include "os/names.h"

std::optional<os::CLibrary> LoadLibraryUTF8(std::string_view svPath, std::string* psError) {
    // The loader would take the empty name for the running program.
    if (svPath.empty()) {
        if (psError)
            *psError = "no library was named";
        return std::nullopt;
    }
    return os::CLibrary::Load(os::ResolvePlatformPath(svPath), psError);
}
