#pragma once

#include <set>
#include <string>
#include <string_view>

/// The interface versions that a driver says it implements.
using InterfaceVersionSet_t = std::set<std::string>;

/// The greatest name that begins with the prefix, in any case. Empty when there is none.
std::string FindHighestInterfaceVersion(std::string_view svPrefix,
                                        const InterfaceVersionSet_t& versions);

void LogMissingAdapter(const std::string& sVersion);
