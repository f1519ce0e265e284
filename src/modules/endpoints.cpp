/*
 * Maps a module word and a verb to the path that serves them, and records whether the call reads
 * or writes. A write also names the list command that shows its outcome and what to look for in
 * that list. Both facts sit in one row of a constant table, so FindEndpoint and FindReach answer
 * for the same pairs. IsReadPath goes the other way, from a path back to the rows that use it. A
 * wrong reach in a new row therefore misleads the find-out for its verb and also changes how its
 * path is classed.
 */
#include "modules/endpoints.h"


namespace vellora::modules {
namespace {

// Each write's find-out: the list that shows what it did, and what in it shows the record.
constexpr Reach kReads = Reach::Reads();
// Looks for the apiCode, where most of the other constants look for a name. The create, register,
// update, modify and delete rows share it; debug and test do not, since they have a find-out of
// their own.
constexpr Reach kApiRegistrarListed = Reach::Writes("get", "apiRegistrar", Reach::Words::kProject, "the API by its apiCode");
// A debug or test call is looked for among the logs, because what it leaves behind is a run and
// not a change in the list of APIs. This is the one find-out here whose verb is not get.
constexpr Reach kApiRegistrarLogsListed = Reach::Writes("logs", "apiRegistrar", Reach::Words::kProject, "the run among the logs");
// Serves create, update and save, which all post to the same saveApproval path, and delete. As the
// path does not tell a new process from a changed one, the list is where the result shows.
constexpr Reach kApprovalListed = Reach::Writes("get", "approval", Reach::Words::kProject, "the approval process by its name");
// The approvalProcess rows use the same paths as the approval rows. The separate constant keeps
// the find-out under the module word of the write, so a change to one set of rows normally has to
// be made to the other.
constexpr Reach kApprovalProcessListed = Reach::Writes("get", "approvalProcess", Reach::Words::kProject, "the approval process by its name");
// Create and update share the path /api/newApp/save, so the endpoint does not show which of the
// two was meant. Delete has its own path but is checked in the same list.
constexpr Reach kApplicationListed = Reach::Writes("get", "application", Reach::Words::kProject, "the application by its name");
// Points at the list and not at the button detail row, which is a separate read on another path.
// Create and update share one save path.
constexpr Reach kButtonListed = Reach::Writes("get", "button", Reach::Words::kProject, "the button by its name");
// Here create and update do not share a path: create posts to save, while update and its synonym
// modify post to modify. All of them, and delete, are checked in the one list.
constexpr Reach kCustomSettingListed = Reach::Writes("get", "customSetting", Reach::Words::kProject, "the setting by its name");
// The verb must be get, although the path behind it ends in getList: this module has no getList
// row, and FindEndpoint would return null for that verb.
constexpr Reach kDupeCatcherListed = Reach::Writes("get", "dupeCatcher", Reach::Words::kProject, "the rule by its name");
// In these rows save is a synonym of update and not of create, which has a path of its own. The
// get, getList and detail verbs all read the same dashboard list, so detail does not reach a
// narrower endpoint.
constexpr Reach kDashboardListed = Reach::Writes("get", "dashboard", Reach::Words::kProject, "the dashboard by its name");
// Uses kProjectObject, as do the find-outs for field dependencies, page layouts and validation
// rules; the others use kProject. The table has no get row for fields, so FindEndpoint does not
// resolve the command named here, though FindReach does resolve the writes that point to it.
constexpr Reach kFieldsListed = Reach::Writes("get", "fields", Reach::Words::kProjectObject, "the field by its API name");
// Create and update go to one save path. The name is what the find-out gives to recognise the list
// by, in both cases and after a delete.
constexpr Reach kGlobalSelectListListed = Reach::Writes("get", "globalSelectList", Reach::Words::kProject, "the list by its name");
// Covers the writes under /api/samlSp. The download verb of the same module is marked as a read
// and lives under /api/spconfig, the path prefix that the singleSignOn rows use.
constexpr Reach kIdentityProviderListed = Reach::Writes("get", "identityProvider", Reach::Words::kProject, "the provider by its name");
// Also covers assign, add and remove, which go to the user setup paths and not to the set itself.
// Their find-out still names the permission set, the same as for create, update and delete.
constexpr Reach kPermissionListed = Reach::Writes("get", "permission", Reach::Words::kProject, "the permission set by its name");
// Create, update and delete each have a path of their own here, so unlike the modules with a
// shared save path, the path alone tells which write was made.
constexpr Reach kProfileListed = Reach::Writes("get", "profile", Reach::Words::kProject, "the profile by its name");
// Serves create, delete, and update with its synonym editSave. The newInfo, editInfo and
// validDelete rows are marked as reads in spite of their wording, so a verb or path name is no
// guide to the reach of a row.
constexpr Reach kRecordTypeListed = Reach::Writes("get", "recordType", Reach::Words::kProject, "the record type by its name");
// Covers create, update, assign and delete. The path editRole is a read, shared by detail and
// editInfo; the write behind update is editSaveRole. Mixing up the two would turn a read into a
// write for IsReadPath.
constexpr Reach kRoleListed = Reach::Writes("get", "role", Reach::Words::kProject, "the role by its name");
// The list is /api/spconfig/list, while detail reads a different path by id. Create and update
// share the save path, so the list by name serves both.
constexpr Reach kSingleSignOnListed = Reach::Writes("get", "singleSignOn", Reach::Words::kProject, "the configuration by its name");
// The view list has the longer path /api/view/list/getViewList, while the writes sit directly
// under /api/view. The find-out names a verb and not a path, so it holds even if the path in the
// get row changes.
constexpr Reach kViewListed = Reach::Writes("get", "view", Reach::Words::kProject, "the view by its name");
// Insert, update and delete have separate paths. The detail row reads toUpdateRule, which differs
// from the writing updateRule by more than letter case, since paths are compared from /api
// onwards.
constexpr Reach kSharingRuleListed = Reach::Writes("get", "sharingRule", Reach::Words::kProject, "the rule by its name");
// Shared by six module words: report, reports, reportTabular, reportSummary, reportMatrix and
// reportRatio. The last four have no get row, so their find-out has to point at report; a constant
// naming their own word would lead to a command that FindEndpoint cannot resolve.
constexpr Reach kReportListed = Reach::Writes("get", "report", Reach::Words::kProject, "the report by its name");
// Save goes with update here, as it does for dashboards, and create has its own addReportFolder
// path. The folders themselves are listed by a path under /api/report/tab, not under
// /api/report/folder where the writes are.
constexpr Reach kReportFolderListed = Reach::Writes("get", "reportFolder", Reach::Words::kProject, "the folder by its name");
// A dependency is recognised by its pair of fields, not by a name. Besides create, update,
// editSave and delete, the applyGlobalDependency row uses this constant because it writes as well;
// validDelete, which goes to checkDependency, is a read.
constexpr Reach kFieldDependencyListed = Reach::Writes("get", "fieldDependency", Reach::Words::kProjectObject, "the dependency by its two fields");
// The report identifies the chart because one assignment may not hold the same report twice, a
// rule ChartRow enforces before a save. Two different assignments may still carry the same report,
// so a match has to be read together with its assignment.
constexpr Reach kDetailPageReportListed = Reach::Writes("get", "detailPageReport", Reach::Words::kProject, "the chart by its report");
// The module has create and delete but no update row, so a lookup for menu update gives null from
// both FindEndpoint and FindReach.
constexpr Reach kMenuListed = Reach::Writes("get", "menu", Reach::Words::kProject, "the tab by its name");
// Create goes to cloneLayout, and there is no update row. The delete path ends in deleteButton
// like that of the button module, but the two differ in the part before it, so a full path matches
// just one of them.
constexpr Reach kPagelayoutListed = Reach::Writes("get", "pagelayout", Reach::Words::kProjectObject, "the layout by its name");
// The verb has to be get: for this module getList is no synonym of it but reads
// /api/lookup/getLookupData. In the other modules that have both verbs, the two share one path.
constexpr Reach kScheduleJobListed = Reach::Writes("get", "scheduleJob", Reach::Words::kProject, "the job by its name");
// Fifteen rows use this constant. Update, editSave, delete, deactivate and disable all post to
// editandsave, so the endpoint does not tell a removal from an edit and the request body has to.
// Here save is a synonym of create, unlike in the dashboard and reportFolder rows.
constexpr Reach kUserListed = Reach::Writes("get", "user", Reach::Words::kProject, "the user by its name");
// Create and update share one save path. The find-out needs the object as well as the project, as
// its kProjectObject shows.
constexpr Reach kValidationRuleListed = Reach::Writes("get", "validationRule", Reach::Words::kProjectObject, "the rule by its name");

// Verb synonyms are rows of their own that share a path.
constexpr EndpointRow kModuleEndpoints[] = {
    {"apiRegistrar", "get", {"setup", "/api/register/list"}, kReads},
    {"apiRegistrar", "getList", {"setup", "/api/register/list"}, kReads},
    {"apiRegistrar", "detail", {"setup", "/api/register/detail"}, kReads},
    {"apiRegistrar", "create", {"setup", "/api/register/register"}, kApiRegistrarListed},
    {"apiRegistrar", "register", {"setup", "/api/register/register"}, kApiRegistrarListed},
    {"apiRegistrar", "update", {"setup", "/api/register/update"}, kApiRegistrarListed},
    {"apiRegistrar", "modify", {"setup", "/api/register/update"}, kApiRegistrarListed},
    {"apiRegistrar", "delete", {"setup", "/api/register/delete"}, kApiRegistrarListed},
    {"apiRegistrar", "debug", {"setup", "/api/register/debug"}, kApiRegistrarLogsListed},
    {"apiRegistrar", "test", {"setup", "/api/register/debug"}, kApiRegistrarLogsListed},
    {"apiRegistrar", "logs", {"setup", "/api/register/logs"}, kReads},
    {"apiRegistrar", "logDetail", {"setup", "/api/register/logDetail"}, kReads},
    {"apiRegistrar", "log-detail", {"setup", "/api/register/logDetail"}, kReads},
    {"approval", "get", {"setup", "/api/approvalsetup/list"}, kReads},
    {"approval", "getList", {"setup", "/api/approvalsetup/list"}, kReads},
    {"approval", "detail", {"setup", "/api/approvalsetup/detail"}, kReads},
    {"approval", "newInfo", {"setup", "/api/approvalsetup/editAapproval"}, kReads},
    {"approval", "create", {"setup", "/api/approvalsetup/saveApproval"}, kApprovalListed},
    {"approval", "update", {"setup", "/api/approvalsetup/saveApproval"}, kApprovalListed},
    {"approval", "save", {"setup", "/api/approvalsetup/saveApproval"}, kApprovalListed},
    {"approval", "delete", {"setup", "/api/approvalsetup/deleteApproval"}, kApprovalListed},
    {"approvalProcess", "get", {"setup", "/api/approvalsetup/list"}, kReads},
    {"approvalProcess", "getList", {"setup", "/api/approvalsetup/list"}, kReads},
    {"approvalProcess", "detail", {"setup", "/api/approvalsetup/detail"}, kReads},
    {"approvalProcess", "newInfo", {"setup", "/api/approvalsetup/editAapproval"}, kReads},
    {"approvalProcess", "create", {"setup", "/api/approvalsetup/saveApproval"}, kApprovalProcessListed},
    {"approvalProcess", "update", {"setup", "/api/approvalsetup/saveApproval"}, kApprovalProcessListed},
    {"approvalProcess", "save", {"setup", "/api/approvalsetup/saveApproval"}, kApprovalProcessListed},
    {"approvalProcess", "delete", {"setup", "/api/approvalsetup/deleteApproval"}, kApprovalProcessListed},
    {"application", "get", {"setup", "/api/newApp/getAppList"}, kReads},
    {"application", "create", {"setup", "/api/newApp/save"}, kApplicationListed},
    {"application", "update", {"setup", "/api/newApp/save"}, kApplicationListed},
    {"application", "delete", {"setup", "/api/newApp/deleteApp"}, kApplicationListed},
    {"button", "get", {"setup", "/api/buttonlink/listButton"}, kReads},
    {"button", "detail", {"setup", "/api/buttonlink/detailButton"}, kReads},
    {"button", "create", {"setup", "/api/buttonlink/saveButton"}, kButtonListed},
    {"button", "update", {"setup", "/api/buttonlink/saveButton"}, kButtonListed},
    {"button", "delete", {"setup", "/api/buttonlink/deleteButton"}, kButtonListed},
    {"customSetting", "get", {"setup", "/api/customsetting/list"}, kReads},
    {"customSetting", "detail", {"setup", "/api/customsetting/detail"}, kReads},
    {"customSetting", "create", {"setup", "/api/customsetting/save"}, kCustomSettingListed},
    {"customSetting", "update", {"setup", "/api/customsetting/modify"}, kCustomSettingListed},
    {"customSetting", "modify", {"setup", "/api/customsetting/modify"}, kCustomSettingListed},
    {"customSetting", "delete", {"setup", "/api/customsetting/deleteobj"}, kCustomSettingListed},
    {"dupeCatcher", "get", {"setup", "/api/duplication/getList"}, kReads},
    {"dupeCatcher", "detail", {"setup", "/api/duplication/detailfilter"}, kReads},
    {"dupeCatcher", "create", {"setup", "/api/duplication/saveFilter"}, kDupeCatcherListed},
    {"dupeCatcher", "update", {"setup", "/api/duplication/saveFilter"}, kDupeCatcherListed},
    {"dupeCatcher", "delete", {"setup", "/api/duplication/deletefilter"}, kDupeCatcherListed},
    {"dashboard", "get", {"api", "/api/dashboard/getDashboardList"}, kReads},
    {"dashboard", "getList", {"api", "/api/dashboard/getDashboardList"}, kReads},
    {"dashboard", "detail", {"api", "/api/dashboard/getDashboardList"}, kReads},
    {"dashboard", "create", {"api", "/api/dashboard/addDashboard"}, kDashboardListed},
    {"dashboard", "update", {"api", "/api/dashboard/updateDashboard"}, kDashboardListed},
    {"dashboard", "save", {"api", "/api/dashboard/updateDashboard"}, kDashboardListed},
    {"dashboard", "delete", {"api", "/api/dashboard/deleteDashboard"}, kDashboardListed},
    {"fields", "detail", {"setup", "/api/fieldSetup/detailField"}, kReads},
    {"fields", "create", {"setup", "/api/fieldSetup/save"}, kFieldsListed},
    {"fields", "update", {"setup", "/api/fieldSetup/save"}, kFieldsListed},
    {"fields", "delete", {"setup", "/api/fieldSetup/deleteFieldCompletely"}, kFieldsListed},
    {"globalSelectList", "get", {"setup", "/api/globalSelectSetup/queryList"}, kReads},
    {"globalSelectList", "detail", {"setup", "/api/globalSelectSetup/detail"}, kReads},
    {"globalSelectList", "create", {"setup", "/api/globalSelectSetup/save"}, kGlobalSelectListListed},
    {"globalSelectList", "update", {"setup", "/api/globalSelectSetup/save"}, kGlobalSelectListListed},
    {"globalSelectList", "delete", {"setup", "/api/globalSelectSetup/delete"}, kGlobalSelectListListed},
    {"identityProvider", "get", {"setup", "/api/samlSp/queryList"}, kReads},
    {"identityProvider", "detail", {"setup", "/api/samlSp/detail"}, kReads},
    {"identityProvider", "create", {"setup", "/api/samlSp/save"}, kIdentityProviderListed},
    {"identityProvider", "update", {"setup", "/api/samlSp/save"}, kIdentityProviderListed},
    {"identityProvider", "delete", {"setup", "/api/samlSp/delete"}, kIdentityProviderListed},
    {"identityProvider", "download", {"setup", "/api/spconfig/downloadXml"}, kReads},
    {"permission", "get", {"setup", "/api/permissionGroup/queryPermsetsList"}, kReads},
    {"permission", "query", {"setup", "/api/permissionGroup/queryPermsetsList"}, kReads},
    {"permission", "create", {"setup", "/api/permissionGroup/savePermsets"}, kPermissionListed},
    {"permission", "update", {"setup", "/api/permissionGroup/modifyPermsets"}, kPermissionListed},
    {"permission", "delete", {"setup", "/api/permissionGroup/deletePermsets"}, kPermissionListed},
    {"permission", "assign", {"setup", "/api/permissionGroup/addUsersetup"}, kPermissionListed},
    {"permission", "add", {"setup", "/api/permissionGroup/addUsersetup"}, kPermissionListed},
    {"permission", "remove", {"setup", "/api/permissionGroup/deleteUsersetup"}, kPermissionListed},
    {"profile", "get", {"setup", "/api/profile/listAll"}, kReads},
    {"profile", "detail", {"setup", "/api/profile/detailInfo"}, kReads},
    {"profile", "create", {"setup", "/api/profile/newProfile"}, kProfileListed},
    {"profile", "update", {"setup", "/api/profile/saveProfile"}, kProfileListed},
    {"profile", "delete", {"setup", "/api/profile/delProfile"}, kProfileListed},
    {"recordType", "get", {"setup", "/api/recordType/getRecordTypeList"}, kReads},
    {"recordType", "getList", {"setup", "/api/recordType/getRecordTypeList"}, kReads},
    {"recordType", "newInfo", {"setup", "/api/recordType/newRecordType"}, kReads},
    {"recordType", "detail", {"setup", "/api/recordType/getRecoderTypeDetail"}, kReads},
    {"recordType", "create", {"setup", "/api/recordType/saveRecordType"}, kRecordTypeListed},
    {"recordType", "editInfo", {"setup", "/api/recordType/editRecordType"}, kReads},
    {"recordType", "editSave", {"setup", "/api/recordType/editSave"}, kRecordTypeListed},
    {"recordType", "update", {"setup", "/api/recordType/editSave"}, kRecordTypeListed},
    {"recordType", "validDelete", {"setup", "/api/recordType/validDelete"}, kReads},
    {"recordType", "delete", {"setup", "/api/recordType/deleteObj"}, kRecordTypeListed},
    {"role", "get", {"setup", "/api/role/queryRole"}, kReads},
    {"role", "detail", {"setup", "/api/role/editRole"}, kReads},
    {"role", "editInfo", {"setup", "/api/role/editRole"}, kReads},
    {"role", "create", {"setup", "/api/role/saveRole"}, kRoleListed},
    {"role", "update", {"setup", "/api/role/editSaveRole"}, kRoleListed},
    {"role", "assign", {"setup", "/api/role/saveAssign"}, kRoleListed},
    {"role", "delete", {"setup", "/api/role/deleteRole"}, kRoleListed},
    {"singleSignOn", "get", {"setup", "/api/spconfig/list"}, kReads},
    {"singleSignOn", "detail", {"setup", "/api/spconfig/queryIdpById"}, kReads},
    {"singleSignOn", "create", {"setup", "/api/spconfig/save"}, kSingleSignOnListed},
    {"singleSignOn", "update", {"setup", "/api/spconfig/save"}, kSingleSignOnListed},
    {"singleSignOn", "delete", {"setup", "/api/spconfig/delete"}, kSingleSignOnListed},
    {"view", "get", {"setup", "/api/view/list/getViewList"}, kReads},
    {"view", "detail", {"setup", "/api/view/getViewInfo"}, kReads},
    {"view", "create", {"setup", "/api/view/saveView"}, kViewListed},
    {"view", "update", {"setup", "/api/view/saveView"}, kViewListed},
    {"view", "delete", {"setup", "/api/view/deleteView"}, kViewListed},
    {"sharingRule", "get", {"setup", "/api/sharingSettings/queryRule"}, kReads},
    {"sharingRule", "detail", {"setup", "/api/sharingSettings/toUpdateRule"}, kReads},
    {"sharingRule", "create", {"setup", "/api/sharingSettings/insertRule"}, kSharingRuleListed},
    {"sharingRule", "update", {"setup", "/api/sharingSettings/updateRule"}, kSharingRuleListed},
    {"sharingRule", "delete", {"setup", "/api/sharingSettings/deleteRule"}, kSharingRuleListed},
    {"report", "get", {"api", "/api/report/tab/getReportList"}, kReads},
    {"report", "getList", {"api", "/api/report/tab/getReportList"}, kReads},
    {"report", "detail", {"api", "/api/report/tab/getReportDetail"}, kReads},
    {"report", "create", {"api", "/api/report/tab/saveReport"}, kReportListed},
    {"report", "update", {"api", "/api/report/tab/saveReport"}, kReportListed},
    {"report", "save", {"api", "/api/report/tab/saveReport"}, kReportListed},
    {"report", "delete", {"api", "/api/report/base/deleteReport"}, kReportListed},
    {"reports", "get", {"api", "/api/report/tab/getReportList"}, kReads},
    {"reports", "getList", {"api", "/api/report/tab/getReportList"}, kReads},
    {"reports", "detail", {"api", "/api/report/tab/getReportDetail"}, kReads},
    {"reports", "create", {"api", "/api/report/tab/saveReport"}, kReportListed},
    {"reports", "update", {"api", "/api/report/tab/saveReport"}, kReportListed},
    {"reports", "save", {"api", "/api/report/tab/saveReport"}, kReportListed},
    {"reports", "delete", {"api", "/api/report/base/deleteReport"}, kReportListed},
    {"reportTabular", "create", {"api", "/api/report/tab/saveReport"}, kReportListed},
    {"reportTabular", "update", {"api", "/api/report/tab/saveReport"}, kReportListed},
    {"reportTabular", "save", {"api", "/api/report/tab/saveReport"}, kReportListed},
    {"reportTabular", "modify", {"api", "/api/report/tab/saveReport"}, kReportListed},
    {"reportTabular", "editSave", {"api", "/api/report/tab/saveReport"}, kReportListed},
    {"reportSummary", "create", {"api", "/api/report/tab/saveReport"}, kReportListed},
    {"reportSummary", "update", {"api", "/api/report/tab/saveReport"}, kReportListed},
    {"reportSummary", "save", {"api", "/api/report/tab/saveReport"}, kReportListed},
    {"reportSummary", "modify", {"api", "/api/report/tab/saveReport"}, kReportListed},
    {"reportSummary", "editSave", {"api", "/api/report/tab/saveReport"}, kReportListed},
    {"reportMatrix", "create", {"api", "/api/report/tab/saveReport"}, kReportListed},
    {"reportMatrix", "update", {"api", "/api/report/tab/saveReport"}, kReportListed},
    {"reportMatrix", "save", {"api", "/api/report/tab/saveReport"}, kReportListed},
    {"reportMatrix", "modify", {"api", "/api/report/tab/saveReport"}, kReportListed},
    {"reportMatrix", "editSave", {"api", "/api/report/tab/saveReport"}, kReportListed},
    {"reportRatio", "create", {"api", "/api/report/tab/saveReport"}, kReportListed},
    {"reportRatio", "update", {"api", "/api/report/tab/saveReport"}, kReportListed},
    {"reportRatio", "save", {"api", "/api/report/tab/saveReport"}, kReportListed},
    {"reportRatio", "modify", {"api", "/api/report/tab/saveReport"}, kReportListed},
    {"reportRatio", "editSave", {"api", "/api/report/tab/saveReport"}, kReportListed},
    {"reportFolder", "get", {"api", "/api/report/tab/getReportFolders"}, kReads},
    {"reportFolder", "getList", {"api", "/api/report/tab/getReportFolders"}, kReads},
    {"reportFolder", "detail", {"api", "/api/report/folder/getReportFolderInfo"}, kReads},
    {"reportFolder", "create", {"api", "/api/report/folder/addReportFolder"}, kReportFolderListed},
    {"reportFolder", "update", {"api", "/api/report/folder/updateReportFolder"}, kReportFolderListed},
    {"reportFolder", "save", {"api", "/api/report/folder/updateReportFolder"}, kReportFolderListed},
    {"reportFolder", "delete", {"api", "/api/report/folder/deleteReportFolder"}, kReportFolderListed},
    {"fieldDependency", "get", {"setup", "/api/fieldDependencyManage/list"}, kReads},
    {"fieldDependency", "getList", {"setup", "/api/fieldDependencyManage/list"}, kReads},
    {"fieldDependency", "candidates", {"setup", "/api/fieldDependencyManage/newPage"}, kReads},
    {"fieldDependency", "newInfo", {"setup", "/api/fieldDependencyManage/newPage"}, kReads},
    {"fieldDependency", "detail", {"setup", "/api/fieldDependencyManage/editPage"}, kReads},
    {"fieldDependency", "editInfo", {"setup", "/api/fieldDependencyManage/editPage"}, kReads},
    {"fieldDependency", "create", {"setup", "/api/fieldDependencyManage/editSave"}, kFieldDependencyListed},
    {"fieldDependency", "update", {"setup", "/api/fieldDependencyManage/editSave"}, kFieldDependencyListed},
    {"fieldDependency", "editSave", {"setup", "/api/fieldDependencyManage/editSave"}, kFieldDependencyListed},
    {"fieldDependency", "delete", {"setup", "/api/fieldDependencyManage/delete"}, kFieldDependencyListed},
    {"fieldDependency", "validDelete", {"setup", "/api/fieldDependencyManage/checkDependency"}, kReads},
    {"fieldDependency", "applyGlobalDependency", {"setup", "/api/fieldDependencyManage/applyGlobalDependency"}, kFieldDependencyListed},
    {"detailPageReport", "get", {"setup", "/api/reportChartBase/queryReportChartList"}, kReads},
    {"detailPageReport", "getList", {"setup", "/api/reportChartBase/queryReportChartList"}, kReads},
    {"detailPageReport", "detail", {"setup", "/api/reportChartBase/queryReportChartDetail"}, kReads},
    {"detailPageReport", "create", {"setup", "/api/report/chart/save"}, kDetailPageReportListed},
    {"detailPageReport", "update", {"setup", "/api/report/chart/save"}, kDetailPageReportListed},
    {"detailPageReport", "save", {"setup", "/api/report/chart/save"}, kDetailPageReportListed},
    {"detailPageReport", "delete", {"setup", "/api/reportChartBase/removeReportChartRecord"}, kDetailPageReportListed},
    {"menu", "get", {"setup", "/api/customTab/queryTabList"}, kReads},
    {"menu", "create", {"setup", "/api/customTab/tabSetDone"}, kMenuListed},
    {"menu", "delete", {"setup", "/api/customTab/deleteTab"}, kMenuListed},
    {"pagelayout", "get", {"setup", "/api/layout/queryPageLayout"}, kReads},
    {"pagelayout", "create", {"setup", "/api/layout/cloneLayout"}, kPagelayoutListed},
    {"pagelayout", "delete", {"setup", "/api/layout/deleteButton"}, kPagelayoutListed},
    {"scheduleJob", "get", {"setup", "/api/schedulAbleprg/list"}, kReads},
    {"scheduleJob", "getList", {"setup", "/api/lookup/getLookupData"}, kReads},
    {"scheduleJob", "detail", {"setup", "/api/schedulAbleprg/edit"}, kReads},
    {"scheduleJob", "create", {"setup", "/api/schedulAbleprg/save"}, kScheduleJobListed},
    {"scheduleJob", "update", {"setup", "/api/schedulAbleprg/save"}, kScheduleJobListed},
    {"scheduleJob", "delete", {"setup", "/api/schedulAbleprg/delete"}, kScheduleJobListed},
    {"user", "get", {"setup", "/api/usermange/queryUserList"}, kReads},
    {"user", "query", {"setup", "/api/usermange/queryUserList"}, kReads},
    {"user", "getList", {"setup", "/api/usermange/queryUserList"}, kReads},
    {"user", "views", {"setup", "/api/usermange/queryUser"}, kReads},
    {"user", "queryViews", {"setup", "/api/usermange/queryUser"}, kReads},
    {"user", "newInfo", {"setup", "/api/usermange/addUserQuery"}, kReads},
    {"user", "addUserQuery", {"setup", "/api/usermange/addUserQuery"}, kReads},
    {"user", "detail", {"setup", "/api/usermange/viewUser"}, kReads},
    {"user", "view", {"setup", "/api/usermange/viewUser"}, kReads},
    {"user", "create", {"setup", "/api/usermange/saveUser"}, kUserListed},
    {"user", "save", {"setup", "/api/usermange/saveUser"}, kUserListed},
    {"user", "editInfo", {"setup", "/api/usermange/editUserQuery"}, kReads},
    {"user", "update", {"setup", "/api/usermange/editandsave"}, kUserListed},
    {"user", "editSave", {"setup", "/api/usermange/editandsave"}, kUserListed},
    {"user", "delete", {"setup", "/api/usermange/editandsave"}, kUserListed},
    {"user", "deactivate", {"setup", "/api/usermange/editandsave"}, kUserListed},
    {"user", "disable", {"setup", "/api/usermange/editandsave"}, kUserListed},
    {"user", "resetpw", {"setup", "/api/usermange/resetpw"}, kUserListed},
    {"user", "unlock", {"setup", "/api/usermange/unlocked"}, kUserListed},
    {"user", "unlocked", {"setup", "/api/usermange/unlocked"}, kUserListed},
    {"user", "unBindMfa", {"setup", "/api/usermange/unBindMfa"}, kUserListed},
    {"user", "mfa-unbind", {"setup", "/api/usermange/unBindMfa"}, kUserListed},
    {"user", "choseemail", {"setup", "/api/usermange/choseemail"}, kUserListed},
    {"user", "setSendFrom", {"setup", "/api/usermange/setSendFrom"}, kUserListed},
    {"user", "sendemail", {"setup", "/api/usermange/sendemail"}, kUserListed},
    {"validationRule", "get", {"setup", "/api/validateRule/queryByPrefix"}, kReads},
    {"validationRule", "create", {"setup", "/api/validateRule/save"}, kValidationRuleListed},
    {"validationRule", "update", {"setup", "/api/validateRule/save"}, kValidationRuleListed},
    {"validationRule", "delete", {"setup", "/api/validateRule/delete"}, kValidationRuleListed},
};

}  // namespace

// The span views the constant table itself, so it stays valid for the whole run and copies no
// rows.
std::span<const EndpointRow> ModuleEndpoints() { return kModuleEndpoints; }

// Both words must match exactly, letter case included, which is why logDetail and log-detail are
// two rows. The first match wins, so a second row for the same pair would never be reached. The
// pointer leads into the constant table: callers do not own it and may keep it.
const Endpoint* FindEndpoint(std::string_view module, std::string_view verb) {
  for (const EndpointRow& row : kModuleEndpoints) {
    if (row.module == module && row.verb == verb) return &row.target;
  }
  // Null means that no row has this pair, and a caller has to test for it before using the result,
  // as HandleDetailPageReport does.
  return nullptr;
}

// Scans the same rows in the same order as FindEndpoint, so for one pair the two are both null or
// both taken from one row.
const Reach* FindReach(std::string_view module, std::string_view verb) {
  for (const EndpointRow& row : kModuleEndpoints) {
    if (row.module == module && row.verb == verb) return &row.reach;
  }
  return nullptr;
}

// Classes a path as a read when at least one row names it and no row that names it writes. A path
// unknown to the table gives false, so false means "not known to be a read" and not "a write".
bool IsReadPath(std::string_view path) {
  bool named = false;
  for (const EndpointRow& row : kModuleEndpoints) {
    // Compares the end of the path, so a prefix in front of the table's path does no harm:
    // "/x/api/role/queryRole" matches the role get row. Text after it, such as a query string,
    // prevents the match.
    if (!path.ends_with(row.target.path.view())) continue;
    // One writing row settles the answer whatever reading rows came before it, so the result does
    // not depend on the order of the table.
    if (row.reach.writes()) return false;
    // Keeps scanning instead of returning true, since a later row may give the same path as a
    // write.
    named = true;
  }
  return named;
}

}  // namespace vellora::modules
