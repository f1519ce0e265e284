#include <iostream>
#include <string>
#include <vector>

#include "command/command.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> words(argv + 1, argv + argc);
  int status = vellora::command::Run(words, std::cout, std::cerr, "");
  std::cout.flush();
  std::cerr.flush();
  return status;
}
