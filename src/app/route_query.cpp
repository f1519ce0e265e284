#include "app/route_query.h"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "app/modules_router.h"
#include "docs/docs.h"
#include "metadataverbs/dispatcher.h"

namespace vellora::app {

RouteAnswer QueryRoute(const std::vector<std::string>& words) {
  RouteAnswer answer;
  answer.route = RouteOf(words);
  const std::string verb = words.empty() ? "" : words[0];
  const std::string target = words.size() < 2 ? "" : words[1];
  switch (answer.route) {
    case RouteName::kDoc:
      answer.why = docs::Refusal(std::vector<std::string>(words.begin() + 1, words.end()));
      break;
    case RouteName::kMetadata:
    case RouteName::kMetadataPlan:
      if (!metadataverbs::KnowsVerb(verb))
        answer.why = fmt::format("the MetadataService dispatcher knows no verb {}", verb);
      break;
    case RouteName::kModule:
      if (!ServesModuleCommand(verb, target))
        answer.why = fmt::format("the module table serves no pair {} {}", verb, target);
      break;
    default:
      break;
  }
  answer.served = answer.why.empty();
  return answer;
}

}  // namespace vellora::app
