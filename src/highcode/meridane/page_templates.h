// The scaffolds that `create visualPage` and `create customComponent` write: a page and a
// component that pass their source checks, with the authoring rules as a comment to read first.
#pragma once

#include <string>

namespace vellora::highcode {

std::string VisualPageTemplate();
std::string CustomComponentTemplate();

}  // namespace vellora::highcode
