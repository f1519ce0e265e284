#include "modules/generic.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/gotext.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "config/config.h"
#include "jsonx/jsonx.h"
#include "provider/provider.h"
#include "shortcuts/report.h"

namespace vellora::modules {
namespace {

using nlohmann::json;

// The body of a table row: the second word read as a JSON object, or the delete-by-id body.
json GenericBody(const std::string& verb, const std::string& module, const std::vector<std::string>& args,
                 const std::string& cwd) {
  const bool is_delete = verb == "delete";
  const std::string usage = fmt::format("vellora delete {} <projectPath> <id|encodedBodyJson>", module);
  if (args.size() < 2 || args[1].empty()) {
    // A delete never posts an empty body: the service could read it as "everything" or "nothing".
    if (is_delete) throw Error(usage);
    return json::object();
  }
  const std::string& word = args[1];
  if (is_delete && base::TrimSpace(word).empty()) throw Error(usage);
  json body;
  try {
    body = jsonx::ParseEncodedObject(word, verb + " " + module, cwd);
  } catch (const Error&) {
    // Only a plain word is an id: a file that cannot be read or JSON that does not parse is an
    // error, never the id of the record to delete.
    if (!is_delete || provider::LooksLikeJSONArg(word)) throw;
    // The JSON writer would send U+FFFD in place of the bytes, naming another record.
    if (!base::ValidUTF8(word))
      throw Error(fmt::format("vellora delete {}: id {} is not valid UTF-8", module, base::Quote(word)));
    return json{{"id", word}, {module + "id", word}};
  }
  if (is_delete && body.empty()) throw Error(usage);
  return body;
}

}  // namespace

std::string ProjectPath(const std::vector<std::string>& args, const std::string& cwd) {
  if (args.empty() || args[0].empty()) return cwd;
  return base::AbsPath(args[0], cwd);
}

base::TypedPath TypedProjectPath(const std::vector<std::string>& args, const std::string& cwd) {
  std::string open = ProjectPath(args, cwd);
  return {args.empty() || args[0].empty() ? open : args[0], std::move(open)};
}

void CallGenericWithPrinter(std::string_view base, std::string_view path, const std::string& verb,
                            const std::string& module, ResponsePrinter printer,
                            const std::vector<std::string>& args, std::ostream& out, const std::string& cwd) {
  const std::string project = ProjectPath(args, cwd);
  json body = GenericBody(verb, module, args, cwd);
  config::Config cfg = config::Load(TypedProjectPath(args, cwd));
  printer(out, project, cfg, base, path, body);
}

void HandleReportShortcut(std::string_view base, std::string_view path, const std::string& verb,
                          const std::string& module, const std::vector<std::string>& args, std::ostream& out,
                          const std::string& cwd) {
  const std::string project = ProjectPath(args, cwd);
  std::vector<std::string> spec_args;
  if (args.size() > 1) spec_args.assign(args.begin() + 1, args.end());
  json body = shortcuts::NormalizeReportShortcut(verb, module, spec_args, cwd);  // before the configuration
  config::Config cfg = config::Load(TypedProjectPath(args, cwd));
  PostClass(out, project, cfg, base, path, body);
}

}  // namespace vellora::modules
