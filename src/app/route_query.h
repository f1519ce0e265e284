// Which handler a command line would reach, asked without running anything: for checking the
// command lines that the documentation teaches.
#pragma once

#include <string>
#include <vector>

namespace vellora::app {

// The front door's route that `words` (the arguments after the program name) take: its 1-based
// position in the order the routes are tried (1: no words, 2: "doc", ..., 18: the module
// commands).
int RouteOf(const std::vector<std::string>& words);

struct RouteAnswer {
  int route = 0;       // RouteOf(words)
  bool served = true;  // the route's handler takes the words
  std::string why;     // when not served: why not
};

// The route of `words` and whether its handler serves them: a doc line must name a page that
// docs::Read returns, a MetadataService route a verb the dispatcher knows, a module command a
// pair the module table serves. Every other route is its handler.
RouteAnswer QueryRoute(const std::vector<std::string>& words);

}  // namespace vellora::app
