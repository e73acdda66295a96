#include "os/socketaddress.h"

#include "os/runfolder.h"

#include <fcntl.h>

namespace os {

CResult<SocketAddress_t> ResolveAddress(std::string_view sName, std::string_view sExtension) {
    const auto folder = GetRunFolder();
    if (!folder)
        return folder.Error();

    const std::string sFile = "/" + RunFileName(sName, sExtension);
    SocketAddress_t result{.sPath = *folder + sFile};
    std::string sShortPath = result.sPath;
    if (sShortPath.size() >= sizeof(result.address.sun_path)) {
        result.folder = CFileDescriptor(open(folder->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!result.folder)
            return CError::Last();
        sShortPath = result.folder.ProcPath() + sFile;
    }
    if (sShortPath.size() >= sizeof(result.address.sun_path))
        return CError(ENAMETOOLONG);
    sShortPath.copy(result.address.sun_path, sShortPath.size());
    return result;
}

} // namespace os
