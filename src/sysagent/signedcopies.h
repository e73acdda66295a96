#pragma once

// The common folder and the signed copies into it. Only files that carry the maker's signature
// are copied, and a copy replaces its destination whole or not at all.

#include <string>

/// $LUMETRA_COMMON_DIR, else /usr/local/lib/lumetra/common; decided once per process.
bool BGetLumetraCommonPath(std::string& sPath);

/// The service's program in the common folder, and the temporary copy that updates it.
bool GetServicePaths(std::string& sServiceExecutable, std::string& sTemporaryExecutable);

/// A folder that only root can change: it and every folder above it belong to root, and nobody
/// else may write them (a sticky folder such as /tmp aside). The service takes runtime and store
/// folders only from such places, since whoever can change them chooses what root runs.
bool IsRootOnlyFolder(const std::string& sFolder);

/// The runtime's file "bin/win64/<name>" as it is called here.
std::string GetRuntimeFile(const std::string& sRuntimeRoot, const std::string& sFileName);

bool CopySignedFile(const std::string& sSource, const std::string& sDestination);

/// Copies the runtime's file into the common folder when their times of last write differ.
bool CopyFileIfChanged(const std::string& sFileName, const std::string& sRuntimeRoot);

/// Starts the temporary copy of a runtime's newer, signed service program with "/Update".
bool StageServiceUpdate(const std::string& sServiceExecutable,
                        const std::string& sTemporaryExecutable, const std::string& sRuntimeRoot,
                        const std::string& sStorePath);

/// Names the store client's library in the registry of the account that the service runs as.
bool SetStoreClientDllPath(const std::string& sStorePath);

bool ClearReadOnlyAttribute(const std::string& sPath);

/// Deletes the folder's files and then the folder; a sub-folder or a failure stops it.
bool DeleteFolderFiles(const std::string& sFolder);
