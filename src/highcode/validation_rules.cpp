/*
 * Turns the words of a validationRule command into one JSON body and posts it to the setup
 * service. HandleValidationRule chooses by verb: get, create and delete build their bodies here,
 * and other verbs go through the endpoint table to the generic call. Each of the three finishes
 * its body before PostValidationRule loads the configuration, so a missing or blank word fails
 * with nothing sent. Both routes print through modules::PostClass.
 */
#include "highcode/validation_rules.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "config/config.h"
#include "jsonx/jsonx.h"
#include "modules/endpoints.h"
#include "modules/generic.h"
#include "modules/request.h"

namespace vellora::highcode {
namespace {

using nlohmann::json;

constexpr std::string_view kValidationRuleModule = "validationRule";
constexpr std::string_view kValidationRuleQueryPath = "/api/validateRule/queryByPrefix";
constexpr std::string_view kValidationRuleSavePath = "/api/validateRule/save";
constexpr std::string_view kDeletePath = "/api/validateRule/delete";
constexpr std::string_view kCreateLabel = "create validationRule";

constexpr const char* kCreateUsage =
    "vellora create validationRule <projectPath> <objectPrefix> [ruleName] [ruleContent] [errorMessage]";
constexpr const char* kCreateWordsUsage =
    "vellora create validationRule <projectPath> <objectPrefix> <ruleName> <ruleContent> <errorMessage>";
constexpr const char* kInteractiveRefusal =
    "interactive validationRule creation is not implemented in the kiv CLI; provide <ruleName> <ruleContent> "
    "<errorMessage> or @body.json";

// The new rule from its four words, already trimmed; it starts inactive.
json CreateBody(const std::string& prefix, const std::string& name, const std::string& formula,
                const std::string& message) {
  // The same text goes out under several keys: prefix "a01" fills objid, prefix and objectPrefix
  // at the top and objId inside "validate". "isactive" is the text "false", not a JSON boolean.
  return {{"objid", prefix},
          {"prefix", prefix},
          {"objectPrefix", prefix},
          {"validate",
           {{"name", name},
            {"ruleName", name},
            {"functionCode", formula},
            {"ruleContent", formula},
            {"errorMessage", message},
            {"isactive", "false"},
            {"objId", prefix}}}};
}

// Chooses between a ready JSON body and separate words by argument count and first character.
// args[0] is the project, so every count here is one more than the words that describe the rule.
json CreateRequest(const std::vector<std::string>& args, const std::string& cwd) {
  if (args.size() < 2) throw Error(kCreateUsage);
  const std::string first = base::TrimSpace(args[1]);
  if (args.size() == 2) {
    try {
      // A lone word can only be a body. A bare prefix such as a01 does not parse, and any Error
      // from the reader, whatever its cause, is replaced by the refusal that names the accepted
      // forms.
      return jsonx::ParseEncodedObject(first, kCreateLabel, cwd);
    } catch (const Error&) {
      throw Error(kInteractiveRefusal);
    }
  }
  // With more words present, the marker alone decides: words after the body are not read, and the
  // reader's own error reaches the user unchanged.
  if (first.starts_with("@") || first.starts_with("{"))
    return jsonx::ParseEncodedObject(first, kCreateLabel, cwd);
  // Five is the project plus four words. Three or four arguments end here with the usage text; a
  // sixth and later ones are not read.
  if (args.size() < 5) throw Error(kCreateWordsUsage);
  std::string words[4];
  for (size_t i = 0; i < 4; ++i) {
    // i + 1 skips the project. The check follows the trimming, so a quoted "  " counts as missing.
    words[i] = base::TrimSpace(args[i + 1]);
    if (words[i].empty()) throw Error("objectPrefix, ruleName, ruleContent, and errorMessage are required");
  }
  return CreateBody(words[0], words[1], words[2], words[3]);
}

// The trimmed second argument, required.
std::string RequiredWord(const std::vector<std::string>& args, std::string_view usage,
                         std::string_view blank) {
  // Too few arguments give the usage text, while a word that is present but blank gives its own
  // message.
  if (args.size() < 2) throw Error(std::string(usage));
  std::string word = base::TrimSpace(args[1]);
  if (word.empty()) throw Error(std::string(blank));
  return word;
}

}  // namespace

void PostValidationRule(const base::TypedPath& project, std::string_view path, const json& body,
                        std::ostream& out) {
  // The configuration is read anew for each post and kept in a local that outlives the PostClass
  // call using it.
  config::Config cfg = config::Load(project);
  modules::PostClass(out, project.open, cfg, "setup", path, body);
}

void ValidationRuleGet(const std::vector<std::string>& args, std::ostream& out, const std::string& cwd) {
  std::string prefix = RequiredWord(args, "vellora get validationRule <projectPath> <objectPrefix>",
                                    "objectPrefix is required");
  PostValidationRule(modules::TypedProjectPath(args, cwd), kValidationRuleQueryPath,
                     json{{"prefix", prefix}, {"objectPrefix", prefix}}, out);
}

void ValidationRuleCreate(const std::vector<std::string>& args, std::ostream& out, const std::string& cwd) {
  json body = CreateRequest(args, cwd);
  PostValidationRule(modules::TypedProjectPath(args, cwd), kValidationRuleSavePath, body, out);
}

void ValidationRuleDelete(const std::vector<std::string>& args, std::ostream& out, const std::string& cwd) {
  std::string id =
      RequiredWord(args, "vellora delete validationRule <projectPath> <ruleId>", "ruleId is required");
  // The id is sent under both keys with the same value, as get does with its prefix.
  PostValidationRule(modules::TypedProjectPath(args, cwd), kDeletePath,
                     json{{"id", id}, {"validationRuleId", id}}, out);
}

void HandleValidationRule(const cli::Invocation& inv) {
  using CommandFn = void (*)(const std::vector<std::string>&, std::ostream&, const std::string&);
  constexpr cli::BasicRow<CommandFn> kCommands[] = {{"get", "", ValidationRuleGet},
                                                    {"create", "", ValidationRuleCreate},
                                                    {"delete", "", ValidationRuleDelete}};
  // The local table is searched first, so an endpoint row for get, create or delete would not be
  // reached from here.
  if (const auto* row = cli::Find(kCommands, inv.verb, "")) return row->handler(inv.rest, inv.out, inv.cwd);
  const modules::Endpoint* row = modules::FindEndpoint(kValidationRuleModule, inv.verb);
  // This call has to leave by throwing, because row is dereferenced right after it.
  if (row == nullptr) cli::UnsupportedAction("validationRule", inv.verb);
  modules::CallGenericWithPrinter(row->base, row->path, inv.verb, std::string(kValidationRuleModule),
                                  modules::PostClass, inv.rest, inv.out, inv.cwd);
}

}  // namespace vellora::highcode
