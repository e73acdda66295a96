#pragma once

#include "tandril/initerror.h"

#include <string>

namespace webshell {

/// Opens this process's log under the short name and connects it to the runtime as a web-helper
/// client named after it: "webshell_main" for the browser process, "webshell_" and the view's name
/// for a page's web process. Legacy controller input is off for it. After an error there is no
/// connection, and the error is logged.
vr::EVRInitError InitVRAndLogging(const std::string& sShortName);

} // namespace webshell
