/*
 * Turns a write shortcut into a plan: a JSON spec plus the name of an operation. ShortcutBodySpec
 * builds the spec from the arguments and asks ShortcutOperation, which walks a rule table, for the
 * operation. PlanShortcut then checks and serializes a finished spec and runs it as a `plan vador`
 * command. Argument and document errors are thrown while the spec is being built, before there is
 * anything to file.
 */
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
#include "shortcuts/object_rows.h"
#include "shortcuts/vocabulary.h"

namespace vellora::shortcuts {
namespace {

// What a rule's targets name, and the operation it gives.
struct OperationAction {
  // Chooses the text a rule is compared with: the `api-registrars` rule is tested against the
  // object word's domain, so it serves every word of that domain, while a kWords rule sees the
  // word itself.
  Targets targets;
  std::string_view operation;
};

// Rules read the verb trimmed; an empty list holds every word.
using OperationRule = cli::BasicRow<OperationAction>;

// The first rule that matches gives the operation; the last one matches everything.
constexpr OperationRule kOperationRules[] = {
    {.verbs = "move", .targets = "role", .handler = {Targets::kWords, "move"}},
    {.verbs = "assign", .targets = "role", .handler = {Targets::kWords, "assign"}},
    {.verbs = "save modify update editSave", .targets = "role", .handler = {Targets::kWords, "update"}},
    {.verbs = "purge", .targets = "object", .handler = {Targets::kWords, "physical-purge"}},
    {.verbs = "update modify editSave", .targets = "object", .handler = {Targets::kWords, "update"}},
    {.verbs = "update editSave modify", .targets = "view", .handler = {Targets::kWords, "update"}},
    {.verbs = "update modify save", .targets = "api-registrars", .handler = {Targets::kDomains, "update"}},
    {.verbs = "update modify editSave save",
     .targets = "validationRule",
     .handler = {Targets::kWords, "update"}},
    {.verbs = "update modify editSave save",
     .targets = "customSetting",
     .handler = {Targets::kWords, "update"}},
    {.verbs = "create register", .targets = "", .handler = {Targets::kWords, "create"}},
    {.verbs = "delete remove", .targets = "", .handler = {Targets::kWords, "delete"}},
    {.verbs = "enable activate", .targets = "", .handler = {Targets::kWords, "activate"}},
    {.verbs = "disable deactivate", .targets = "", .handler = {Targets::kWords, "deactivate"}},
    {.verbs = "", .targets = "", .handler = {Targets::kWords, "upsert"}},
};

}  // namespace

void PlanShortcut(std::ostream& out, std::ostream& err, const std::string& cwd,
                  const std::string& project_path, const std::string& domain, const nlohmann::json& spec,
                  const std::string& operation) {
  // Checked ahead of Marshal so that the error can quote the offending text.
  if (std::optional<std::string> bad = jsonx::FirstInvalidUTF8(spec))
    throw Error(fmt::format("vellora plan vador: {} is not valid UTF-8", base::Quote(*bad)));
  std::string text = jsonx::Marshal(spec);  // throws before anything is sent
  // The words are positional: project path, domain, spec text, operation. An empty project path is
  // still passed, which keeps the later words in their places.
  metadataverbs::Handle(cli::Invocation::From(
      {"plan", "vador", project_path, domain, std::move(text), operation}, out, err, cwd));
}

nlohmann::json ReadShortcutSpec(std::string_view arg, std::string_view label, const std::string& cwd) {
  nlohmann::json spec = metadata::ParseObject(arg, label, cwd);
  // A document holding null would otherwise become a spec that builders add keys to.
  if (!spec.is_object()) throw Error(fmt::format("{}: request body must be a JSON object", label));
  return spec;
}

// Specific rules stand before the general ones, so the object word can change the result: `save
// role` gives update, but `save object` matches no object rule and ends at upsert.
std::string ShortcutOperation(std::string_view verb, std::string_view object_word) {
  std::string trimmed_verb = base::TrimSpace(verb);
  // The verb is trimmed here because the search compares it as given; the object word goes in as
  // typed, since FindByObjectWord trims it only to find the domain.
  const OperationRule* rule = FindByObjectWord(kOperationRules, trimmed_verb, object_word);
  // The last rule matches every verb, so a rule is always found.
  return std::string(rule != nullptr ? rule->handler.operation : "upsert");
}

// Tries three argument forms in order: a JSON document first, an id followed by a document, then,
// for delete alone, plain positional values. Anything after the document is ignored.
Plan ShortcutBodySpec(const SpecInput& input) {
  const std::vector<std::string>& args = input.args;
  std::string label = fmt::format("vellora {} {}", input.verb, input.objectWord);
  std::string operation = ShortcutOperation(input.verb, input.objectWord);
  if (!args.empty() && LooksLikeShortcutJSONArg(args[0])) {
    return {ReadShortcutSpec(args[0], label, input.cwd), std::move(operation)};
  }
  if (args.size() >= 2 && LooksLikeShortcutJSONArg(args[1])) {
    nlohmann::json spec = ReadShortcutSpec(args[1], label, input.cwd);
    // An id inside the document wins: `a1 {"id":"b2"}` keeps b2, and a1 is used only when the
    // document has no id key, even a null one.
    if (!spec.contains("id") && !IsBlankShortcutArg(args[0])) spec["id"] = args[0];
    return {std::move(spec), std::move(operation)};
  }
  // From here on there is no document, and only `delete` can do without one. `remove` is turned
  // away too, although ShortcutOperation maps it to the same operation.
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
  // Position decides the meaning, so a blank holds a place without adding a key: `a1 "" r9`
  // becomes id a1 and replaceId r9. Values are stored as typed; the blank test does not trim them.
  if (args.size() >= 2 && !IsBlankShortcutArg(args[1])) spec["objectId"] = args[1];
  if (args.size() >= 3 && !IsBlankShortcutArg(args[2])) spec["replaceId"] = args[2];
  return {std::move(spec), std::move(operation)};
}

}  // namespace vellora::shortcuts
