/*
 * Publishes one Java class below backend/ as a timer record on the setup service and keeps the
 * returned id and version in its config.json. PublishJavaResource checks and formats the local
 * file, loads the configuration, then lets Meridane take the project or posts to the validate and
 * save paths itself. Both posts send the same `record`. `resource_config` brings the recorded id
 * in and takes the saved id out, which makes the next run an update. A refused validation or save
 * prints a JSON result before it throws.
 */
#include "highcode/triggers/timer_publish.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "base/contained.h"
#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "config/config.h"
#include "console/guarded.h"
#include "highcode/code_resource_files.h"
#include "highcode/code_resource_lookup.h"
#include "highcode/format_command.h"
#include "highcode/java_structure.h"
#include "highcode/publish_validate.h"
#include "highcode/resource_name.h"
#include "highcode/result_rules.h"
#include "jsonx/writer.h"
#include "modules/request.h"

namespace vellora::highcode {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Stays "timer" whatever `directory` and `path_word` the caller passes: rules, validation and
// printed results use it, the paths do not.
constexpr std::string_view kResource = "timer";

// The project as the user typed it (untrimmed), else the working directory.
std::string TimerProject(const std::vector<std::string>& args, const std::string& cwd) {
  if (args.size() < 2) return cwd;
  const std::string& word = args[1];
  if (base::TrimSpace(word).empty() || word.starts_with("--")) return cwd;
  return word;
}

[[noreturn]] void PolicyFailure(const std::vector<std::string>& violations) {
  throw Error(fmt::format("timer source violates Vellora policy: {}", fmt::join(violations, "; ")));
}

// The whole-class rule on the file and the fragment rule on its trimmed marked body.
void CheckTimerPolicy(const std::string& source_file, const std::string& name, std::ostream& err) {
  // Violations of the class rule throw before a warning is printed; warnings then appear even if
  // the fragment check below still refuses the source.
  JavaPolicyResult whole = JavaSourceStructurePolicy(base::ReadFile(source_file), name);
  if (!whole.violations.empty()) PolicyFailure(whole.violations);
  for (const std::string& warning : whole.warnings)
    err << "Vellora timer source warning: " << warning << '\n';
  std::vector<std::string> fragment =
      JavaFragmentTypePolicyViolations(base::TrimSpace(ReadMarkedSource(source_file)), kResource);
  if (!fragment.empty()) PolicyFailure(fragment);
}

// The detail of the record `id` names, or nullopt when it cannot be read: a missing detail only
// changes the version.
std::optional<json> TimerDetail(const std::string& project, const config::Config& cfg,
                                const std::string& path, const std::string& id) {
  try {
    return SetupSvcDetail(project, cfg, path, json(id), "timer detail");
  } catch (const Error&) {
    return std::nullopt;
  }
}

}  // namespace

// `directory` is the folder below backend/ and `path_word` the segment after /api/; neither is
// derived from the other. With directory "jobs", path_word "job" and the name "a/Nightly", the
// source is backend/jobs/a/Nightly/Nightly.java and the requests go to /api/job/detail,
// /api/job/validate and /api/job/save.
void PublishJavaResource(std::string_view directory, std::string_view path_word,
                         const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                         const std::string& cwd) {
  if (args.empty()) throw Error("vellora publish <resource> <name>");
  const std::string& typed = args[0];
  CheckResourceName(typed);
  const std::string name = base::PathBase(typed);
  const std::string typed_project = TimerProject(args, cwd);
  const std::string source_name = base::JoinPaths("backend", std::string(directory), typed, name + ".java");
  // Files are opened in the resolved folder; what is printed names the project as typed.
  const std::string project = base::AbsPath(typed_project, cwd);
  const std::string folder = base::JoinPaths(project, "backend", std::string(directory), typed);
  // Nothing is read from, or written back to, a file that a link puts outside the project.
  const std::string source_file =
      base::ContainedPath(project, base::JoinPaths(folder, name + ".java"), "read");
  const std::string config_path =
      base::ContainedPath(project, base::JoinPaths(folder, "config.json"), "read");

  CheckTimerPolicy(source_file, name, err);
  JavaFormatResult format = FormatJavaFileBeforePublish(base::JoinPaths(typed_project, source_name),
                                                        kResource, typed, typed_project, cwd);
  // Read again because the formatter has had the file since the policy check; the text sent is
  // what is on disk now.
  const std::string source = base::TrimSpace(ReadMarkedSource(source_file));
  json resource_config = ReadPublishConfig(config_path);
  // Refuses before the save: an id that could not be written back afterwards would be lost to the
  // next publish.
  CheckPublishConfigWritable(config_path);
  const config::Config cfg = config::Load(base::TypedPath{typed_project, project});
  if (PublishThroughMeridane(project, cfg, kResource, name, source, config_path, resource_config, out, err)) {
    return;
  }

  const std::string api = fmt::format("/api/{}", path_word);
  const json recorded_id = ConfigID(resource_config);
  const std::string id_text = modules::AnyString(recorded_id);
  const bool exists = !id_text.empty();
  std::optional<json> detail;
  if (exists) detail = TimerDetail(project, cfg, api + "/detail", id_text);
  const std::string version =
      base::TrimSpace(HighCodePublishVersion(resource_config, detail ? &*detail : nullptr, exists));

  // The source is escaped once here and the same record goes to validation and save, so what was
  // validated is what is saved; the trigger publish escapes for the save alone.
  json record = {
      {"id", recorded_id}, {"name", name}, {"source", EscapedJavaSource(source)}, {"folderId", "wgd"}};
  if (!version.empty()) record["version"] = version;

  // Declared outside the try, so the handler can print whatever answer had arrived; it is still
  // null when none did.
  json validation;
  try {
    ValidateRemoteCustomCode(project, cfg, kResource, api + "/validate", record, validation);
  } catch (const Error&) {
    jsonx::Print(out,
                 PublishResult({{"status", "blocked_remote_validation"},
                                {"resource", kResource},
                                {"name", name},
                                {"remoteValidation", AnswerMember(validation)}}),
                 jsonx::kIndentedUnescaped);
    console::CheckWritten(out);
    throw;
  }
  err << "Remote Vellora timer validation passed; posting, please wait...\n";

  json saved = json::object();
  // A request that throws here leaves without a printed result; only an answer that reports a
  // failure gets the publish_failed one, and config.json is not written in either case.
  modules::PostClassResponse(project, cfg, "setup", api + "/save", record, saved);
  if (!VelloraResponseFailure(saved).empty()) {
    jsonx::Print(out,
                 PublishResult({{"status", "publish_failed"},
                                {"resource", kResource},
                                {"name", name},
                                {"remoteValidation", AnswerMember(validation)},
                                {"saveResponse", AnswerMember(saved)}}),
                 jsonx::kIndentedUnescaped);
    console::CheckWritten(out);
    throw ResponseFailureError("Vellora timer save failed", saved);
  }

  // Timers have no name look-up: an id that is not kept makes the next publish create another.
  std::exception_ptr keep_failure;
  // The id may sit in a nested wrapper of the answer. When none is found, config.json is left
  // alone and the result still says published.
  if (const std::string saved_id = RecursiveStringValue(saved, "id"); !saved_id.empty()) {
    resource_config["id"] = saved_id;
    // The version that was sent goes in first; the reread below supplies what the service holds
    // after the save, or empty text if the detail cannot be read.
    if (!version.empty()) resource_config["version"] = version;
    try {
      const PublishedRecord record{
          .kind = std::string(kResource),
          .name = typed,
          .shownConfig = base::JoinPaths(typed_project, "backend", std::string(directory), typed, "config.json"),
          .goOn = PublishCommand(kResource, typed, typed_project)};
      KeepSavedRecord(config_path, resource_config, record, [&] {
        std::optional<json> saved_detail = TimerDetail(project, cfg, api + "/detail", saved_id);
        return saved_detail ? HighCodeRecordVersion(*saved_detail) : std::string();
      });
    } catch (const Error&) {
      keep_failure = std::current_exception();
    }
  }

  // Printed before the held failure is thrown, since the record is saved whether or not
  // config.json could take its id.
  jsonx::Print(out,
               PublishResult({{"status", "published"},
                              {"resource", kResource},
                              {"name", name},
                              {"localFormat", JavaFormatResultJSON(format)},
                              {"remoteValidation", AnswerMember(validation)},
                              {"saveResponse", AnswerMember(saved)}}),
               jsonx::kIndentedUnescaped);
  console::CheckWritten(out);
  if (keep_failure) std::rethrow_exception(keep_failure);
}

}  // namespace vellora::highcode
