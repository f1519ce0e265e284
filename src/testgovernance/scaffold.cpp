/*
 * Builds the starter documents, catalogs, schemas and folders of test governance and adds them to
 * a project. ScaffoldFiles turns the page and schema tables and the fixed texts into a map from
 * path to content, without touching the disk; ScaffoldDirs lists the folders. Init checks its
 * input, creates both sets under one CreationUndo, and reports what was created or skipped.
 * InitResultJson then shapes that report for printing.
 */
#include "testgovernance/scaffold.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "jsonx/writer.h"
#include "projectlayout/files.h"
#include "projectlayout/projectlayout.h"
#include "testgovernance/rules.h"
#include "testgovernance/scaffold_text.h"

namespace vellora::testgovernance {
namespace {

namespace text = scaffoldtext;

// Selects the text template in Render. A new value needs its own branch there, because the last
// branch takes whatever is neither matrix nor runbook.
enum class Form { kMatrix, kRunbook, kEvidence };

// The views refer to string literals, which live as long as the program, so the table can be
// constexpr and own nothing.
struct Page {
  std::string_view file;  // under the delivery root
  Form form;
  std::string_view title;
  std::string_view description;
};

// Each file must be unique: ScaffoldFiles assigns by path, so a repeated one would silently
// replace the earlier page.
constexpr Page kPages[] = {
    {"07-testing-cutover/01-uat-scenario-matrix.md", Form::kMatrix, "UAT Scenario Matrix",
     "记录业务端到端场景、角色、前置条件、主流程与反向流程、预期状态以及场景资产路径。"},
    {"07-testing-cutover/02-permission-acceptance-matrix.md", Form::kMatrix, "Permission Acceptance Matrix",
     "记录应用、菜单、对象、字段和记录级别权限的正向与反向验收结果。"},
    {"07-testing-cutover/03-cutover-runbook.md", Form::kRunbook, "Cutover Runbook",
     "记录上线切换的发布顺序、负责人、时间窗口、检查点和停止条件。"},
    {"07-testing-cutover/04-rollback-runbook.md", Form::kRunbook, "Rollback Runbook",
     "记录 VADOR 回滚、恢复上一个高代码版本、数据恢复以及回滚后的验证步骤。"},
    {"07-testing-cutover/05-test-impact-matrix.md", Form::kMatrix, "Test Impact Matrix",
     "记录资源变更对模块、场景、角色、自动化、接口和报表的影响，机器可读版本位于 test-assets/catalog。"},
    {"07-testing-cutover/06-test-data-catalog.md", Form::kMatrix, "Test Data Catalog",
     "记录生成或脱敏测试数据的含义、创建方式、唯一标识、保留和清理规则，不存放任何凭据或真实客户数据。"},
    {"07-testing-cutover/07-environment-account-matrix.md", Form::kMatrix, "Environment And Account Matrix",
     "记录各环境的能力、测试角色、简档、权限集和限制，不存放密码、令牌或密钥。"},
    {"07-testing-cutover/08-requirement-test-traceability.md", Form::kMatrix, "Requirement Test Traceability",
     "记录需求、设计、资源、场景、测试运行、缺陷、UAT 与发布版本之间的追溯关系。"},
    {"08-release-evidence/00-release-evidence-index.md", Form::kEvidence, "Release Evidence Index",
     "只引用本次发布采纳的决策、测试运行和发布证据，不复制完整的运行证据。"},
    {"08-release-evidence/01-vador-plan-apply-changes.md", Form::kEvidence, "VADOR Plan Apply Changes",
     "记录本次发布的计划 ID、操作 ID、变更内容、回读结果和回滚证据的引用。"},
    {"08-release-evidence/02-production-readiness-gate.md", Form::kEvidence, "Production Readiness Gate",
     "汇总测试范围决策、未测试风险、UAT、回滚准备、版本指纹和发布决定。"},
    {"08-release-evidence/03-post-release-verification.md", Form::kEvidence, "Post Release Verification",
     "记录发布后的技术检查、受控业务回读、未完成的验收以及后续行动。"},
};

std::string Render(const Page& page) {
  std::string_view form = page.form == Form::kMatrix    ? text::kMatrix
                          : page.form == Form::kRunbook ? text::kRunbook
                                                        : text::kEvidence;
  // The template is chosen at run time, so fmt cannot check it while compiling; a malformed one
  // throws here instead. Braces inside a title or description are plain data and are not expanded.
  return fmt::format(fmt::runtime(form), page.title, page.description);
}

// One request schema: its file name under test-assets/schemas, the schemaVersion value it demands,
// and the member names that must be present.
struct SchemaFile {
  std::string_view file;
  std::string_view id;
  std::vector<std::string> required;
};

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid. The vectors inside rule out a constexpr table like kPages.
const std::vector<SchemaFile>& Schemas() {
  static const std::vector<SchemaFile> kSchemas = {
      {"change.schema.json",
       "vellora-test-change/v1",
       {"schemaVersion", "changeSetId", "phase", "resources"}},
      {"decision.schema.json",
       "vellora-test-decision/v1",
       {"schemaVersion", "recommendation", "selectedScope", "confirmedBy", "decidedByRole", "decidedAt"}},
      {"run.schema.json",
       "vellora-test-run/v1",
       {"schemaVersion", "runId", "changeSetId", "sourceRevision", "environment", "status", "startedAt",
        "completedAt", "scenarioResults"}},
  };
  return kSchemas;
}

// The ordered JSON type keeps members in the order they were written, unlike the sorted type used
// in SchemaTemplate.
std::string FileForm(const nlohmann::ordered_json& value) {
  return jsonx::Marshal(value, jsonx::kIndented);
}

// With list "resources" the file holds schemaVersion followed by "resources": [], so a reader
// finds an empty array rather than a missing member.
std::string EmptyCatalog(std::string_view schema, std::string_view list) {
  return FileForm({{"schemaVersion", schema}, {list, nlohmann::ordered_json::array()}});
}

// The code becomes a path segment as given, so it must already be trimmed and valid: "crm-01"
// gives docs/delivery/crm-01.
std::string DeliveryRoot(std::string_view code) { return fmt::format("docs/delivery/{}", code); }

// An empty list is printed as null, not as [], so consumers of the output must accept both null
// and an array.
nlohmann::ordered_json ListOrNull(const std::vector<std::string>& list) {
  return list.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(list);
}

// Shared by ScaffoldFiles and Init. Init looks this path up among the created files, so both must
// build it in the same way or the warning about an existing index goes wrong.
constexpr std::string_view kStandardIndexFile = "00-governance/standards/00-standard-index.md";

// Fixed advice, printed in this order whatever the run created or skipped.
constexpr std::string_view kNextActions[] = {
    "Review the draft STD-TEST-001 testing standard and project-specific matrices.",
    "Activate the standard only after human review, then add its stable path to AGENTS.md.",
    "Populate test-assets/catalog before relying on advisory scenario selection.",
    "Run vellora doctor test-governance <projectPath> after project-specific content is added.",
};

}  // namespace

// Only the value of schemaVersion is constrained; the other required names must merely be present,
// and unlisted members are accepted. The doubled braces matter: a single pair around "const" and
// the id would become a two-element array instead of an object.
std::string SchemaTemplate(std::string_view id, const std::vector<std::string>& required) {
  // nlohmann::json keeps its members sorted by key, the order the schema files use.
  nlohmann::json schema = {
      {"$schema", "https://json-schema.org/draft/2020-12/schema"},
      {"additionalProperties", true},
      {"properties", {{"schemaVersion", {{"const", id}}}}},
      {"required", required},
      {"title", id},
      {"type", "object"},
  };
  return jsonx::Marshal(schema, jsonx::kIndented);
}

// Six fixed entries, twelve pages and three schemas make up the 21 files. The project code appears
// only in paths, so the contents are the same for every project.
std::map<std::string, std::string> ScaffoldFiles(std::string_view project_code) {
  std::string root = DeliveryRoot(project_code);
  std::map<std::string, std::string> files = {
      {root + "/" + std::string(kStandardIndexFile), std::string(text::kStandardIndex)},
      {root + "/00-governance/standards/10-test-governance-standard.md", std::string(text::kStandard)},
      {root + "/07-testing-cutover/00-testing-cutover-index.md", std::string(text::kCutoverIndex)},
      {"test-assets/README.md", std::string(text::kAssetReadme)},
      {"test-assets/catalog/impact-map.json", EmptyCatalog("vellora-test-impact-map/v1", "resources")},
      {"test-assets/catalog/scenario-index.json",
       EmptyCatalog("vellora-test-scenario-index/v1", "scenarios")},
  };
  for (const Page& page : kPages) files[root + "/" + std::string(page.file)] = Render(page);
  // Schemas lie outside the delivery root, so several project codes in one project directory share
  // the same files.
  for (const SchemaFile& s : Schemas()) {
    files["test-assets/schemas/" + std::string(s.file)] = SchemaTemplate(s.id, s.required);
  }
  return files;
}

// Folders under the delivery root depend on the code; those under test-assets and evidence are
// common to the whole project.
std::vector<std::string> ScaffoldDirs(std::string_view project_code) {
  std::string root = DeliveryRoot(project_code);
  return {root + "/00-governance/standards/archive",
          root + "/07-testing-cutover/snapshots",
          root + "/08-release-evidence/snapshots",
          "test-assets/schemas",
          "test-assets/catalog",
          "test-assets/scenarios",
          "test-assets/suites",
          "test-assets/fixtures/templates",
          "test-assets/fixtures/seeds",
          "test-assets/fixtures/cleanup",
          "test-assets/assertions",
          "test-assets/automation",
          "evidence/testing/decisions",
          "evidence/testing/runs"};
}

InitResult Init(const std::string& project, std::string_view project_code) {
  InitResult result;
  result.projectPath =
      base::IsAbsPath(project) ? base::CleanPath(project) : base::AbsPath(project, base::CurrentDir());
  // Trimmed before validation, so the string ValidID judges is exactly the one used in the paths.
  result.projectCode = base::TrimSpace(project_code);
  if (!base::IsDirectory(result.projectPath)) {
    throw Error(
        fmt::format("test-governance init requires an existing project directory: {}", result.projectPath));
  }
  // The rule admits no slash and no leading dot, which keeps the code a single segment below
  // docs/delivery: "../x" fails on its first character. Both checks come before anything is
  // created.
  if (!ValidID(result.projectCode))
    throw Error("projectCode must use letters, digits, dot, underscore, or hyphen");
  const std::map<std::string, std::string> files = ScaffoldFiles(result.projectCode);
  // A run that fails half-way takes back what it made, so that the retry finds the project as it was.
  base::CreationUndo undo;
  projectlayout::CreateMissingFiles(result.projectPath, {files.begin(), files.end()}, result.created,
                                    result.skipped, undo);
  // Folders use the same undo as the files, so a failure here also takes back the files already
  // written. They are not listed in the result.
  for (const std::string& dir : ScaffoldDirs(result.projectCode)) {
    undo.MakeDirs(projectlayout::SafePath(result.projectPath, dir), 0755);
  }
  // Must stay after the last creation step: until this call, leaving the function by an exception
  // undoes the work.
  undo.Keep();
  std::string index = DeliveryRoot(result.projectCode) + "/" + std::string(kStandardIndexFile);
  bool index_created = std::find(result.created.begin(), result.created.end(), index) != result.created.end();
  // Warns only when the index was there before this run, since its table then may lack the
  // STD-TEST-001 row that a fresh one carries. The lstat form looks at the entry itself, so a
  // symbolic link counts even if its target is missing.
  if (!index_created && base::LstatIfExists(base::JoinPaths(result.projectPath, index))) {
    result.warnings.push_back(
        "existing standard index was not modified; register STD-TEST-001 manually before activation");
  }
  std::sort(result.created.begin(), result.created.end());
  std::sort(result.skipped.begin(), result.skipped.end());
  return result;
}

// Members print in the order written here, because the type is ordered_json.
nlohmann::ordered_json InitResultJson(const InitResult& r) {
  return {
      {"status", "initialized"},          {"projectPath", r.projectPath},
      {"projectCode", r.projectCode},     {"created", ListOrNull(r.created)},
      {"skipped", ListOrNull(r.skipped)}, {"warnings", ListOrNull(r.warnings)},
      {"nextActions", kNextActions},
  };
}

}  // namespace vellora::testgovernance
