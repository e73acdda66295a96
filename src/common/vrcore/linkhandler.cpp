/*
 * Registers the "lumetra" URL scheme for the uriproxy program in the given folder.
 */
#include "vrcore/linkhandler.h"

#include "os/urlscheme.h"
#include "vrcore/paths.h"

os::CStatus RegisterLinkHandler(const std::string& sProgramFolder) {
    return os::RegisterUrlScheme("lumetra", "URL:lumetra Protocol",
                                 JoinPath(sProgramFolder, "uriproxy"));
}
