/*
 * Answers the read and delete verbs of classes, timers and triggers from a table. The project's
 * configuration decides first whether the verb is handled here; then the matching row supplies the
 * fixed form fields, the need for an id and the mutating flag, and a single ExecuteForm call
 * produces the receipt to print. A further verb of the same shape needs only another row.
 */
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <span>
#include <string_view>

#include "base/error.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "config/config.h"
#include "highcode/meridane/publish.h"
#include "meridaneaction/resources.h"
#include "modules/generic.h"

namespace vellora::highcode {
namespace {

using meridaneaction::Values;

// How a verb reaches the resource's Action page.
enum class IdUse { kNone, kRead, kDelete };

struct FormField {
  std::string_view key;
  std::string_view value;
};

// What a verb row posts to the resource's Action page.
struct RemoteAction {
  // Refers to the constexpr arrays below without owning them; their static storage keeps the view
  // valid.
  std::span<const FormField> form;  // without the id
  IdUse id;
  bool mutating;
};
using RemoteVerb = cli::BasicRow<RemoteAction>;

constexpr FormField kListForm[] = {
    {"m", "list"},        {"shownum", "2000"}, {"showpage", "1"}, {"rptcond", "lastmodifydate"},
    {"rptorder", "desc"},
};
constexpr FormField kPullListForm[] = {{"m", "list"}};
constexpr FormField kDetailForm[] = {{"m", "detail"}};
constexpr FormField kDeleteForm[] = {{"m", "delete"}};

constexpr RemoteVerb kRemoteVerbs[] = {
    {.verbs = "get", .handler = {kListForm, IdUse::kNone, false}},
    {.verbs = "pullList", .handler = {kPullListForm, IdUse::kNone, false}},
    {.verbs = "pull", .handler = {kDetailForm, IdUse::kRead, false}},
    {.verbs = "detail", .handler = {kDetailForm, IdUse::kRead, false}},
    {.verbs = "delete", .handler = {kDeleteForm, IdUse::kDelete, true}},
};

}  // namespace

bool MeridaneCodeRemote(const std::string& verb, std::string_view kind, const std::vector<std::string>& args,
                        std::ostream& out, const std::string& cwd) {
  const std::string project = modules::ProjectPath(args, cwd);
  config::Config configuration = config::Load(modules::TypedProjectPath(args, cwd));
  // Checked before the verb is looked up, so an unknown verb on a project that is not meridane
  // gives false instead of an error.
  if (!configuration.settings().IsMeridane()) return false;
  if (const RemoteVerb* found = cli::Find(kRemoteVerbs, verb, "")) {
    const RemoteAction& row = found->handler;
    Values form;
    for (const FormField& field : row.form) form[std::string(field.key)] = {std::string(field.value)};
    if (row.id != IdUse::kNone) {
      // A delete never goes out with a blank id: the page could read it as no record or all.
      bool missing = args.size() < 2 || (row.id == IdUse::kDelete && base::TrimSpace(args[1]).empty());
      // The two messages differ because the conditions do: a read fails only when the id word is
      // absent, a delete also when it is blank. With args {"proj", " "}, pull goes on and delete
      // stops here.
      if (missing && row.id == IdUse::kDelete)
        throw Error(fmt::format("vellora delete {} <projectPath> <id>", kind));
      if (missing) throw Error(fmt::format("vellora {} {} <projectPath> <id>", verb, kind));
      form["id"] = {args[1]};
    }
    PrintReceipt(out, meridaneaction::ExecuteForm(project, configuration, std::string(kind), verb, form,
                                                  row.mutating));
    return true;
  }
  // Ends by throwing, which is why no value is returned after it.
  cli::UnsupportedAction(fmt::format("meridane {}", kind), verb);
}

}  // namespace vellora::highcode
