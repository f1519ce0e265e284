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
  return CompactLine(Encode(operation(project, Remarshal<Request>(argument), cwd)));
}

// What a row does: the JSON argument, named `label` in its errors, served by `serve`.
struct Action {
  std::string_view label;
  std::string (*serve)(const std::string& project, const nlohmann::json& argument, const std::string& cwd);
};

// Each row's usage is also the message when an argument is missing.
constexpr cli::BasicRow<Action> kGovernanceRows[] = {
    {.verbs = "advise",
     .handler = {"testing change", Serve<ChangeRequest, Advise>},
     .usage = "vellora advise testing <projectPath> <@change.json|json>"},
    {.verbs = "decide",
     .handler = {"testing decision", Serve<DecisionRequest, Decide>},
     .usage = "vellora decide testing <projectPath> <@decision.json|json>"},
    {.verbs = "record",
     .handler = {"testing run", Serve<RunRequest, RecordRun>},
     .usage = "vellora record testing <projectPath> <@run.json|json>"},
};

}  // namespace

void Handle(const cli::Invocation& inv) {
  // The scaffold and the doctor read no JSON argument: their own handler serves them.
  if (inv.verb == "init" || inv.verb == "doctor") {
    HandleAdoption(inv);
    return;
  }
  if (const auto* row = cli::Find(kGovernanceRows, inv.verb, "")) {
    if (inv.rest.size() < 2) throw Error(std::string(row->usage));
    nlohmann::json argument = jsonx::ParseEncodedObject(inv.rest[1], row->handler.label, inv.cwd);
    // Printed only once the whole operation has succeeded.
    inv.out << row->handler.serve(inv.rest[0], argument, inv.cwd);
    return;
  }
  cli::UnsupportedFamilyAction("testing governance", inv.verb);
}

}  // namespace vellora::testgovernance
