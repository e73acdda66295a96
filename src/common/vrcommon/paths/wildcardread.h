#pragma once

#include "tandril/propertyaccessor.h"

#include <cstddef>
#include <span>

/// Reads the values that a wildcard path matches, one after the other, in ascending order of their
/// containers. A path that ends at its "*" gives the containers' handles.
vr::PropertyInfo_t ReadWildcardPath(vr::IVRPaths& paths, vr::IVRProperties& properties,
                                    vr::PropertyContainerHandle_t ulContainer,
                                    vr::PathHandle_t ulWildcard, std::span<std::byte> buffer);
