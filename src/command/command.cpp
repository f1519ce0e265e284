#include "command/command.h"

namespace vellora::command {

int Run(const std::vector<std::string>& words, std::ostream& out, std::ostream& err, const std::string& cwd) {
  (void)words;
  (void)err;
  (void)cwd;
  out << "usage: vellora <verb> <target> [projectPath] [args...]\n";
  return 0;
}

}  // namespace vellora::command
