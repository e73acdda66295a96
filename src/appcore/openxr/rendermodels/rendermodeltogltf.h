#pragma once

#include <optional>
#include <string>
#include <vector>

namespace RenderModelToGLTF {

/// The bytes of a binary glTF file with one node for each named component, or for the whole model
/// when none is named. Waits for the meshes to load. A node that does not load is left out; with
/// no node at all there is no file.
std::optional<std::string> Convert(const std::string& sModel,
                                   const std::vector<std::string>& nodeNames);

} // namespace RenderModelToGLTF
