#include "docs/docs.h"

#include "base/error.h"

namespace vellora::docs {

// The documentation tree is not part of this build yet: say so instead of printing an empty page.
void Handle(const std::vector<std::string>& words, std::ostream&) {
  std::string command = "vellora doc";
  for (const std::string& word : words) command += " " + word;
  throw Error("unsupported command: " + command);
}

}  // namespace vellora::docs
