#include "metadataverbs/dispatcher.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/unicode.h"
#include "base/url.h"
#include "cli/invocation.h"
#include "console/request_note.h"
#include "formula/check.h"
#include "jsonx/writer.h"
#include "livereplay/apply_modes.h"
#include "livereplay/stage_call.h"
#include "metadata/connection.h"
#include "metadata/plan_requests.h"
#include "metadata/values.h"
#include "metadataverbs/scan.h"

namespace vellora::metadataverbs {
namespace {

// One MetadataService command once its connection is built: `args` are the words after the
// optional project path.
struct ServiceCommand {
  const cli::Invocation& inv;
  metadata::Client& c;
  const std::vector<std::string>& args;

  std::string Label(std::string_view verb) const { return fmt::format("vellora {} {}", verb, inv.target); }
  std::string Usage(std::string_view format) const { return fmt::format(fmt::runtime(format), inv.target); }

  // The first argument as an id, escaped as one path segment; throws `usage` when it is missing,
  // blank, "." or "..". The id is placed as typed, not trimmed.
  std::string Id(const std::string& usage) const {
    if (args.empty() || base::TrimSpace(args[0]).empty()) throw Error(usage);
    return base::IdSegment(args[0], usage);
  }
};

void Post(ServiceCommand& call, const std::string& path, const nlohmann::json& body) {
  call.c.WriteJSON(call.inv.out, "POST", path, &body);
}

void PostChange(ServiceCommand& call, const std::string& path, const nlohmann::json& body, std::string_view what,
                std::string_view check, std::string_view more = "") {
  metadata::PostChange(call.c, call.inv.out, path, body, what, check, more);
}

void GetOperation(ServiceCommand& call) {
  call.c.WriteJSON(call.inv.out, "GET",
                   "/metadata/v1/operations/" + call.Id(call.Usage("vellora operation {} <operationId>")));
}

void Changes(ServiceCommand& call) {
  std::string id = call.Id(call.Usage("vellora changes {} <operationId>"));
  call.c.WriteJSON(call.inv.out, "GET", "/metadata/v1/operations/" + id + "/changes");
}

void Rollback(ServiceCommand& call) {
  std::string id = call.Id(call.Usage("vellora rollback {} <operationId>"));
  PostChange(call, "/metadata/v1/operations/" + id + ":rollback", nlohmann::json::object(),
             "the rollback of operation " + call.args[0],
             fmt::format("vellora get operation {} {}", call.inv.target, console::ShellWord(call.args[0])));
}

void RollbackPlan(ServiceCommand& call) {
  std::string id = call.Id(call.Usage("vellora rollback-plan {} <operationId>"));
  Post(call, "/metadata/v1/operations/" + id + ":rollback-plan", nlohmann::json::object());
}

// plan, validate and normalize: the request is checked locally before it is sent.
void PlanLike(ServiceCommand& call) {
  const std::string& verb = call.inv.verb;
  nlohmann::json request = metadata::PlanRequest(call.inv.target, verb, call.args, call.c.cwd);
  metadata::ValidateFormulaFieldPlan(request);
  if (verb == "plan") metadata::RejectDestructiveWithoutRecord(request, call.Label(verb));
  std::optional<nlohmann::ordered_json> formula;
  if (verb != "normalize") formula = formula::ValidateValidationRuleRequest(call.c, request);
  std::string path = verb == "plan" ? "/metadata/v1/plans" : "/metadata/v1/intents:" + verb;
  if (verb == "plan") return metadata::FilePlan(call.c, call.inv.out, request, metadata::StringValue(request, "domain"));
  if (verb != "validate" || !formula) {
    Post(call, path, request);
    return;
  }
  nlohmann::json answer = call.c.RequestJSONMap("POST", path, &request);
  auto valid = answer.find("valid");
  nlohmann::ordered_json report = nlohmann::ordered_json::object();
  report["formulaValidation"] = std::move(*formula);
  // Re-encoded through the map flavour, so its members come out in ascending key order.
  report["metadataValidation"] = nlohmann::ordered_json(answer);
  report["valid"] = valid != answer.end() && valid->is_boolean() ? valid->get<bool>() : true;
  jsonx::Print(call.inv.out, report, jsonx::kIndented);
}

void Apply(ServiceCommand& call) {
  if (!call.args.empty()) {
    if (const livereplay::ApplyMode* mode = livereplay::FindApplyMode(call.args[0])) {
      livereplay::RunStage(mode->entry,
                           livereplay::StageCallOf(call.c, call.inv.out, {call.args.begin() + 1, call.args.end()}));
      return;
    }
  }
  std::string id = call.Id(call.Usage("vellora apply {} <planId> [encodedApplyRequest]"));
  metadata::EnsureMeridanePlanAllowed(call.c, call.args[0]);
  nlohmann::json body = nlohmann::json::object();
  if (call.args.size() >= 2 && !base::TrimSpace(call.args[1]).empty()) {
    body = metadata::ParseObject(call.args[1], call.Label("apply"), call.c.cwd);
  }
  PostChange(call, "/metadata/v1/plans/" + id + ":apply", body, "the apply of plan " + call.args[0], "",
             fmt::format("plan {} may have been applied: look for its operation on the service before applying "
                         "it again",
                         call.args[0]));
}

void Mutate(ServiceCommand& call) {
  nlohmann::json request = metadata::MutationRequest(call.inv.target, call.args, call.c.cwd);
  metadata::RejectDestructiveWithoutRecord(request, call.Label("mutate"));
  std::string domain;
  if (auto it = request.find("domain"); it != request.end()) {
    if (it->is_string()) domain = it->get<std::string>();
    request.erase(it);
  }
  PostChange(call, "/metadata/v1/" + base::PathEscape(domain) + ":mutate", request, "the mutation of " + domain,
             "", fmt::format("look at {} on the service before sending it again", domain));
}

void Capabilities(ServiceCommand& call) { call.c.WriteJSON(call.inv.out, "GET", "/metadata/v1/capabilities"); }

void Resolve(ServiceCommand& call) {
  std::string usage = fmt::format("vellora resolve {} <encodedReferencesJson>", call.inv.target);
  Post(call, "/metadata/v1/references:resolve", metadata::ReadObjectArg(call.args, 0, usage, call.c.cwd));
}

void DraftCreate(ServiceCommand& call) {
  Post(call, "/metadata/v1/drafts", metadata::DraftCreateRequest(call.args, call.c.cwd));
}

void DraftUpdate(ServiceCommand& call) {
  std::string usage = call.Usage("vellora draft-update {} <draftId> <encodedPatchJson>");
  if (call.args.size() < 2) throw Error(usage);
  std::string id = call.Id(usage);
  nlohmann::json patch = metadata::ReadObjectArg(call.args, 1, call.Label("draft-update"), call.c.cwd);
  call.c.WriteJSON(call.inv.out, "PATCH", "/metadata/v1/drafts/" + id, &patch);
}

void DraftDelete(ServiceCommand& call) {
  call.c.WriteJSON(call.inv.out, "DELETE",
                   "/metadata/v1/drafts/" + call.Id(call.Usage("vellora draft-delete {} <draftId>")));
}

// draft-plan and draft-validate: the verb names the draft action.
void DraftAction(ServiceCommand& call) {
  std::string id = call.Id(fmt::format("vellora {} {} <draftId>", call.inv.verb, call.inv.target));
  std::string action = call.inv.verb.substr(std::string_view("draft-").size());
  Post(call, "/metadata/v1/drafts/" + id + ":" + action, nlohmann::json::object());
}

void Scan(ServiceCommand& call) { metadataverbs::Scan(call.c, call.inv.out, call.args); }

// The verbs, compared as typed, under any target (the service word the front door routed by).
constexpr cli::BasicRow<void (*)(ServiceCommand&)> kVerbs[] = {
    {"get operation", "", GetOperation},
    {"changes", "", Changes},
    {"rollback", "", Rollback},
    {"rollback-plan", "", RollbackPlan},
    {"plan validate normalize", "", PlanLike},
    {"apply", "", Apply},
    {"mutate", "", Mutate},
    {"capability capabilities", "", Capabilities},
    {"resolve references", "", Resolve},
    {"draft-create", "", DraftCreate},
    {"draft-update", "", DraftUpdate},
    {"draft-delete", "", DraftDelete},
    {"draft-plan draft-validate", "", DraftAction},
    {"scan", "", Scan},
};

}  // namespace

bool KnowsVerb(std::string_view verb) { return cli::Find(kVerbs, verb, "") != nullptr; }

void Handle(const cli::Invocation& inv) {
  metadata::RejectMeridaneRestrictedBeforeClient(inv.verb, inv.rest, inv.cwd);
  auto [c, args] = metadata::NewClient(inv.rest, inv.cwd, inv.err);
  const auto* row = cli::Find(kVerbs, inv.verb, "");
  if (row == nullptr) cli::UnsupportedServiceCommand("MetadataService", inv.verb, inv.target);
  ServiceCommand call{inv, c, args};
  row->handler(call);
}

}  // namespace vellora::metadataverbs
