/*
 * Supplies the starting content of the three fixed outputs files. The index and the readme are
 * constant texts, while the manifest is built as JSON around the given project code. Nothing is
 * written here: Init passes the returned pairs on to the code that creates whichever files are
 * missing.
 */
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "jsonx/writer.h"
#include "projectoutputs/projectoutputs.h"

namespace vellora::projectoutputs {
namespace {

// The text is stored exactly as typed, line breaks included. It ends after the separator row, so
// entries can be appended directly; a new column needs a cell in both table rows.
constexpr std::string_view kIndex = R"(# Project Output Index

`output-manifest.json` is the machine source of truth for project outputs. This index stays aligned with it for human readers and does not duplicate document, tool, evidence or release content.

| Output ID | Kind | Title | Requirement source | Audience | Owner role | Format | Status | Working source | Release or snapshot | Approval or evidence |
| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- | --- |
)";

// The file names mentioned in this text must stay in step with the paths returned below and with
// the doctor's list of required files.
constexpr std::string_view kReadme = R"(# Project Outputs

This directory is the governed delivery and handoff boundary of the project. It may hold required documents, project-specific tools, sanitized data packages, deployment packages, training materials, integration packages or other explicitly requested outputs.

Only `README.md`, `00-output-index.md` and `output-manifest.json` are fixed. Create an output directory only after the contract, customer or project requirement is confirmed; there is no fixed content template.

## Boundaries

- `docs/delivery` holds implementation design, matrices, plans, testing, cutover and release governance.
- `test-assets` holds reusable test definitions, fixtures, assertions and automation.
- `evidence` holds real decisions, runs, logs, screenshots, readbacks and approval evidence.
- `outputs` holds the items meant for customer or downstream-team delivery, and references evidence rather than copying it.
- `dist`, `build`, `tmp`, caches and ordinary generated output are not deliverables.

`outputs/` must not be ignored by version control as a whole. Registries, manifests, sources, configuration examples and small governed artifacts are versioned. Large artifacts may live in a controlled artifact store when the manifest records the stable external reference, version and digest.

## Tool outputs

Project-specific operations, migration, validation or integration tools document their purpose, inputs, outputs, dependencies, dry run or precheck, idempotency, failure handling, backup, rollback, tests, version and SHA-256. Reusable cross-project tools belong to a separate tools module or repository; `outputs/` records only the adopted frozen package.

Never store passwords, access tokens, private keys, reusable secrets, raw customer data or live environment credentials in this tree.
)";

}  // namespace

// The code is neither trimmed nor validated here. Init does both before the call, and another
// caller must do the same, or ReadManifest may reject the manifest that results.
std::vector<std::pair<std::string, std::string>> OutputScaffoldFiles(std::string_view project_code) {
  // The ordered type keeps the members in this sequence in the file. The version is the same
  // constant ReadManifest compares with, and the empty array gives ValidateManifest no entries to
  // check.
  nlohmann::ordered_json manifest = {
      {"schemaVersion", kSchemaVersion},
      {"projectCode", project_code},
      {"outputs", nlohmann::ordered_json::array()},
  };
  // Kept in byte order of the paths: "0" sorts before "R", and upper-case "R" before lower-case
  // "o".
  return {
      {"outputs/00-output-index.md", std::string(kIndex)},
      {"outputs/README.md", std::string(kReadme)},
      {"outputs/output-manifest.json", jsonx::Marshal(manifest, jsonx::kIndented)},
  };
}

}  // namespace vellora::projectoutputs
