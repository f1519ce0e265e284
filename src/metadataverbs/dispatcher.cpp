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
#include "httpclient/transport.h"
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
  Post(call, "/metadata/v1/operations/" + id + ":rollback", nlohmann::json::object());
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
  if (verb == "plan") return metadata::FilePlan(call.c, call.inv.out, request);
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
                           livereplay::StageCallOf(call.c, call.inv.out, {call.args.begin() + 1, call.args.end()},
                                                   &call.inv.err));
      return;
    }
  }
  std::string id = call.Id(call.Usage("vellora apply {} <planId> [encodedApplyRequest]"));
  metadata::EnsureMeridanePlanAllowed(call.c, call.args[0]);
  nlohmann::json body = nlohmann::json::object();
  if (call.args.size() >= 2 && !base::TrimSpace(call.args[1]).empty()) {
    body = metadata::ParseObject(call.args[1], call.Label("apply"), call.c.cwd);
  }
  call.c.writeNote.more = fmt::format(
      "plan {} may have been applied: look for its operation on the service before applying it again",
      call.args[0]);
  Post(call, "/metadata/v1/plans/" + id + ":apply", body);
}

void Mutate(ServiceCommand& call) {
  nlohmann::json request = metadata::MutationRequest(call.inv.target, call.args, call.c.cwd);
  metadata::RejectDestructiveWithoutRecord(request, call.Label("mutate"));
  std::string domain;
  if (auto it = request.find("domain"); it != request.end()) {
    if (it->is_string()) domain = it->get<std::string>();
    request.erase(it);
  }
  call.c.writeNote.more = fmt::format("look at {} on the service before sending it again", domain);
  Post(call, "/metadata/v1/" + base::PathEscape(domain) + ":mutate", request);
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

// The words of a find-out command: the verb and the target, the project as it was typed (when it
// was), then `more`.
std::string FindOutLine(const ServiceCommand& call, std::string_view verb, std::vector<std::string> more) {
  std::vector<std::string> words = {"vellora", std::string(verb), call.inv.target};
  // The words before the arguments are the project path, when one was given.
  if (call.inv.rest.size() > call.args.size()) words.push_back(call.inv.rest.front());
  words.insert(words.end(), more.begin(), more.end());
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    line += console::ShellWord(word);
  }
  return line;
}

// An operation's own record tells what a rollback of it did.
std::string OperationFindOut(const ServiceCommand& call) { return FindOutLine(call, "operation", {call.args[0]}); }

// A draft's validation reads the draft as the service holds it.
std::string DraftFindOut(const ServiceCommand& call) { return FindOutLine(call, "draft-validate", {call.args[0]}); }

// The service's summary of what it holds, for a change that has no id to look up yet.
std::string SummaryFindOut(const ServiceCommand& call) { return FindOutLine(call, "scan", {"summary"}); }

// A verb row: what it runs, and what its requests do to the tenant. A write names the command
// that finds out what it did; a row without one only reads, whatever its method.
struct VerbAction {
  void (*run)(ServiceCommand&);
  std::string (*find_out)(const ServiceCommand&) = nullptr;
};

// The verbs, compared as typed, under any target (the service word the front door routed by).
constexpr cli::BasicRow<VerbAction> kVerbs[] = {
    {"get operation", "", {GetOperation}},
    {"changes", "", {Changes}},
    {"rollback", "", {Rollback, OperationFindOut}},
    {"rollback-plan", "", {RollbackPlan, OperationFindOut}},
    {"validate normalize", "", {PlanLike}},
    {"plan", "", {PlanLike, SummaryFindOut}},
    {"apply", "", {Apply, SummaryFindOut}},
    {"mutate", "", {Mutate, SummaryFindOut}},
    {"capability capabilities", "", {Capabilities}},
    {"resolve references", "", {Resolve}},
    {"draft-create", "", {DraftCreate, SummaryFindOut}},
    {"draft-update", "", {DraftUpdate, DraftFindOut}},
    {"draft-delete", "", {DraftDelete, DraftFindOut}},
    {"draft-plan", "", {DraftAction, DraftFindOut}},
    {"draft-validate", "", {DraftAction}},
    {"scan", "", {Scan}},
};

}  // namespace

std::vector<std::string_view> WriteVerbs() {
  std::vector<std::string_view> verbs;
  for (const auto& row : kVerbs) {
    if (row.handler.find_out == nullptr) continue;
    for (std::string_view list = row.verbs; !list.empty();) {
      const size_t blank = list.find(' ');
      verbs.push_back(list.substr(0, blank));
      list = blank == std::string_view::npos ? std::string_view() : list.substr(blank + 1);
    }
  }
  return verbs;
}

bool KnowsVerb(std::string_view verb) { return cli::Find(kVerbs, verb, "") != nullptr; }

void Handle(const cli::Invocation& inv) {
  metadata::RejectMeridaneRestrictedBeforeClient(inv.verb, inv.rest, inv.cwd);
  auto [c, args] = metadata::NewClient(inv.rest, inv.cwd, inv.err);
  const auto* row = cli::Find(kVerbs, inv.verb, "");
  if (row == nullptr) cli::UnsupportedServiceCommand("MetadataService", inv.verb, inv.target);
  ServiceCommand call{inv, c, args};
  // A row that names no find-out only reads; the live replay's apply modes mark their own posts.
  if (row->handler.find_out == nullptr) c.effect = httpclient::Effect::kReads;
  const httpclient::ScopedFindOut find_out(
      [&]() -> std::string { return row->handler.find_out ? row->handler.find_out(call) : ""; });
  row->handler.run(call);
}

}  // namespace vellora::metadataverbs
