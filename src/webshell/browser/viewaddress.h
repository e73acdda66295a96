#pragma once

#include "vrcore/webinterfaceport.h"

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// The port of the server's web interface, which serves every page of the web helper.
uint16_t GetWebInterfacePort();

/// The web interface's origin, "http://127.0.0.1:27062": the only one whose pages a view shows.
std::string GetWebInterfaceOrigin();

/// The page address of a view: its entry's "url" below the web interface's origin, with the
/// entry's "parameters" as the query, and "persisted=true" for a view restored as visible.
/// Nothing, and a log line, for a "url" that is no path there (a scheme or an at sign in it).
std::optional<std::string> MakeViewAddress(const std::string& sName, const Json::Value& entry,
                                           bool bPersisted);

/// Whether an address is a page of the web interface: scheme http, host 127.0.0.1 or localhost
/// (any case), its port, no user name. A view navigates to nothing else, and opens no popup.
bool IsWebInterfaceAddress(std::string_view svAddress);
