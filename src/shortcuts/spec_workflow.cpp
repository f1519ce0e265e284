// Workflow-rule shortcuts: the reads, one GET each on MetadataService, and the plan specs of the
// writes.
#include <fmt/format.h>

#include "base/error.h"
#include "base/unicode.h"
#include "base/url.h"
#include "cli/invocation.h"
#include "metadata/connection.h"
#include "metadata/values.h"
#include "shortcuts/spec.h"
#include "shortcuts/vocabulary.h"

namespace vellora::shortcuts {
namespace {

constexpr std::string_view kWord = "workflow";
// The list address; a single workflow is this path plus "/" and its id.
constexpr std::string_view kWorkflowsPath = "/metadata/v1/workflows";

// Treats no argument and a blank first one alike.
bool FirstIsMissing(const std::vector<std::string>& args) {
  return args.empty() || IsBlankShortcutArg(args[0]);
}

}  // namespace

void HandleWorkflowReadShortcut(const ShortcutCall& call) {
  std::string verb = base::TrimSpace(call.verb);
  // The client first: a broken configuration is reported before the arguments are judged.
  metadata::Client c = metadata::NewClient({call.projectPath}, call.cwd, call.err).first;
  const std::vector<std::string>& args = call.rest;
  std::string path(kWorkflowsPath);
  // These three verbs address one workflow and need exactly one id, which becomes a path segment.
  // The others read the list, with at most one optional filter.
  if (cli::InList("detail editInfo validDelete", verb)) {
    std::string usage = fmt::format("vellora {} workflow <projectPath> <workflow-id>", verb);
    if (args.size() != 1 || IsBlankShortcutArg(args[0])) throw Error(usage);
    path.append("/").append(base::IdSegment(base::TrimSpace(args[0]), usage));
  } else {
    if (args.size() > 1)
      throw Error(fmt::format("vellora {} workflow <projectPath> [object-id-or-filter]", verb));
    // A blank filter leaves the path without a query. "Account" gives
    // "/metadata/v1/workflows?filter=Account"; encoding keeps characters such as "&" inside the
    // value.
    if (!FirstIsMissing(args))
      path.append("?").append(base::EncodeForm({{"filter", {base::TrimSpace(args[0])}}}));
  }
  c.WriteJSON(call.out, "GET", path);
}

// A leading document becomes the whole spec for any verb. After that, create, the saving verbs and
// the verbs that need only an id have their own forms, and the rest go to ShortcutBodySpec.
Plan WorkflowShortcutSpec(const SpecInput& input) {
  const std::vector<std::string>& args = input.args;
  std::string operation = ShortcutOperation(input.verb, kWord);
  std::string label = fmt::format("vellora {} {}", input.verb, kWord);
  if (!args.empty() && LooksLikeShortcutJSONArg(args[0])) {
    return {ReadShortcutSpec(args[0], label, input.cwd), std::move(operation)};
  }
  std::string verb = base::TrimSpace(input.verb);
  if (verb == "create") {
    if (args.size() < 3) {
      throw Error(
          "vellora create workflow <projectPath> <targetObjectId> <name> <encodedOptionsJson> now creates a "
          "MetadataService plan");
    }
    // The options are read first, so the target and name from the command line replace any the
    // document carries.
    nlohmann::json spec = ReadShortcutSpec(args[2], "vellora create workflow", input.cwd);
    std::string target = base::TrimSpace(args[0]);
    // The service reads the target under either spelling, depending on its version.
    spec["targetobjectid"] = target;
    spec["targetObjectId"] = target;
    spec["name"] = base::TrimSpace(args[1]);
    return {std::move(spec), "create"};
  }
  if (cli::InList("save modify update editSave", verb)) {
    if (FirstIsMissing(args)) {
      throw Error(
          fmt::format("vellora {} workflow <projectPath> <workflowId|encodedWorkflowJson> "
                      "[encodedOptionsJson] now creates "
                      "a MetadataService plan",
                      input.verb));
    }
    // With an id and a document, the id is added only if the document has no value under "id",
    // "workflowId" or "objid". For example, "w1" beside {"objid": "w2"} leaves the spec addressing
    // w2.
    if (args.size() > 1 && LooksLikeShortcutJSONArg(args[1])) {
      nlohmann::json spec = ReadShortcutSpec(args[1], label, input.cwd);
      if (metadata::FirstShortcutValue(spec, {"id", "workflowId", "objid"}).empty())
        spec["id"] = base::TrimSpace(args[0]);
      return {std::move(spec), std::move(operation)};
    }
    return {{{"id", base::TrimSpace(args[0])}}, std::move(operation)};
  }
  if (cli::InList("delete remove enable disable activate deactivate", verb)) {
    if (FirstIsMissing(args)) {
      throw Error(fmt::format(
          "vellora {} workflow <projectPath> <workflowId> now creates a MetadataService plan", input.verb));
    }
    // The spec is the same for all six verbs; only the operation from ShortcutOperation can tell
    // them apart.
    return {{{"id", base::TrimSpace(args[0])}}, std::move(operation)};
  }
  return ShortcutBodySpec({input.verb, kWord, args, input.cwd});
}

}  // namespace vellora::shortcuts
