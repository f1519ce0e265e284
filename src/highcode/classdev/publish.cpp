/*
 * Publishes one class and proves that the gateway stored it. PublishClassResourceWith runs the
 * fixed sequence: policy check, formatting, local validation or accepted evidence, remote
 * validation, save, readback, and last the update of config.json. The steps argument supplies
 * option parsing, local validation and the gateway address, so the sequence can run with others.
 * The digest of the formatted source ties the stages together: evidence must carry it and the
 * readback must reproduce it. Failures are thrown, and where there is a result to show, a JSON
 * record is printed to `out` first.
 */
#include "highcode/classdev/publish.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "base/contained.h"
#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "console/guarded.h"
#include "highcode/classdev/publish_record.h"
#include "highcode/classdev/validate.h"
#include "highcode/classdev/workflow.h"
#include "highcode/code_resource_files.h"
#include "highcode/code_resource_lookup.h"
#include "highcode/format_command.h"
#include "highcode/java_structure.h"
#include "highcode/publish_validate.h"
#include "highcode/resource_name.h"
#include "highcode/result_rules.h"
#include "httpclient/saved_record.h"
#include "httpclient/transport.h"
#include "jsonx/text.h"
#include "jsonx/writer.h"
#include "modules/generic.h"
#include "modules/request.h"

namespace vellora::highcode {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using MemberList = std::vector<std::pair<std::string, ordered_json>>;

ClassPublishOptions ParseWorkflowOptions(const std::vector<std::string>& args, const std::string& cwd) {
  NamedClassDevOptions parsed = ParseNamedClassDevOptions(args, cwd, cwd);
  ClassDevOptions& o = parsed.options;
  return {parsed.name,          o.projectPath, o.compilerHome, o.javaHome,
          o.validationEvidence, o.workingDir,  o.projectTyped};
}

ClassLocalValidation ValidateLocally(const ClassPublishOptions& o) {
  // ClassDevOptions is filled by position and its six members are all strings, so reordering them
  // in the struct would still compile and mix up the paths here.
  ClassValidationOutcome outcome = ValidateClass(
      o.name, {o.project, o.compilerHome, o.javaHome, o.validationEvidence, o.workingDir, o.projectTyped});
  // The failure travels beside the record instead of being thrown, so the publish can print the
  // record before it rethrows.
  return {ClassValidationResultJSON(outcome.result), outcome.error};
}

// The set used by the real command; PublishClassResource binds it.
constexpr ClassPublishSteps kClassWorkflowSteps{ParseWorkflowOptions, ValidateLocally, ClassPublishBaseURL};

// Tried in this order when the source is looked for in a detail answer; the first key with a text
// that is not empty wins.
constexpr const char* kSourceKeys[] = {"source", "triggerSource", "sourcecode"};

std::string MarkedRegion(const std::string& source_file) {
  return base::TrimSpace(ReadMarkedSource(source_file));
}

// The accepted evidence record, or the evidence failure.
ordered_json AcceptedEvidence(const std::string& path, const std::string& name, const std::string& digest) {
  std::string text;
  try {
    text = base::ReadFile(path);
  } catch (const std::exception&) {
    // Takes only a prefix and works on the exception being handled, so it belongs inside a catch
    // block.
    RethrowWrapped("cannot read validation evidence: ");
  }
  ordered_json evidence = DecodeValidationEvidence(text);
  // All three must hold, so evidence for another class, or for a source edited since, is refused.
  // A member that is absent reads as null here, equals none of the expected values and so is
  // refused too.
  if (evidence["valid"] != true || evidence["className"] != name || evidence["sourceSha256"] != digest) {
    throw Error(
        fmt::format("validation evidence is not passed or does not match the current {} source", name));
  }
  return evidence;
}

std::string FirstReadbackSource(const json& detail) {
  for (const char* key : kSourceKeys) {
    std::string source = RecursiveStringValue(detail, key);
    if (!source.empty()) return source;
  }
  return "";
}

}  // namespace

void PublishClassResource(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                          const std::string& cwd) {
  PublishClassResourceWith(kClassWorkflowSteps, args, out, err, cwd);
}

void HandleClassPublish(const cli::Invocation& inv) {
  PublishClassResource(inv.rest, inv.out, inv.err, inv.cwd);
}

void PublishClassResourceWith(const ClassPublishSteps& steps, const std::vector<std::string>& args,
                              std::ostream& out, std::ostream& err, const std::string& cwd) {
  ClassPublishOptions options;
  try {
    options = steps.parseOptions(args, cwd);
  } catch (const std::exception&) {
    RethrowWrapped("vellora publish classes <name> [projectPath]: ");
  }
  const std::string& name = options.name;
  // The class folder is one element below backend/classes/; ".." would leave it.
  CheckResourceName(name);
  const std::string folder = base::JoinPaths(options.project, "backend", "classes", name);
  // Nothing is read from, or written back to, a file that a link puts outside the project.
  const std::string source_file =
      base::ContainedPath(options.project, base::JoinPaths(folder, name + ".java"), "read");
  const std::string config_path =
      base::ContainedPath(options.project, base::JoinPaths(folder, "config.json"), "read");

  // The policy is checked before the formatter runs, so a refused class keeps its file as the user
  // wrote it.
  const std::string region = MarkedRegion(source_file);
  JavaPolicyResult policy = JavaSourceStructurePolicy(region, name);
  if (!policy.violations.empty()) {
    ordered_json record =
        ClassPolicyRecord(name, source_file, SourceDigest(region), policy.violations, policy.warnings);
    jsonx::Print(out, PublishResult({{"status", "blocked_local_validation"}, {"validation", record}}),
                 jsonx::kIndentedUnescaped);
    console::CheckWritten(out);
    throw Error(fmt::format("class source violates Vellora policy: {}", fmt::join(policy.violations, "; ")));
  }
  JavaFormatResult format = FormatJavaFileBeforePublish(source_file, "classes", name, options.project);
  // Read again because formatting may have rewritten the file. `region` is out of date from here
  // on; validation, saving and the digest all use `source`.
  const std::string source = MarkedRegion(source_file);
  const config::Config cfg = config::Load(base::TypedPath{
      options.projectTyped.empty() ? options.project : options.projectTyped, options.project});

  ordered_json local;
  // Evidence takes the place of the local validation run. It is compared with the formatted
  // source, so evidence made before formatting changed the text no longer matches. A relative
  // evidence path is taken from `cwd`.
  if (!options.validationEvidence.empty()) {
    local = AcceptedEvidence(base::AbsPath(options.validationEvidence, cwd), name, SourceDigest(source));
  } else {
    ClassLocalValidation validation = steps.validate(options);
    if (validation.error) {
      jsonx::Print(out,
                   PublishResult({{"status", "blocked_local_validation"}, {"validation", validation.record}}),
                   jsonx::kIndentedUnescaped);
      console::CheckWritten(out);
      // Rethrows the validation's own exception, so its type and text reach the caller unchanged.
      std::rethrow_exception(validation.error);
    }
    local = std::move(validation.record);
  }
  // The value the readback must reproduce. On the evidence path it has already been compared with
  // the digest of `source`.
  const std::string digest = local.value("sourceSha256", "");

  json resource_config = ReadPublishConfig(config_path);
  // Checked before anything is sent, because the id is written back only at the end: a failure
  // found then would leave the class saved remotely with no id in the project.
  CheckPublishConfigWritable(config_path);
  // True means the publish was handled there, so none of the gateway steps below run.
  if (PublishThroughMeridane(options.project, cfg, "classes", name, source, config_path, resource_config, out,
                             err)) {
    return;
  }

  const std::string gateway = steps.gatewayBase(cfg);
  // Tested ahead of the gateway requests below, so a missing login is reported in its own words.
  if (modules::ChooseToken(cfg).empty()) {
    throw Error(
        "Vellora publish authentication is missing; configure VelloraDev credentials or "
        "VELLORA_ACCESS_TOKEN");
  }
  // The id in config.json comes first, and the look-up by name is made only without one. A failed
  // look-up stops the publish, since going on with an empty id would treat a class that may exist
  // as new. A look-up that succeeds with no id means a first save.
  std::string id = modules::AnyString(ConfigID(resource_config));
  if (id.empty()) {
    try {
      id = LookupClassID(options.project, cfg, gateway, name);
    } catch (const std::exception&) {
      RethrowWrapped("cannot establish idempotent class publish target: ");
    }
  }
  std::optional<json> detail;
  if (!id.empty()) {
    try {
      detail = ClassDetail(options.project, cfg, gateway, id);
    } catch (const Error&) {
      // Without the detail only the version changes.
    }
  }
  // Works from the local config, the remote detail when it could be read, and whether this is an
  // update; a null detail is an accepted input.
  const std::string version =
      base::TrimSpace(HighCodePublishVersion(resource_config, detail ? &*detail : nullptr, !id.empty()));
  json record = {{"id", id}, {"name", name}, {"source", EscapedJavaSource(source)}, {"folderId", "wgd"}};
  // An empty version is left out of the record, whereas `id` is sent even when empty.
  if (!version.empty()) record["version"] = version;

  // Declared outside the try block so that the handler can still print whatever answer was stored
  // before the throw.
  json remote;
  try {
    ValidateRemoteCustomCodeWithBase(gateway, modules::ChooseToken(cfg), "classes", record,
                                     "/api/vlfag/validate", remote);
  } catch (const Error&) {
    jsonx::Print(out,
                 PublishResult({{"status", "blocked_remote_validation"},
                                {"resource", "classes"},
                                {"name", name},
                                {"localValidation", local},
                                {"remoteValidation", AnswerMember(remote)}}),
                 jsonx::kIndentedUnescaped);
    console::CheckWritten(out);
    throw;
  }
  // Progress goes to `err`, which keeps `out` for the JSON record alone.
  err << "Local and remote Vellora class validation passed; publishing through the target gateway and "
         "reading "
         "back...\n";

  json saved = json::object();
  // From here on the gateway may hold the new source, and no later step takes it back. The failure
  // texts after the readback starts therefore say that the class was saved.
  modules::PostClassAbsoluteResponse(options.project, cfg, gateway + "/api/vlfag/save", record, saved);
  const MemberList validated = {{"validation", local}, {"remoteValidation", AnswerMember(remote)}};
  auto with_validation = [&](MemberList more) {
    // Appended behind the caller's members, so the status stays first. `more` is a copy and
    // `validated` is left as it was, which lets each failure branch use it again.
    more.insert(more.end(), validated.begin(), validated.end());
    return PublishResult(std::move(more));
  };
  // The request can succeed while the answer itself reports a failure, so the answer is examined
  // as well.
  if (std::string failure = VelloraResponseFailure(saved); !failure.empty()) {
    jsonx::Print(out, with_validation({{"status", "publish_failed"}, {"saveResponse", AnswerMember(saved)}}),
                 jsonx::kIndentedUnescaped);
    console::CheckWritten(out);
    throw Error(fmt::format("Vellora class save failed: {}", failure));
  }
  // The answer's own data text is preferred, then an id found elsewhere in it, then the id known
  // before the save. An update can therefore go on when the answer carries no id; a new class has
  // no such fallback.
  const std::string saved_id =
      jsonx::FirstText({ResponseDataString(saved), RecursiveIdValue(saved, "id"), id});
  if (saved_id.empty()) {
    jsonx::Print(out, with_validation({{"status", "readback_failed"}, {"saveResponse", AnswerMember(saved)}}),
                 jsonx::kIndentedUnescaped);
    console::CheckWritten(out);
    throw Error("class saved but response did not return the class id required for readback");
  }

  // A class saved here for the first time exists from the answer on: the steps that follow name it
  // when they fail or are stopped. The name look-up of the next publish finds it, so the rerun
  // updates it.
  std::optional<httpclient::SavedRecord> created;
  // Looks at the id from before the save: `saved_id` is filled for updates too and could not tell
  // a new class from an old one.
  if (base::TrimSpace(id).empty()) {
    created.emplace(fmt::format("class {}", name), saved_id,
                    PublishCommand("classes", name,
                                   options.projectTyped.empty() ? options.project : options.projectTyped));
  }
  // An update has no record to name, so its step runs bare; both ways return the step's own
  // result.
  auto guarded = [&](auto step) { return created ? created->Guard(step) : step(); };
  const std::string readback_digest = guarded([&] {
    json readback = json::object();
    try {
      const httpclient::ScopedReads reads;
      modules::PostClassAbsoluteResponse(options.project, cfg, gateway + "/api/vlfag/detail",
                                         json{{"id", saved_id}}, readback);
    } catch (const Error&) {
      RethrowWrapped("class saved but readback failed: ");
    }
    const std::string readback_source = FirstReadbackSource(readback);
    if (readback_source.empty()) {
      jsonx::Print(out,
                   with_validation({{"status", "readback_failed"},
                                    {"saveResponse", AnswerMember(saved)},
                                    {"detailResponse", AnswerMember(readback)}}),
                   jsonx::kIndentedUnescaped);
      console::CheckWritten(out);
      throw Error("class saved but detail readback did not return source");
    }
    std::string back = SourceDigest(readback_source);
    // SourceDigest evens out CR LF and outer white space, so "a\r\nb\n" read back for "a\nb" still
    // matches. A difference inside the text does not.
    if (back != digest) {
      jsonx::Print(out,
                   with_validation({{"status", "readback_mismatch"},
                                    {"publishedSourceSha256", digest},
                                    {"readbackSourceSha256", back}}),
                   jsonx::kIndentedUnescaped);
      console::CheckWritten(out);
      throw Error("class saved but readback source does not match the locally validated source");
    }

    // Reached only after the digests agree, so a failed or different readback leaves config.json
    // without the new id and version.
    resource_config["id"] = saved_id;
    // The version the gateway reports wins over the one sent. When both are blank, the version
    // already in the config stays.
    if (std::string stored = jsonx::FirstText({HighCodeRecordVersion(readback), version}); !stored.empty()) {
      resource_config["version"] = stored;
    }
    try {
      // Still inside the guarded step, so if this write fails for a new class, the created class
      // is named as well.
      WritePublishConfig(config_path, resource_config);
    } catch (const Error&) {
      RethrowWrapped("class published but local config id could not be updated: ");
    }
    return back;
  });
  // Printed last, after config.json is written, so this status also means that the local id is up
  // to date.
  jsonx::Print(out,
               PublishResult({{"status", "published_and_verified"},
                              {"className", name},
                              {"publishGateway", gateway},
                              {"sourceSha256", digest},
                              {"localFormat", JavaFormatResultJSON(format)},
                              {"localValidation", local},
                              {"remoteValidation", AnswerMember(remote)},
                              {"saveResponse", AnswerMember(saved)},
                              {"readbackSourceSha256", readback_digest}}),
               jsonx::kIndentedUnescaped);
  console::CheckWritten(out);
}

}  // namespace vellora::highcode
