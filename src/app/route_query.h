// Which handler a command line would reach, asked without running anything: for checking the
// command lines that the documentation teaches.
#pragma once

#include <string>
#include <vector>

#include "app/command.h"

namespace vellora::app {

struct RouteAnswer {
  RouteName route = RouteName::kUsage;  // RouteOf(words)
  bool served = true;                   // the route's handler takes the words
  std::string why;                      // when not served: why not
};

// The route of `words` and whether its handler serves them: a doc line must name a page that
// docs::Read returns, a MetadataService route a verb the dispatcher knows, a module command a
// pair the module table serves. Every other route is its handler.
RouteAnswer QueryRoute(const std::vector<std::string>& words);

}  // namespace vellora::app
