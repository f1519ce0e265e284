// The offline documentation built into the program: vellora doc [list | <module> [kind]].
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vellora::docs {

// Prints the module index or one page; `words` are the words after "doc". Throws
// vellora::Error when the module or page does not exist.
void Handle(const std::vector<std::string>& words, std::ostream& out);

}  // namespace vellora::docs
