// Pieces of the doc command shared by its files.
#pragma once

#include <string>
#include <string_view>

namespace vellora::docs::internal {

// The root-relative path of page `kind` of `module`.
std::string PagePath(std::string_view module, std::string_view kind);

// `text` with the page-component wording of the pagecomponent module and the naming note in
// front of it.
std::string PageComponentText(std::string text);

// The module whose pages get the page-component wording.
inline constexpr std::string_view kPageComponentModule = "platform/pagecomponent";

}  // namespace vellora::docs::internal
