#pragma once

// How the service manager's library speaks to its supervisor: one JSON object per connection each
// way, on a socket in a folder that only root may change. The supervisor knows each caller by the
// kernel's credentials of its connection.

#include "os/error.h"
#include "os/filedescriptor.h"
#include "outside/servicemanager.h"

#include <json/value.h>

#include <string>

/// The supervisor's folder: $LUMETRA_SERVICE_MANAGER_DIR, else /run/lumetra-services.
std::string GetSupervisorFolder();
std::string GetSupervisorSocketPath();

/// The folder is root's, and nobody else may write it: else a caller could be given another
/// supervisor than the machine's.
os::CStatus CheckSupervisorFolder(const std::string& sFolder);

Json::Value StatusToJson(const ServiceStatus_t& status);
ServiceStatus_t StatusFromJson(const Json::Value& value);

/// Reads one object from the socket, up to its end or a newline. False on a broken or bad one.
bool ReadMessage(int nSocket, Json::Value& message);
bool WriteMessage(int nSocket, const Json::Value& message);
