#include "app/route_query.h"

#include <fmt/format.h>

#include <exception>
#include <string>
#include <vector>

#include "app/modules_router.h"
#include "base/error.h"
#include "docs/docs.h"
#include "metadataverbs/dispatcher.h"

namespace vellora::app {
namespace {

// The route numbers whose handler decides from the words alone whether it serves them.
constexpr int kDocRoute = 2;
constexpr int kMetadataRoute = 12;
constexpr int kMetadataPlanRoute = 15;
constexpr int kModuleRoute = 18;

std::string DocRefusal(const std::vector<std::string>& words) {
  const std::vector<std::string> after(words.begin() + 1, words.end());
  if (after.empty() || (after.size() == 1 && after[0] == "list")) return "";
  if (after.size() > 2 || after[0] == "list")
    return "usage: vellora doc [list | <module> [introduction|devguide]]";
  try {
    docs::Read(after[0], after.size() == 2 ? after[1] : "");
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

}  // namespace

RouteAnswer QueryRoute(const std::vector<std::string>& words) {
  RouteAnswer answer;
  answer.route = RouteOf(words);
  const std::string verb = words.empty() ? "" : words[0];
  const std::string target = words.size() < 2 ? "" : words[1];
  switch (answer.route) {
    case kDocRoute:
      answer.why = DocRefusal(words);
      break;
    case kMetadataRoute:
    case kMetadataPlanRoute:
      if (!metadataverbs::KnowsVerb(verb))
        answer.why = fmt::format("the MetadataService dispatcher knows no verb {}", verb);
      break;
    case kModuleRoute:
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
