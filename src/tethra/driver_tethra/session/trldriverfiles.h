#pragma once

#include <string>

// The streaming driver's files: its resources, its diagnostics folder and the files it watches.

namespace vr {
class IVRResources;
}

/// A driver resource ("{tethra}/shaders/cursor.frag") as a path; empty without the resources
/// interface or when there is no such resource.
std::string TRLGetResourceFullPath(vr::IVRResources* pResources, const std::string& sResource);

/// Where diagnostic dumps go: "tethra" in the state folder, made when missing.
std::string TRLGetDiagnosticsFolder();

/// The local time as "%F-%H-%M-%S", for file names.
std::string TRLGetLocalTimeFileStamp();

/// A number that changes when the file is written, or -1 when it cannot be read.
double TRLGetFileWriteTime(const std::string& sPath);

/// The whole file; empty, with a line on standard error when it cannot be opened, or with a
/// line in the log when it cannot be read (a folder, a failing disk).
std::string TRLReadWholeFile(const std::string& sPath);
