/* The yardstick for the start-up benchmark: a C program that prints one line. It loads the C
   library alone, so the figure it gives is the cost of starting any dynamically linked program. */
#include <stdio.h>

int main(void) {
  puts("x");
  return 0;
}
