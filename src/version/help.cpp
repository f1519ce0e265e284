#include "version/help.h"

#include <exception>
#include <iterator>
#include <span>
#include <string_view>

#include "domaincatalog/domaincatalog.h"

namespace vellora::version {
namespace {

// Everything before the Domain discovery summary: the banner and the core commands.
constexpr std::string_view kHead[] = {
    "Vellora CLI Kiv",
    "",
    "Usage:",
    "  vellora --version",
    "  vellora doc [list | <module> [introduction|devguide]]",
    "    The doc index accepts module names, resource aliases and full module paths; the page defaults to "
    "devguide.",
    "  vellora domains [--category <name>] [--format json|table]",
    "  vellora domain <group-or-resource> [--format json|table]",
    "  vellora doctor platform [projectPath]",
    "  vellora init project-layout [projectPath]",
    "  vellora doctor project-layout [projectPath]",
    "  vellora doctor project-governance [projectPath]",
    "  vellora init project-outputs <projectPath> <projectCode>",
    "  vellora doctor project-outputs [projectPath]",
    "  vellora init test-governance <projectPath> <projectCode>",
    "  vellora advise testing <projectPath> <@change.json|json>",
    "  vellora decide testing <projectPath> <@decision.json|json>",
    "  vellora record testing <projectPath> <@run.json|json>",
    "  vellora doctor test-governance [projectPath]",
    "  vellora get config [projectPath]",
    "  vellora use config <env> [projectPath]",
    "  vellora create project <name|.> [--platform solvane|meridane]",
    "    meridane projects also take [--main-app-url <url>] [--username <name>] [--language <lang>] "
    "[--metadata-service-url <url>] [--execution-mode auto|vador|uiapi]",
    "  vellora format <classes|trigger|timer> <name> [projectPath] [--check|--write]",
    "  vellora format highcode [projectPath] --check",
    "  Business data (normal operations on standard CRM and custom objects):",
    "  vellora doc platform/openapi introduction|devguide",
    "  vellora <query|pageQuery|create|update|delete|upsert> openapi <projectPath> <bodyJson|@file>",
    "  vellora uploadAttachment openapi <projectPath> <recordId> <filePath> [optionsJson|@file]",
    "  vellora submitApproval openapi <projectPath> <bodyJson|@file>",
    "  vellora capabilities vador [projectPath]",
    "",
};

// Everything after the Domain discovery summary: the data-extension commands and closing notes.
constexpr std::string_view kTail[] = {
    "",
    "VADOR data-extension commands:",
    // dataIndex and field governance
    "  vellora doc dataIndex [introduction|devguide|optimization|database-limits|troubleshooting]",
    "  vellora get dataIndex [projectPath] <object>",
    "  vellora plan dataIndex [projectPath] <object> --fields <field1,field2> [--name <name>]",
    "  vellora audit fields <projectPath> [object-id-apiName-or-prefix] [fieldId]",
    "  vellora candidates fields <projectPath> <object> [relationship-path] [--current-field-id <id>] "
    "[--include-unsupported]",
    "  vellora repair fields <projectPath> <oldFieldId> [newFieldId|auto] [objectId] [expectedApiName]",
    "  vellora create dataIndex [projectPath] <object> --fields <field1,field2> [--name <name>] --confirm "
    "[--wait] [--poll-interval-ms <n>]",
    "  vellora analyze dataIndex [projectPath] <object>",
    "  vellora optimization-plan dataIndex [projectPath] <planId>",
    "  vellora plan-delete dataIndex [projectPath] <object> --indexes <indexRef,...> --reason <text> "
    "[--ticket <id>]",
    "  vellora delete-plan dataIndex [projectPath] <planId>",
    "  vellora approve-delete dataIndex [projectPath] <planId> --challenge <value> --fingerprint <value> "
    "[--wait] [--poll-interval-ms <n>]",
    "  vellora delete-events dataIndex [projectPath] <planId>",
    "  vellora status dataIndex [projectPath] <jobId>",
    // dataBulk
    "  vellora doc dataBulk [introduction|devguide|operations|limits|troubleshooting]",
    "  vellora schema dataBulk [projectPath] <object>",
    "  vellora submit dataBulk [projectPath] <object> <operation> <recordsJson|@file> [--format json|ndjson|"
    "csv] [--external-key-field <apiName>] [--chunk-size <n>] [--wait] [--poll-interval-ms <n>] "
    "[--output-dir <dir>]",
    "  vellora <status|results|resume|retry|cancel> dataBulk [projectPath] <jobId>",
    // scan
    "  vellora scan vador [projectPath] [summary|standard-catalog|project|highcode|online-highcode|"
    "setup-svc-live-replay-readiness|setup-svc-live-replay-environment|setup-svc-live-replay-packet|"
    "setup-svc-live-replay-coverage|setup-svc-live-replay-preflight|setup-svc-live-replay-evidence|"
    "setup-svc-live-replay-gaps|setup-svc-live-replay-capture-plan|setup-svc-live-replay-worklist|"
    "setup-svc-live-replay-source-checklist|setup-svc-live-replay-source-health|"
    "setup-svc-live-replay-source-validate|setup-svc-live-replay-source-execution-packet|"
    "setup-svc-live-replay-evidence-bundle|setup-svc-live-replay-promotion|"
    "setup-svc-live-replay-completion-audit|local|@compareRequest.json]",
    // live replay apply modes
    "  vellora apply vador [projectPath] setup-svc-live-replay-packet <@packet.json|packetJson> [--dry-run]",
    "  vellora apply vador [projectPath] setup-svc-live-replay-workspace [@packet.json] [--dry-run|--execute "
    "--approval LOIBMDN_LFXLG_UUQ_YPLKEP_VECKVUDT_ENUWCXYIR_PFYBPICK]",
    "  vellora apply vador [projectPath] setup-svc-live-replay-normalized-diff [manifest.json] [--dry-run|"
    "--execute --approval MYJKKFD_MYHAY_VTQ_NKBSPJ_UGCRFZAKOK_VNEP_NQKOEWBX]",
    "  vellora apply vador [projectPath] setup-svc-live-replay-manifest-sync [manifest.json] [--dry-run|"
    "--execute --approval XIEIVLE_HMHXX_AGR_SQKUHP_LWAZIAUU_ZFDX_DYINJAZL]",
    "  vellora apply vador [projectPath] setup-svc-live-replay-evidence-bundle [manifest.json] [--dry-run|"
    "--execute --approval DKBQYIT_IVNDW_NHQ_NGKOKB_UXQCWLPO_QAJUMJ_TSNTIXJU]",
    "  vellora apply vador [projectPath] setup-svc-live-replay-promotion [manifest.json] [--dry-run|"
    "--execute --approval UDEYPNU_DBMPQ_AEY_MTKRAX_OJLWNG_OVLIAHXMD_VFKFQOMV]",
    // MetadataService verbs
    "  vellora resolve vador [projectPath] <encodedReferencesJson|@file>",
    "  vellora <normalize|validate|plan> vador [projectPath] <domain> <encodedSpecJson|@file> [operation]",
    "  vellora plan vador [projectPath] objects '{\"id\":\"<objid>\"}' physical-purge",
    "  vellora apply vador [projectPath] <planId> [encodedApplyRequest|@file]",
    "  vellora <operation|changes|rollback-plan|rollback> vador [projectPath] <operationId>",
    "  vellora mutate vador [projectPath] <domain> <mutation> <encodedPatchOrSpecJson|@file>",
    "  vellora <draft-create|draft-update|draft-validate|draft-plan|draft-delete> vador ...",
    "  vellora <normalize|validate|plan|apply|operation|changes|rollback-plan|rollback> metadata ...",
    // triggers
    "  vellora get trigger <projectPath> [nameOrQueryJson]",
    "  vellora detail trigger <projectPath> <id|name|apiName>",
    "  vellora <create|update|save> trigger <projectPath> <triggerJson|@file>",
    "  vellora create triggers <triggerJson|@file>  # uses current project",
    "  vellora delete trigger <projectPath> <id|name|apiName>",
    // profiles
    "  vellora get profile <projectPath> [filter]",
    "  vellora detail profile <projectPath> <id|name|apiName>",
    "  vellora delete profile <projectPath> <id|name|apiName>  # resolves exactly one profile, then files a "
    "guarded MetadataService plan",
    // page layouts
    "  vellora create pagelayout <projectPath> <object> <layoutName> [sourceLayoutId] [isCloneDynamic] "
    "[--assign] [--profile <profileId>]... [--record-type <recordTypeId>]... [--include-main-record-type]",
    "  vellora assign pagelayout <projectPath> <object> <layoutId> --profile <profileId>... [--record-type "
    "<recordTypeId>]... [--include-main-record-type]",
    "    Without a source or content the layout's fields, detail buttons and related lists are designed "
    "automatically, short basic fields first, balanced into two columns.",
    "    A sourceLayoutId clones exactly that layout; the JSON contentMode takes auto, explicit, clone or "
    "blank.",
    "    Without --assign, create and clone only create the layout; with --assign, omitted profiles mean all "
    "profiles and omitted record types mean the main record type.",
    // fiscal years
    "  vellora get fiscalYear <projectPath> [filterJson|year]",
    "  vellora detail fiscalYear <projectPath> <id|year>",
    "  vellora create fiscalYear <projectPath> <year> <startDate> <endDate> [description]",
    "  vellora createQuarter fiscalYear <projectPath> <fiscalYearId> <quarterName> <startDate> <endDate> "
    "[description] [quarterId]",
    "  vellora deleteQuarter fiscalYear <projectPath> <quarterId>",
    "  vellora delete fiscalYear <projectPath> <id|year>",
    // areas
    "  vellora get area <projectPath> [filterJson|name]",
    "  vellora detail area <projectPath> <areaId|name>",
    "  vellora create area <projectPath> <name> [parentAreaId] [areaId]",
    "  vellora delete area <projectPath> <areaId>",
    // currencies
    "  vellora get currency <projectPath> [filterJson|currencyCode]",
    "  vellora detail currency <projectPath> <currencyCode|id>",
    "  vellora newInfo currency <projectPath>",
    "  vellora create currency <projectPath> <currencyCode> <rate> <decimalDigits>",
    "  vellora updateRate currency <projectPath> <currencyCode|id> <rate>",
    "  vellora createDatedRate currency <projectPath> <beginDate> <currencyCode> <rate>",
    "  vellora <activate|deactivate|enable|disable> currency <projectPath> <currencyCode|id> "
    "[fallbackCorporateCurrencyCode]",
    // users
    "  vellora <get|query|getList|views|queryViews|newInfo|addUserQuery|view|detail|editInfo|create|save|"
    "update|editSave|delete|deactivate|disable|resetpw|unlock|unlocked|unBindMfa|mfa-unbind|choseemail|"
    "setSendFrom|sendemail> user <projectPath> ...  # setup-svc /api/usermange/*",
    // reports
    "  vellora get report <projectPath> [folderId] [searchKeyWord] [page] [pageSize] [orderField] "
    "[orderType]",
    "  vellora detail report <projectPath> <reportId|encodedBodyJson>",
    "  vellora create report <projectPath> <encodedReportJson>",
    "  vellora update report <projectPath> <reportId> <encodedReportJson>",
    "  vellora create reportTabular <projectPath> <encodedReportJson|@file>",
    "  vellora update reportTabular <projectPath> <reportId> <encodedReportJson|@file>",
    "  vellora create reportSummary <projectPath> <encodedReportJson|@file>",
    "  vellora update reportSummary <projectPath> <reportId> <encodedReportJson|@file>",
    "  vellora create reportMatrix <projectPath> <encodedMatrixReportJson|@file>",
    "  vellora update reportMatrix <projectPath> <reportId> <encodedMatrixReportJson|@file>",
    "  vellora create reportRatio <projectPath> <encodedReportJson|@file>",
    "  vellora update reportRatio <projectPath> <reportId> <encodedReportJson|@file>",
    "  vellora delete report <projectPath> <reportId> [confirmdelete]",
    // report folders
    "  vellora get reportFolder <projectPath> [searchKeyWord]",
    "  vellora detail reportFolder <projectPath> <folderId|encodedBodyJson>",
    "  vellora create reportFolder <projectPath> <name> [encodedOptionsJson]",
    "  vellora update reportFolder <projectPath> <folderId> <encodedOptionsJson>",
    "  vellora delete reportFolder <projectPath> <folderId>",
    // field dependencies
    "  vellora get fieldDependency <projectPath> <object>",
    "  vellora candidates fieldDependency <projectPath> <object>",
    "  vellora detail fieldDependency <projectPath> <object> <controlField> <dependentField>",
    "  vellora create fieldDependency <projectPath> <encodedSpecJson|@file>  # VADOR: plan only",
    "  vellora update fieldDependency <projectPath> <encodedSpecJson|@file>  # VADOR: plan only",
    "  vellora applyGlobalDependency fieldDependency <projectPath> <object> <controlField> <dependentField>  "
    "# VADOR: plan only",
    "  vellora delete fieldDependency <projectPath> <object> <controlField> <dependentField>  # VADOR: plan "
    "only",
    "  vellora doc fieldDependency devguide  # complete user guide",
    // roles
    "  vellora get role <projectPath> [filter]",
    "  vellora detail role <projectPath> <id-or-unique-name>",
    "  vellora capabilities role <projectPath>",
    "  vellora candidates role <projectPath> <parent|createParent|moveParent|assignmentFallback> "
    "[role-selector]",
    "  vellora create role <projectPath> <@spec.json>  # VADOR: plan only",
    "  vellora update role <projectPath> <selector> <@patch.json>  # VADOR: plan only",
    "  vellora move role <projectPath> <selector> <newParentSelector>  # VADOR: plan only",
    "  vellora assign role <projectPath> <selector> <@assignment.json>  # VADOR: plan only",
    "  vellora delete role <projectPath> <selector>  # VADOR: plan only",
    "  vellora doc role devguide  # complete user guide",
    // search layouts
    "  vellora get searchLayout <projectPath> <object>",
    "  vellora capabilities searchLayout <projectPath> <object>",
    "  vellora candidates searchLayout <projectPath> <object> <section>",
    "  vellora update searchLayout <projectPath> <encodedSpecJson|@file>  # VADOR: plan only",
    "  vellora doc searchLayout devguide  # complete user guide",
    // field history tracking
    "  vellora get fieldTracking <projectPath> <object>",
    "  vellora candidates fieldTracking <projectPath> <object>",
    "  vellora update fieldTracking <projectPath> <encodedSpecJson|@file>  # VADOR: plan only",
    "  vellora clear fieldTracking <projectPath> <object>  # VADOR: plan only",
    "  vellora doc fieldTracking devguide  # complete user guide",
    // chat settings and feed tracking
    "  vellora get vlchat <projectPath> settings",
    "  vellora update vlchat <projectPath> settings <encodedSpecJson|@file>  # VADOR: plan only",
    "  vellora getList vlchat <projectPath> feedTracking",
    "  vellora get vlchat <projectPath> feedTracking <object>",
    "  vellora candidates vlchat <projectPath> feedTracking <object>",
    "  vellora update vlchat <projectPath> feedTracking <encodedSpecJson|@file>  # VADOR: plan only",
    "  vellora clear vlchat <projectPath> feedTracking <object>  # VADOR: plan only",
    "  vellora doc vlchat devguide  # complete user guide",
    // detail-page reports
    "  vellora get detailPageReport <projectPath> [object] [recordType]",
    "  vellora detail detailPageReport <projectPath> <assignmentId>",
    "  vellora candidates detailPageReport <projectPath> <object> [recordType]",
    "  vellora create detailPageReport <projectPath> <encodedSpecJson|@file>  # plan only",
    "  vellora update detailPageReport <projectPath> <assignmentId> <encodedSpecJson|@file>  # plan only",
    "  vellora delete detailPageReport <projectPath> <assignmentId>  # plan only",
    "  vellora doc detailPageReport devguide  # complete user guide",
    // high-code classes, triggers and timers
    "  vellora create trigger <objectApi/TriggerName> [projectPath]  # recommended form; a flat TriggerName "
    "is still accepted",
    "  vellora publish trigger <objectApi/TriggerName|TriggerName> [projectPath]",
    "  vellora doctor classes [projectPath] [--java-home <path>] [--compiler-home <path>]",
    "  vellora prepare classes [projectPath]  # compatibility alias: verifies the packaged compiler",
    "  vellora validate classes <ClassName> [projectPath]",
    "  vellora publish classes <ClassName> [projectPath] [--validation-evidence <file>]",
    "  vellora publish timer <TimerName> [projectPath]",
    "  # solvane publishing validates through setup-svc; meridane publishing uses authenticated main-app "
    "Struts Actions",
    // visual pages
    "  vellora create visualPage <name>  # meridane only",
    "  vellora publish visualPage <name> [projectPath]",
    "  vellora get visualPage <projectPath>",
    "  vellora detail|delete visualPage <projectPath> <id>",
    "  vellora assignProfiles visualPage <projectPath> <pageId> <profileIds>",
    "  vellora enableForProfile visualPage <projectPath> <profileId> <pageIds>",
    // custom components
    "  vellora create customComponent <name>  # meridane-only component language, not the solvane "
    "pagecomponent",
    "  vellora publish customComponent <name> [projectPath]",
    "  vellora get customComponent <projectPath>",
    "  vellora detail|used|delete customComponent <projectPath> <id>",
    // static resources
    "  vellora create staticResource <name> <filePath> [description]",
    "  vellora update staticResource <projectPath> <resourceId> <name> <filePath> [description]  # meridane",
    "  vellora pull staticResource <projectPath> <resourceId> <outputPath>  # meridane",
    // page components
    "  vellora create pagecomponent <name>",
    "  vellora create plugin <name>  # compatibility alias for pagecomponent",
    "  vellora package pagecomponent <name> [projectPath] --dry-run",
    "  vellora publish pagecomponent <name> [projectPath]",
    "  vellora bind pagecomponent <projectPath> <pageApi> <componentIdOrName> [--embedded true|false] "
    "[--workspace-url <url>] [--dry-run]",
    "  vellora get pagecomponent [projectPath] [compName]",
    "  vellora detail pagecomponent <name> [id] [projectPath]",
    "  vellora pull pagecomponent <nameOrId> [projectPath]",
    "  vellora delete pagecomponent <nameOrId> [projectPath]",
    // custom pages
    "  vellora get customPage <projectPath> [pageApi]",
    "  vellora detail customPage <projectPath> <pageApi|id>",
    "  vellora create customPage <projectPath> <payload|@file>",
    "  vellora update customPage <projectPath> <pageApi|id> <payload|@file>",
    "  vellora delete customPage <projectPath> <pageApi|id>",
    "  vellora verify injectionPage <projectPath> <pageApi> [--expected-component <id|name>] "
    "[--expected-component-id <id>] [--expected-component-version <version>] [--stale-policy warning|"
    "failure] [--snapshot <@json|json>]",
    // generic low-code resources
    "  vellora <get|detail> <low-code-resource> <projectPath> ...  # MetadataService scan",
    "  vellora <create|update|delete|purge> <low-code-resource> <projectPath> ...  # MetadataService plan "
    "only",
    "",
    "pagecomponent is the only supported resource name for the platform's page custom components.",
    "Deferred: replacing the Vue build inside the tool itself and full MCP tool registration; meridane "
    "script and html resources are not supported.",
};

// The usage text's own lines: 196 text lines and 4 empty ones.
static_assert(std::size(kHead) == 32 && std::size(kTail) == 168);

void WriteLines(std::ostream& out, std::span<const std::string_view> lines) {
  for (std::string_view line : lines) out << line << '\n';
}

}  // namespace

int Help(std::ostream& out, std::ostream& err) {
  WriteLines(out, kHead);
  try {
    domaincatalog::WriteHelp(out);
  } catch (const std::exception& e) {
    err << "vellora: cannot load Domain catalog: " << e.what() << '\n';
    return 1;
  }
  WriteLines(out, kTail);
  return 0;
}

}  // namespace vellora::version
