// The yardstick for the start-up benchmark: a C++ program that does nothing but print a line.
#include <iostream>

int main() {
  std::cout << "ok\n";
  return 0;
}
