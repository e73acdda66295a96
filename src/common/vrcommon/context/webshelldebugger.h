#pragma once

/// Whether the web helper offers its debugger: by the user's setting, or where the runtime has
/// a version file.
bool IsWebShellDebuggerEnabled();
