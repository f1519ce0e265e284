#include "testgovernance/testgovernance.h"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/error.h"
#include "cli/invocation.h"
#include "jsonx/jsonx.h"
#include "testgovernance/advise.h"
#include "testgovernance/codec.h"
#include "testgovernance/doctor.h"
#include "testgovernance/evidence.h"

namespace vellora::testgovernance {
namespace {

// One action: the JSON argument read as its request record, handed to its operation, and the
// result as the line to print.
template <class Request, auto operation>
std::string Serve(const std::string& project, const nlohmann::json& argument, const std::string& cwd) {
  return CompactLine(Encode(operation(project, remarshal<Request>(argument), cwd)));
}

struct Action {
  std::string_view name;
  std::string_view usage;  // also the message when an argument is missing
  std::string_view label;  // names the JSON argument in its errors
  std::string (*serve)(const std::string& project, const nlohmann::json& argument, const std::string& cwd);
};

constexpr Action kGovernanceActions[] = {
    {"advise", "vellora advise testing <projectPath> <@change.json|json>", "testing change",
     Serve<ChangeRequest, Advise>},
    {"decide", "vellora decide testing <projectPath> <@decision.json|json>", "testing decision",
     Serve<DecisionRequest, Decide>},
    {"record", "vellora record testing <projectPath> <@run.json|json>", "testing run",
     Serve<RunRequest, RecordRun>},
};

}  // namespace

void Handle(const cli::Invocation& inv) {
  // The scaffold and the doctor read no JSON argument: their own handler serves them.
  if (inv.verb == "init" || inv.verb == "doctor") {
    HandleAdoption(inv);
    return;
  }
  for (const Action& action : kGovernanceActions) {
    if (action.name != inv.verb) continue;
    if (inv.rest.size() < 2) throw Error(std::string(action.usage));
    nlohmann::json argument = jsonx::ParseEncodedObject(inv.rest[1], action.label, inv.cwd);
    // Printed only once the whole operation has succeeded.
    inv.out << action.serve(inv.rest[0], argument, inv.cwd);
    return;
  }
  cli::UnsupportedFamilyAction("testing governance", inv.verb);
}

}  // namespace vellora::testgovernance
