/*
 * Builds the request objects for metadata writes from command arguments and checks them before
 * they go out. A builder takes either one argument holding the whole request or separate words,
 * refuses high-code domains, decodes the JSON and adds the command line's context. The checks then
 * work on the finished object, whichever form it came from: one for formula fields, one for
 * destructive operations without a record, which the request layer also runs on what it posts. The
 * meridane checks come at two moments, on the arguments before a client exists and on a stored
 * plan before it is applied.
 */
#include "metadata/plan_requests.h"

#include <fmt/format.h>

#include <array>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/gotext.h"
#include "base/unicode.h"
#include "base/url.h"
#include "config/config.h"
#include "jsonx/record_id.h"
#include "metadata/domain_vocabulary.h"
#include "metadata/values.h"

namespace vellora::metadata {
namespace {

// The formula result types MetadataService accepts; letter case matters ("c" is not "C").
constexpr std::array<std::string_view, 8> kFormulaResultTypes = {"S", "c", "D", "F", "N", "P", "U", "L"};

nlohmann::json CliContext() { return {{"locale", "zh-CN"}, {"source", "cli"}}; }

// A text member of a field as FormulaFirstNonBlank sees it.
std::string Member(const nlohmann::json& field, const char* key) { return StringValue(field, key); }

// The single-argument form: the object is the whole request, checked for a high-code domain.
nlohmann::json WholeRequest(const std::string& arg, std::string_view label, std::string_view verb,
                            const std::string& cwd) {
  // Decoding has to come first here, since the domain is only known once the object is read. The
  // request is returned as given: its domain is not normalised and no context is added.
  nlohmann::json request = ParseObject(arg, label, cwd);
  RejectHighCodeMetadataBody(request, verb);
  return request;
}

}  // namespace

nlohmann::json PlanRequest(std::string_view target, std::string_view verb,
                           const std::vector<std::string>& args, const std::string& cwd) {
  std::string label = fmt::format("vellora {} {}", verb, target);
  if (args.size() == 1) return WholeRequest(args[0], label, verb, cwd);
  if (args.empty())
    throw Error(fmt::format("vellora {} {} <domain> <encodedSpecJson> [operation]", verb, target));
  // Checked on the raw word before the spec is decoded, so a refused domain is reported even when
  // the spec argument is malformed.
  RejectHighCodeMetadataDomain(args[0], verb);
  nlohmann::json spec = ParseObject(args[1], label, cwd);
  // A blank third argument counts as absent; any other is kept untrimmed. The value fills both
  // "operation" and "mode", so arguments "app" and "{}" give domain "applications" with "upsert"
  // in both members.
  std::string operation = args.size() >= 3 && !base::TrimSpace(args[2]).empty() ? args[2] : "upsert";
  return {{"domain", NormalizeDomain(args[0])},
          {"operation", operation},
          {"mode", operation},
          {"spec", std::move(spec)},
          {"context", CliContext()}};
}

nlohmann::json MutationRequest(std::string_view target, const std::vector<std::string>& args,
                               const std::string& cwd) {
  std::string label = fmt::format("vellora mutate {}", target);
  if (args.size() == 1) return WholeRequest(args[0], label, "mutate", cwd);
  // No arguments and two arguments both end here, because the single-argument form has already
  // returned.
  if (args.size() < 3)
    throw Error(fmt::format("vellora mutate {} <domain> <mutation> <encodedPatchOrSpecJson>", target));
  RejectHighCodeMetadataDomain(args[0], "mutate");
  nlohmann::json patch = ParseObject(args[2], label, cwd);
  return {{"domain", NormalizeDomain(args[0])},
          {"mutation", args[1]},
          {"patch", std::move(patch)},
          {"context", CliContext()}};
}

nlohmann::json DraftCreateRequest(const std::vector<std::string>& args, const std::string& cwd) {
  // The label names vador whatever the target: drafts are a MetadataService feature.
  constexpr std::string_view kLabel = "vellora draft-create vador";
  if (args.size() == 1) return WholeRequest(args[0], kLabel, "draft-create", cwd);
  if (args.size() < 3) throw Error("vellora draft-create vador <domain> <operation> <encodedDraftJson>");
  RejectHighCodeMetadataDomain(args[0], "draft-create");
  nlohmann::json draft = ParseObject(args[2], kLabel, cwd);
  return {{"domain", NormalizeDomain(args[0])},
          {"operation", args[1]},
          {"draft", std::move(draft)},
          {"context", CliContext()}};
}

std::string FormulaFirstNonBlank(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    std::string trimmed = base::TrimSpace(text);
    if (!trimmed.empty()) return trimmed;
  }
  return "";
}

void ValidateFormulaFieldPlan(const nlohmann::json& request) {
  // Normalising first lets a whole request that says "field" be checked as well, as WholeRequest
  // leaves its domain as written.
  if (NormalizeDomain(StringValue(request, "domain")) != "fields") return;
  auto spec = request.find("spec");
  if (spec == request.end() || !spec->is_object()) return;
  auto fields = spec->find("fields");
  if (fields == spec->end() || !fields->is_array()) return;
  for (const auto& field : *fields) {
    if (!field.is_object()) continue;
    // The first non-blank member decides, in this order: a field with type "S" and fieldType "Z"
    // is not treated as a formula field.
    std::string type = FormulaFirstNonBlank({Member(field, "type"), Member(field, "fieldType"),
                                             Member(field, "fdtype"), Member(field, "schemefieldType")});
    if (type != "Z") continue;
    std::string result =
        FormulaFirstNonBlank({Member(field, "formulaType"), Member(field, "expressionType")});
    // Only a result type that is given is compared with the list.
    if (!result.empty() && std::find(kFormulaResultTypes.begin(), kFormulaResultTypes.end(), result) ==
                               kFormulaResultTypes.end()) {
      throw Error(
          fmt::format("formula_result_type_unsupported: formulaType {} is not supported; use one of S, c, D, "
                      "F, N, P, U, or L",
                      result));
    }
    // Presence alone is refused, so even a null executeExpression fails. Fields of other types
    // never reach this test.
    if (field.contains("executeExpression")) {
      throw Error(
          "formula_execute_expression_internal: provide formulaText and formulaType; do not supply "
          "executeExpression");
    }
  }
}

void RejectDestructiveWithoutRecord(const nlohmann::json& request, std::string_view label) {
  std::string operation;
  for (const char* key : {"operation", "mode", "mutation"}) {
    operation = StringValue(request, key);
    if (!operation.empty()) break;
  }
  // Matching is by substring in lower case, so "bulkDelete" counts as destructive through
  // "delete". The original spelling is kept in operation for the message.
  const std::string lower = base::ToLower(operation);
  bool destructive = false;
  for (std::string_view action : {"delete", "remove", "purge", "disable", "deactivate"}) {
    destructive = destructive || lower.find(action) != std::string::npos;
  }
  if (!destructive) return;
  // Points into the request, and "spec" wins over "patch" as soon as it is present, whatever its
  // value. It stays null when neither exists, and the record must then be named at the top level.
  const nlohmann::json* target = nullptr;
  for (const char* key : {"spec", "patch"}) {
    if (auto it = request.find(key); it != request.end()) {
      target = &*it;
      break;
    }
  }
  // Without a record the service would apply the operation to nothing, or to everything.
  if (target != nullptr ? jsonx::SelectsRecord(*target) : jsonx::NamesRecord(request)) return;
  const std::string member = target != nullptr ? jsonx::BlankRecordMember(*target) : "";
  throw Error(fmt::format("{}: a {} request must name its record (give a non-blank {})", label, operation,
                          base::Quote(member.empty() ? "id" : member)));
}

// Tests the normalised word, so "report" and "dashboard" are refused too, and the message shows
// the canonical name.
void RejectMeridaneRestrictedDomain(std::string_view word) {
  std::string domain = NormalizeDomain(word);
  if (domain == "reports" || domain == "dashboards") {
    throw Error(
        fmt::format("meridane {} writes are pending a verified main-app persistence projection", domain));
  }
}

void RejectMeridaneRestrictedBeforeClient(std::string_view verb, const std::vector<std::string>& args,
                                          const std::string& cwd) {
  if (verb != "plan" && verb != "mutate") return;
  // Index of the argument that should hold the domain: with arguments "." and "report" it becomes
  // 1 and the project stays cwd. When nothing follows the project there is no domain to judge, and
  // the check passes.
  size_t next = 0;
  std::string project = cwd;
  if (!args.empty() && IsProjectPath(args[0])) {
    if (args[0] != ".") project = args[0];
    next = 1;
  }
  if (config::ProjectPlatformMode(project) != "meridane" || next >= args.size()) return;
  std::string word = args[next];
  // The limits hold for the request as it will be decoded, whatever form the word takes.
  if (IsDocumentArg(word)) {
    word = StringValue(ParseObject(word, fmt::format("meridane {} preflight", verb), cwd), "domain");
  }
  RejectMeridaneRestrictedDomain(word);
}

// Applying names only a plan id, so the domain must be fetched from the service. Any failure to
// read the plan stops the apply, because an unknown domain could be a restricted one.
void EnsureMeridanePlanAllowed(Client& c, std::string_view plan_id) {
  if (c.platformMode != "meridane") return;
  nlohmann::json plan;
  try {
    plan = c.RequestJSONMap("GET", "/metadata/v1/plans/" + base::PathEscape(base::TrimSpace(plan_id)));
  } catch (const std::exception&) {
    RethrowWrapped("cannot verify meridane plan domain before apply: ");
  }
  RejectMeridaneRestrictedDomain(StringValue(plan, "domain"));
}

}  // namespace vellora::metadata
