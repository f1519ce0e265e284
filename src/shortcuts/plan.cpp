#include "shortcuts/plan.h"

#include <fmt/format.h>

#include "base/error.h"
#include "base/gotext.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "jsonx/record_id.h"
#include "jsonx/writer.h"
#include "metadata/values.h"
#include "metadataverbs/dispatcher.h"
#include "shortcuts/vocabulary.h"

namespace vellora::shortcuts {
namespace {

// How an operation rule reads the object word.
enum class OperationObject {
  kWord,                // the word as typed is one of `objects`
  kApiRegistrarDomain,  // the trimmed word belongs to the api-registrars domain
  kAny,
};

struct OperationRule {
  OperationObject object;
  std::string_view objects;  // space-separated
  std::string_view verbs;    // space-separated, compared with the trimmed verb
  std::string_view operation;
};

// The first rule that matches gives the operation; the last one matches everything.
constexpr OperationRule kOperationRules[] = {
    {OperationObject::kWord, "role", "move", "move"},
    {OperationObject::kWord, "role", "assign", "assign"},
    {OperationObject::kWord, "role", "save modify update editSave", "update"},
    {OperationObject::kWord, "object", "purge", "physical-purge"},
    {OperationObject::kWord, "object", "update modify editSave", "update"},
    {OperationObject::kWord, "view", "update editSave modify", "update"},
    {OperationObject::kApiRegistrarDomain, "", "update modify save", "update"},
    {OperationObject::kWord, "validationRule", "update modify editSave save", "update"},
    {OperationObject::kWord, "customSetting", "update modify editSave save", "update"},
    {OperationObject::kAny, "", "create register", "create"},
    {OperationObject::kAny, "", "delete remove", "delete"},
    {OperationObject::kAny, "", "enable activate", "activate"},
    {OperationObject::kAny, "", "disable deactivate", "deactivate"},
    {OperationObject::kAny, "", "", "upsert"},
};

bool ObjectMatches(const OperationRule& rule, std::string_view object_word) {
  switch (rule.object) {
    case OperationObject::kWord:
      return cli::InList(rule.objects, object_word);
    case OperationObject::kApiRegistrarDomain:
      return ShortcutObjectDomain(base::TrimSpace(object_word)) == "api-registrars";
    case OperationObject::kAny:
      return true;
  }
  return false;
}

}  // namespace

void PlanShortcut(std::ostream& out, std::ostream& err, const std::string& cwd,
                  const std::string& project_path, const std::string& domain, const nlohmann::json& spec,
                  const std::string& operation) {
  if (std::optional<std::string> bad = jsonx::FirstInvalidUTF8(spec))
    throw Error(fmt::format("vellora plan vador: {} is not valid UTF-8", base::Quote(*bad)));
  std::string text = jsonx::Marshal(spec);  // throws before anything is sent
  metadataverbs::Handle(cli::Invocation::From(
      {"plan", "vador", project_path, domain, std::move(text), operation}, out, err, cwd));
}

nlohmann::json ReadShortcutSpec(std::string_view arg, std::string_view label, const std::string& cwd) {
  nlohmann::json spec = metadata::ParseObject(arg, label, cwd);
  // A document holding null would otherwise become a spec that builders add keys to.
  if (!spec.is_object()) throw Error(fmt::format("{}: request body must be a JSON object", label));
  return spec;
}

std::string ShortcutOperation(std::string_view verb, std::string_view object_word) {
  std::string trimmed_verb = base::TrimSpace(verb);
  for (const OperationRule& rule : kOperationRules) {
    if (ObjectMatches(rule, object_word) && cli::InList(rule.verbs, trimmed_verb)) {
      return std::string(rule.operation);
    }
  }
  return "upsert";  // unreachable: the last rule matches every verb
}

Plan ShortcutBodySpec(const SpecInput& input) {
  const std::vector<std::string>& args = input.args;
  std::string label = fmt::format("vellora {} {}", input.verb, input.objectWord);
  std::string operation = ShortcutOperation(input.verb, input.objectWord);
  if (!args.empty() && LooksLikeShortcutJSONArg(args[0])) {
    return {ReadShortcutSpec(args[0], label, input.cwd), std::move(operation)};
  }
  if (args.size() >= 2 && LooksLikeShortcutJSONArg(args[1])) {
    nlohmann::json spec = ReadShortcutSpec(args[1], label, input.cwd);
    if (!spec.contains("id") && !IsBlankShortcutArg(args[0])) spec["id"] = args[0];
    return {std::move(spec), std::move(operation)};
  }
  if (base::TrimSpace(input.verb) != "delete") {
    throw Error(
        fmt::format("vellora {} {} legacy setup-svc shortcut is closed; provide a MetadataService spec JSON "
                    "or use vellora "
                    "plan vador <projectPath> {} @spec.json",
                    input.verb, input.objectWord, ShortcutObjectDomain(input.objectWord)));
  }
  if (args.empty() || IsBlankShortcutArg(args[0])) {
    throw Error(fmt::format("vellora delete {} <projectPath> <id> now creates a MetadataService delete plan",
                            input.objectWord));
  }
  nlohmann::json spec = {{"id", args[0]}};
  if (args.size() >= 2 && !IsBlankShortcutArg(args[1])) spec["objectId"] = args[1];
  if (args.size() >= 3 && !IsBlankShortcutArg(args[2])) spec["replaceId"] = args[2];
  return {std::move(spec), std::move(operation)};
}

}  // namespace vellora::shortcuts
