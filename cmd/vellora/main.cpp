#include <iostream>
#include <string>
#include <vector>

#include "command/command.h"
#include "console/writer.h"

int main(int argc, char** argv) {
  // Standard output is fully buffered; standard error stays unit-buffered and, being tied to
  // standard output, flushes it first, so the two streams keep their order on one terminal.
  std::ios::sync_with_stdio(false);
  std::ostream& out = vellora::console::PlatformWriter(std::cout);
  std::ostream& err = vellora::console::PlatformWriter(std::cerr);
  int status = vellora::command::Run(std::vector<std::string>(argv + 1, argv + argc), out, err, "");
  out.flush();
  err.flush();
  return status;
}
