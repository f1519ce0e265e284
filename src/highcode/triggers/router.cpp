#include "highcode/triggers/router.h"

#include <fmt/format.h>

#include <stdexcept>

#include "base/error.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "highcode/triggers/commands.h"
#include "highcode/triggers/create.h"
#include "highcode/triggers/publish.h"
#include "modules/generic.h"

namespace vellora::highcode {
namespace {

// The verbs, compared as typed, and the target each selects.
constexpr cli::BasicRow<TriggerTarget> kTriggerVerbs[] = {
    {"get", "", TriggerTarget::kList},        {"pull detail pullList", "", TriggerTarget::kDetail},
    {"delete", "", TriggerTarget::kDelete},   {"save update", "", TriggerTarget::kSaveSpec},
    {"publish", "", TriggerTarget::kPublish},
};

// One trigger command: (verb, arguments, out, err, cwd). The list, detail, delete and save
// commands print on `out`; the local creator writes its line on `err`.
using TriggerCommand = void (*)(const std::string& verb, const std::vector<std::string>& args,
                                std::ostream& out, std::ostream& err, const std::string& cwd);

// A switch rather than a table: the compiler then names a target left without its command.
TriggerCommand CommandFor(TriggerTarget target) {
  switch (target) {
    case TriggerTarget::kList:
      return TriggerList;
    case TriggerTarget::kDetail:
      return TriggerDetail;
    case TriggerTarget::kDelete:
      return TriggerDelete;
    case TriggerTarget::kSaveSpec:
      return TriggerSaveSpec;
    case TriggerTarget::kCreateResource:
      return CreateTriggerResource;
    case TriggerTarget::kPublish:
      return PublishTrigger;
  }
  throw std::logic_error("trigger target without a command");
}

TriggerRoute RouteCreate(const std::vector<std::string>& args, const std::string& cwd) {
  if (args.size() == 1 && LooksLikeTriggerSpec(args[0])) return {TriggerTarget::kSaveSpec, {cwd, args[0]}};
  if (args.size() < 2 || !LooksLikeTriggerSpec(args[1])) return {TriggerTarget::kCreateResource, args};
  return {TriggerTarget::kSaveSpec, args};
}

}  // namespace

bool LooksLikeTriggerSpec(std::string_view arg) {
  std::string text = base::TrimSpace(arg);
  for (std::string_view start : {"{", "%7B", "%7b", "@"}) {
    if (text.starts_with(start)) return true;
  }
  return false;
}

TriggerRoute RouteTrigger(const std::string& verb, const std::vector<std::string>& args,
                          const std::string& cwd) {
  if (verb == "create") return RouteCreate(args, cwd);
  const auto* row = cli::Find(kTriggerVerbs, verb, "");
  if (row == nullptr) cli::UnsupportedAction("trigger", verb);
  return {row->handler, args};
}

void HandleTrigger(const cli::Invocation& inv) {
  TriggerRoute route = RouteTrigger(inv.verb, inv.rest, inv.cwd);
  CommandFor(route.target)(inv.verb, route.args, inv.out, inv.err, inv.cwd);
}

}  // namespace vellora::highcode
