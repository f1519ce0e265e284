#include "version/changelog.h"

#include <iterator>
#include <span>
#include <string_view>

namespace vellora::version {
namespace {

// The most recent changes, newest first.
constexpr std::string_view kRecent[] = {
    "- Added project layout guidance: the methodology documents now describe the layout registry "
    "docs/project-layout.json and where agents should place each kind of delivery file.",
    "- Added the project layout doctor `vellora doctor project-layout [projectPath]`, a read-only check of "
    "the layout registry, and `vellora init project-layout [projectPath]`, which writes the default registry "
    "and never overwrites an existing one.",
    "- Role lifecycle: role shortcuts now file MetadataService plans to create, update, move, assign and "
    "delete roles, with unique selectors and candidate parents. Requires MetadataService 1.1.97.",
    "- Added the role capability report, so agents can see which role operations the connected "
    "MetadataService serves before they plan a change.",
    "- Search layouts can be read, listed as candidates per section and updated through MetadataService "
    "plans. Requires MetadataService 1.1.96.",
    "- dataIndex deletion now needs a delete plan, the server's challenge and fingerprint and an explicit "
    "approval, and the delete events stay readable for audit. Requires MetadataService 1.1.95.",
    "- Lookup filters can be read, listed as candidates and changed through MetadataService plans. Requires "
    "MetadataService 1.1.92.",
    "- Field creation plans can give administrator profiles access to the new field in the same plan. "
    "Requires MetadataService 1.1.91.",
    "- Picklist guidance now explains global select lists, dependent values and how picklist values are "
    "assigned to record types.",
    "- Formula fields are checked before a plan is filed: only the result types S, c, D, F, N, P, U and L "
    "are accepted, and executeExpression is refused in favour of formulaText and formulaType. Requires "
    "MetadataService 1.1.90.",
    "- Console output on Windows is written as wide characters, so Chinese messages display correctly "
    "whatever the console code page.",
    "- Field plans report the stored-field allocation, so agents can see which storage column a new field "
    "takes before they apply the plan. Requires MetadataService 1.1.89.",
    "- The skill can be installed at user level, so one installation serves every project of the same user.",
    "- Offline documentation discovery: the doc index lists every module, and module words accept short "
    "names, full module paths and the resource aliases of the Domain catalog.",
    "- Chat settings and feed tracking can be read and changed through the vlchat shortcuts, whose writes "
    "file MetadataService plans. Requires MetadataService 1.1.87.",
    "- API-registrar shortcuts now send complete request bodies, so registered APIs keep their parameters "
    "and response mappings when they are updated. Requires MetadataService 1.1.84.",
    "- Detail-page reports can be listed, inspected and assigned per object and record type through "
    "MetadataService plans. Requires MetadataService 1.1.80.",
    "- Field history tracking can be read, listed as candidates, updated and cleared per object through "
    "MetadataService plans. Requires MetadataService 1.1.76.",
    "- Field dependencies can be read, inspected, created, updated, deleted and applied as global "
    "dependencies through MetadataService plans. Requires MetadataService 1.1.73.",
    "- Custom settings are readable through the direct query shortcut, and their writes file MetadataService "
    "plans like every other low-code write.",
    "- meridane edition: high-code classes, timers and triggers are published through the main application's "
    "authenticated Struts Actions.",
    "- meridane edition: visual pages and custom components can be created, published, listed, inspected and "
    "deleted.",
    "- meridane edition: static resources can be updated and pulled through the main application.",
    "- meridane edition: low-code shortcuts are refused with a clear message unless the project selects the "
    "VADOR provider, because the meridane UI API has no maintained low-code contract.",
    "- meridane edition: the main-app login session supplies the MetadataService token when none is "
    "configured, and configuration displays redact the login password.",
    "- meridane edition: project creation with --platform meridane records the main-app address, user name, "
    "language and MetadataService settings of the new project.",
    "- Custom pages can be embedded in page layouts, and the injection-page check verifies that a page "
    "mounts the expected component version.",
    "- Domain discovery: `vellora domains` lists every Domain and resource with its actions, routes and "
    "availability in this build, and `vellora domain <group-or-resource>` shows one of them.",
    "- Domain listings can be filtered by category and printed as tab-separated tables with --format table.",
    "- The usage text now carries a Domain discovery summary of the built-in catalog.",
    "- Page layouts can be assigned to profiles and record types, either with --assign when they are created "
    "or with the assign command afterwards.",
    "- Page layout creation designs the fields, detail buttons and related lists automatically when no "
    "source layout or content is given.",
    "- OpenAPI attachments: uploadAttachment sends a local file to a record, with optional upload options.",
    "- OpenAPI approvals: submitApproval submits a record to its approval process and reports the platform's "
    "answer.",
    "- OpenAPI business-data commands accept request bodies as @file references as well as inline JSON.",
    "- Validation rule formulas are compiled locally with the packaged compiler before a plan is filed or "
    "validated, so syntax errors surface without a round trip.",
    "- Validation of validation-rule plans prints one report that combines the local formula check with "
    "MetadataService's own validation.",
    "- Trigger scaffolding: creating a trigger as objectApi/TriggerName makes the trigger folder with its "
    "config.json and a Java source bound to that object.",
    "- Flat trigger names are still accepted when triggers are created, and publishing resolves both forms.",
    "- Added the Java formatter: `vellora format <classes|trigger|timer> <name> [projectPath] --check` "
    "reports formatting differences and --write rewrites the source.",
    "- `vellora format highcode [projectPath] --check` checks the formatting of every class, trigger and "
    "timer of the project at once.",
    "- Provider selection no longer falls back silently to UIAPI when a configured MetadataService fails its "
    "capability probe in auto mode; the command fails instead.",
    "- The provider doctor prints the selected execution provider with its reason, safety level and "
    "compatibility report.",
    "- Builds with a strict execution mode refuse any other requested execution mode with a clear message.",
};

// The earlier changes.
constexpr std::string_view kEarlier[] = {
    "- Page components are published from an existing prebuilt UMD bundle instead of being built by the "
    "tool.",
    "- Page component publishing reports the custom pages that reference the component when that list is "
    "readable.",
    "- Page components can be bound to a page with an embedded or standalone mode, and a dry run shows the "
    "binding without sending it.",
    "- Page components can be pulled back into the project and deleted by name or id.",
    "- Page component packaging has a dry run that lists the files a bundle would contain.",
    "- The plugin resource word stays accepted as a compatibility alias for pagecomponent.",
    "- Profiles can be listed, filtered and inspected by id, name or API name.",
    "- Profile deletion resolves exactly one profile and files a guarded MetadataService plan instead of "
    "deleting directly.",
    "- Profile shortcuts refuse an ambiguous selector and list the matching profiles instead of guessing.",
    "- Dashboards can be read through MetadataService, including their runtime view.",
    "- Dashboard writes go through a dedicated adapter that files MetadataService plans with the dashboard's "
    "components.",
    "- Dashboard guidance explains component types, data sources and refresh behaviour.",
    "- Packaging: the skill ships as one binary with its documentation, Domain catalog, templates and "
    "libraries built in.",
    "- Packaging: distribution builds carry their package name and version suffix, shown by the version and "
    "doctor commands.",
    "- Packaging: the shipped package works offline for documentation, usage and Domain discovery.",
    "- Java structure checks report misplaced packages, missing class declarations and names that do not "
    "match their files.",
    "- Java format checks report tab indentation, trailing white space and missing final newlines with their "
    "line numbers.",
    "- Java checks run before every class publish, and a failing check stops the publish before anything is "
    "sent.",
    "- Bulk import: dataBulk submits records from JSON, NDJSON or CSV files in chunks and can wait for every "
    "job to finish.",
    "- Bulk import: an external key field turns inserts into upserts keyed by that field.",
    "- Bulk import: job results can be written to an output folder as summary, success and failure files "
    "readable only by their owner.",
    "- Bulk import: status, results, resume, retry and cancel commands work on an existing job id.",
    "- High-code publishing validates classes through the setup service before they are published.",
    "- High-code publishing accepts a recorded validation evidence file, so a class validated earlier need "
    "not be validated again.",
    "- Timers are published with their schedule settings taken from the timer's config.json.",
    "- High-code publishing prints the platform's answer as indented JSON with the class id.",
    "- Buttons can be listed through the direct query shortcut, filtered by object.",
    "- Button writes file MetadataService plans that keep the button's link and display settings.",
    "- Field identifiers: the field audit lists fields whose stored identifiers do not match their API "
    "names.",
    "- Field identifiers: the field repair files a plan that moves a field to a new or automatically chosen "
    "identifier.",
    "- Field identifiers: formula field candidates list the fields a formula may reference along a "
    "relationship path.",
    "- Menus can be listed through the direct query shortcut, and their writes file MetadataService plans.",
    "- Menu guidance explains tabs, menu groups and how applications expose them.",
    "- User management covers listing, viewing, creating, updating, deactivating and unlocking users through "
    "the setup service.",
    "- User management can reset passwords, unbind multi-factor authentication and set the sender address "
    "for user emails.",
    "- User management commands print the setup service's answer as compact JSON whatever its business "
    "status.",
    "- Page layouts can be created from scratch or cloned from an existing layout, keeping its dynamic "
    "settings when asked.",
    "- Page layout reads return the layout with its sections, fields and related lists.",
    "- Page layout guidance explains explicit, clone and blank content modes.",
    "- Validation rules can be read through MetadataService and written as plans.",
    "- Validation rule guidance explains error messages, active flags and formula syntax.",
    "- Validation rule plans are checked for formulas that reference missing fields before they are filed.",
    "- Tokens are refreshed once and the request retried once when the platform rejects an access token, "
    "unless the token came from the environment.",
    "- Configuration displays redact passwords, tokens, secret keys and safety marks.",
    "- Server answers echoed by the tool redact tokens before they are printed.",
    "- Token headers and cookies are never forwarded to another origin when a request is redirected.",
    "- Record types can be listed and inspected per object through MetadataService.",
    "- Record type writes file MetadataService plans with their picklist value assignments.",
    "- Record type guidance explains the main record type and how layouts are assigned to record types.",
    "- The class compiler bundle is found through --compiler-home, VELLORA_CLASS_COMPILER_HOME, next to the "
    "executable or above the project.",
    "- The class compiler bundle's archives are verified against the sizes and SHA-256 digests of its "
    "manifest before use.",
    "- The compiler bundle doctor reports the JDK version, the bundle location and every archive that fails "
    "verification.",
    "- Class compilation runs the JDK with a time limit and reports compiler messages with their file and "
    "line.",
    "- Currencies can be listed, inspected and created with their rate and decimal digits.",
    "- Currency rates can be updated, and dated rates created for a start date.",
    "- Currencies can be activated, deactivated, enabled and disabled, with a fallback corporate currency "
    "when the corporate currency changes.",
    "- Fiscal years can be listed, inspected, created and deleted, and their quarters created and deleted.",
    "- Fiscal year reads accept a year or a JSON filter.",
    "- Areas can be listed, inspected, created under a parent area and deleted.",
    "- Area reads accept a name or a JSON filter.",
    "- The compatibility doctor checks the MetadataService and setup-svc versions against the versions each "
    "command needs.",
    "- The compatibility doctor reads the versions from VELLORA_METADATA_SERVICE_VERSION and "
    "VELLORA_SETUP_SVC_VERSION when they are set.",
    "- The platform doctor checks the project configuration, credentials and service addresses and prints "
    "one line of JSON.",
    "- Governance: the project governance doctor validates the delivery roots and prints its report before "
    "failing.",
    "- Governance: governance standards are documented in the methodology with checklists for every delivery "
    "stage.",
    "- Project outputs: the project outputs scaffold creates the outputs folder for a project code and never "
    "overwrites existing files.",
    "- Project outputs: the project outputs doctor checks the deliverables under outputs/ against the "
    "expected layout.",
    "- Test governance: the test governance scaffold creates the test assets and evidence folders for a "
    "project code.",
    "- Test governance: advise testing suggests a test scope for a described change.",
    "- Test governance: decide testing records a human decision about the test scope.",
    "- Test governance: record testing stores immutable run evidence, and the test governance doctor checks "
    "it.",
    "- Rollup summary fields can be planned with their child object, relationship and aggregate function.",
    "- Rollup summary guidance explains which aggregate functions each field type supports.",
    "- Rollup summary plans are validated by MetadataService before they are filed.",
    "- Batch creation: field plans accept several fields in one spec and create them in one operation.",
    "- Batch creation: object plans can create an object together with its first fields.",
    "- Batch creation reports every created item in the plan's operation changes.",
    "- Reports can be listed by folder, searched by keyword and paged.",
    "- Tabular, summary, matrix and ratio reports can be created and updated from JSON specs.",
    "- Report folders can be listed, inspected, created, updated and deleted.",
    "- Report deletion asks for an explicit confirmation word.",
    "- Report guidance explains groupings, filters, summary formulas and charts.",
    "- Workflows and workflow rules can be read through MetadataService.",
    "- Workflow writes file MetadataService plans with their criteria and actions.",
    "- Workflow guidance explains triggers, criteria, field updates and scheduled actions.",
    "- Custom pages can be listed, inspected, created, updated and deleted through the developer console.",
    "- Custom page payloads can be given inline or as @file references.",
    "- Custom page commands fail clearly when the developer console reports a business error.",
    "- The project scan reads the plan inputs under config/ and reports what they would change.",
    "- The high-code scan lists classes, triggers, timers, scripts, HTML components, page components and "
    "static resources with their configuration state.",
    "- The online high-code scan compares the project's high-code resources with those published on the "
    "platform.",
    "- The summary scan reports the project, provider and MetadataService state in one record.",
    "- The standard catalog scan lists the standard objects and capabilities MetadataService knows.",
    "- The local scan compares a request file with the project without contacting MetadataService.",
    "- MetadataService plans, applies, operations, changes and rollbacks are available as separate verbs.",
    "- MetadataService drafts can be created, updated, validated, planned and deleted.",
    "- MetadataService references can be resolved from an encoded JSON request.",
    "- Domain words accept singular, camelCase, kebab-case and snake_case spellings and older platform "
    "names.",
    "- High-code resource words are refused where a MetadataService domain is expected.",
    "- Object physical purge is a dedicated plan operation that must be applied separately.",
    "- The MetadataService address is asked for once on an interactive console and saved to the project "
    "configuration.",
    "- MetadataService answers are printed as received, only re-indented.",
    "- Every HTTP client verifies server certificates, and SSL_CERT_FILE and SSL_CERT_DIR name extra trusted "
    "authorities.",
    "- Files that must not be half written are written to a temporary file and renamed into place.",
    "- The credential cache is reused for one hour while its token stays valid and is readable only by its "
    "owner.",
    "- Legacy package.json devConsoleConfig settings are still read when the project has no "
    "vellora-cli.config.json.",
    "- The doctor summary names the runtime, version, package and default execution mode of the build.",
    "- Setup-svc live replay: added the live replay contract, a built-in catalog of 22 metadata domains with "
    "their operations.",
    "- Setup-svc live replay: each contract domain lists the metadata tables it requires.",
    "- Setup-svc live replay: each contract domain lists its runtime effects.",
    "- Setup-svc live replay: each contract domain states what a query readback must show after a replay.",
    "- Setup-svc live replay: the contract carries a schema version and a SHA-256 fingerprint that every "
    "evidence file records.",
    "- Setup-svc live replay: evidence recorded under another contract version or fingerprint is reported as "
    "stale.",
    "- Setup-svc live replay: added the readiness audit, which checks the contract, the project and the "
    "MetadataService settings before any capture.",
    "- Setup-svc live replay: the readiness audit probes the MetadataService health endpoint with a short "
    "time limit.",
    "- Setup-svc live replay: the readiness audit reports every blocking item with a code and a next step.",
    "- Setup-svc live replay: added the environment audit, which checks the MetadataService datasource "
    "variables.",
    "- Setup-svc live replay: the environment audit reports whether the database password is present without "
    "showing it.",
    "- Setup-svc live replay: the environment audit defaults the runtime mode to self-hosted and the server "
    "port to 8087.",
    "- Setup-svc live replay: added the coverage audit, which compares the contract with the evidence "
    "collected so far.",
    "- Setup-svc live replay: the coverage audit reports each domain and operation as covered, pending or "
    "missing.",
    "- Setup-svc live replay: coverage statuses use snake_case words such as covered_pending_live_replay.",
    "- Setup-svc live replay: added the replay packet, which gathers the contract, the environment and the "
    "planned operations in one file.",
    "- Setup-svc live replay: the packet apply mode validates a packet given as a file or as inline JSON.",
    "- Setup-svc live replay: the packet apply mode runs as a dry run by default.",
    "- Setup-svc live replay: added the evidence workspace, which lays out the evidence folders for every "
    "contract domain.",
    "- Setup-svc live replay: the evidence workspace is written only with --execute and the exact approval "
    "phrase printed by its usage.",
    "- Setup-svc live replay: the evidence workspace never overwrites an existing evidence file.",
    "- Setup-svc live replay: added the capture-source workspace under captures/ for the raw material of "
    "each capture.",
    "- Setup-svc live replay: the capture-source workspace mirrors the evidence layout, so every source maps "
    "to one evidence file.",
    "- Setup-svc live replay: evidence paths are resolved inside the project, and absolute paths, parent "
    "references and outside links are refused.",
    "- Setup-svc live replay: evidence identities are checked against their domain and operation names.",
    "- Setup-svc live replay: the evidence manifest lists every expected evidence file with its status.",
    "- Setup-svc live replay: the manifest is written as two-space-indented JSON with a trailing newline.",
    "- Setup-svc live replay: added the normalized diff, which compares captured before and after states "
    "with volatile fields removed.",
    "- Setup-svc live replay: the normalized diff is a dry run unless --execute and its approval phrase are "
    "given.",
    "- Setup-svc live replay: the normalized diff writes its result next to the evidence it compares.",
    "- Setup-svc live replay: added the manifest sync, which updates the manifest from the evidence files "
    "present.",
    "- Setup-svc live replay: the manifest sync reports every status it would change before it writes "
    "anything.",
    "- Setup-svc live replay: the manifest sync replaces the manifest atomically.",
    "- Setup-svc live replay: added the evidence bundle, which records the SHA-256 digest of every evidence "
    "file.",
    "- Setup-svc live replay: the evidence bundle is written only with --execute and its approval phrase.",
    "- Setup-svc live replay: the evidence bundle check reports any evidence file changed after the bundle "
    "was written.",
    "- Setup-svc live replay: added the evidence import, which copies validated captures into the evidence "
    "tree.",
    "- Setup-svc live replay: the evidence import refuses captures whose identity does not match the target "
    "evidence file.",
    "- Setup-svc live replay: added the query-readback capture, which records what MetadataService answers "
    "to the readback queries of a domain.",
    "- Setup-svc live replay: the query-readback capture plan lists every readback query still to be "
    "captured.",
    "- Setup-svc live replay: added the MetadataService query-scan capture for the scan answers of each "
    "domain.",
    "- Setup-svc live replay: added the MetadataService apply capture, which records the plan, the apply "
    "answer and the operation id.",
    "- Setup-svc live replay: added the snapshot from changes, which builds an after-state snapshot from an "
    "operation's changes.",
    "- Setup-svc live replay: the operation-change capture records the changes MetadataService reports for "
    "an applied operation.",
    "- Setup-svc live replay: added the matrix promotion, which marks verified domains in the parity matrix.",
    "- Setup-svc live replay: the matrix promotion is written only with --execute and its approval phrase.",
    "- Setup-svc live replay: the matrix promotion never promotes a domain whose evidence fails "
    "verification.",
    "- Setup-svc live replay: the parity matrix location can be set with VELLORA_VADOR_PARITY_MATRIX_FILE.",
    "- Setup-svc live replay: the replay test evidence file can be set with "
    "VELLORA_VADOR_PARITY_TEST_EVIDENCE_FILE.",
    "- Setup-svc live replay: the test source root can be set with VELLORA_VADOR_PARITY_TEST_SOURCE_ROOT.",
    "- Setup-svc live replay: the skill root used to find the parity files can be set with "
    "VELLORA_VADOR_SKILL_ROOT.",
    "- Setup-svc live replay: added the gap report, which lists every domain and operation without complete "
    "evidence.",
    "- Setup-svc live replay: the gap report includes a collection plan that orders the missing evidence by "
    "domain.",
    "- Setup-svc live replay: added the capture plan, which turns the gaps into concrete capture steps.",
    "- Setup-svc live replay: added worklist batches, which split the capture steps into batches of a chosen "
    "size.",
    "- Setup-svc live replay: worklist batches can be paged, so an agent works through them one batch at a "
    "time.",
    "- Setup-svc live replay: the planning commands share one set of filter options.",
    "- Setup-svc live replay: the planning commands share one set of paging options.",
    "- Setup-svc live replay: the planning commands read the evidence manifest and never change it.",
    "- Setup-svc live replay: added the source checklist, which lists the capture sources each evidence file "
    "needs.",
    "- Setup-svc live replay: added the source health report, which flags missing, empty or unreadable "
    "capture sources.",
    "- Setup-svc live replay: added the source validation, which checks every capture source against the "
    "contract.",
    "- Setup-svc live replay: source validation reports each problem with an issue code and the file it "
    "concerns.",
    "- Setup-svc live replay: added the source execution packet, which gathers everything needed to capture "
    "the missing sources.",
    "- Setup-svc live replay: the source execution packet includes a Markdown runbook with one section per "
    "capture step.",
    "- Setup-svc live replay: the source execution packet includes bash scripts that start with strict error "
    "handling.",
    "- Setup-svc live replay: the generated scripts quote every value that is not made of safe characters.",
    "- Setup-svc live replay: the generated runbook prints the copy-ready next commands after each step.",
    "- Setup-svc live replay: added the evidence verification, a strict read-only check of the whole "
    "evidence tree.",
    "- Setup-svc live replay: evidence verification checks contract versions, fingerprints, identities and "
    "digests.",
    "- Setup-svc live replay: evidence verification reports every failing file with a gate code.",
    "- Setup-svc live replay: added the promotion audit, which states which domains may be promoted in the "
    "parity matrix.",
    "- Setup-svc live replay: the promotion audit reads the test evidence and requires passing tests for "
    "each promoted domain.",
    "- Setup-svc live replay: added the completion audit, which states whether the whole replay is complete.",
    "- Setup-svc live replay: the completion audit prints a repair plan with the commands that close each "
    "remaining gap.",
    "- Setup-svc live replay: added the preflight, which runs every gate in order and stops at the first "
    "that fails.",
    "- Setup-svc live replay: the preflight reports each gate's result even when an earlier gate blocks the "
    "replay.",
    "- Setup-svc live replay: every stage prints the copy-ready next commands for the following stage.",
    "- Setup-svc live replay: every evidence-writing stage is a dry run unless --execute is given.",
    "- Setup-svc live replay: every evidence-writing stage needs its own approval phrase, so one approval "
    "cannot be reused for another stage.",
    "- Setup-svc live replay: approval phrases are printed by each stage's usage text and compared exactly.",
    "- Setup-svc live replay: dry runs print exactly what an executed stage would write.",
    "- Setup-svc live replay: evidence folders are created with mode 0755 and evidence files with mode 0644.",
    "- Setup-svc live replay: evidence stays immutable once recorded; a stage that needs to change it writes "
    "a new file.",
    "- Setup-svc live replay: the scan verb gained readiness, environment, packet and coverage words.",
    "- Setup-svc live replay: the scan verb gained preflight, evidence, gaps and capture-plan words.",
    "- Setup-svc live replay: the scan verb gained worklist, source-checklist, source-health and "
    "source-validate words.",
    "- Setup-svc live replay: the scan verb gained source-execution-packet, evidence-bundle, promotion and "
    "completion-audit words.",
    "- Setup-svc live replay: the older parity-live-replay and setup-svc-parity-replay spellings of every "
    "scan word stay accepted.",
    "- Setup-svc live replay: the apply verb dispatches the twelve live replay modes before it treats its "
    "argument as a plan id.",
    "- Setup-svc live replay: scan words that need no MetadataService request run without a configured "
    "MetadataService address.",
    "- Setup-svc live replay: scan results are printed as two-space-indented JSON in their field order.",
    "- Setup-svc live replay: the request fixtures used for capture are replay-safe and carry no tokens.",
    "- Setup-svc live replay: captured MetadataService answers are redacted before they are stored.",
    "- Setup-svc live replay: the capture stages use the same MetadataService client and token refresh as "
    "the metadata verbs.",
    "- Setup-svc live replay: capture stages record the MetadataService version they ran against.",
    "- Setup-svc live replay: operation-change evidence keeps the operation id, so a replay can be rolled "
    "back from its evidence.",
    "- Setup-svc live replay: the environment audit checks that the datasource URL, user name and driver are "
    "set.",
    "- Setup-svc live replay: the coverage audit counts domains, operations and evidence files in its "
    "summary.",
    "- Setup-svc live replay: the gap report can be limited to one domain for focused work.",
    "- Setup-svc live replay: the completion audit never reports complete while any evidence fails "
    "verification.",
    "- Setup-svc live replay: the live replay guidance documents the whole workflow from readiness to "
    "promotion.",
    "- Setup-svc live replay: the live replay guidance lists every approval phrase with the stage it "
    "unlocks.",
    "- Setup-svc live replay: the replay packet is validated against the contract before any stage uses it.",
    "- Setup-svc live replay: the evidence, promotion and completion scans accept another manifest path as "
    "their first argument.",
};

static_assert(std::size(kRecent) == 44 && std::size(kEarlier) == 212);

void WriteLines(std::ostream& err, std::span<const std::string_view> lines) {
  for (std::string_view line : lines) err << line << '\n';
}

}  // namespace

void WriteChangelog(std::ostream& err) {
  WriteLines(err, kRecent);
  err << '\n';
  err << "Vellora Kiv skill CLI\n";
  WriteLines(err, kEarlier);
  err << '\n';
}

}  // namespace vellora::version
