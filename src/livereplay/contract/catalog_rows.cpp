// The catalog's words. Table names are the platform's own and are compared as written.
#include "livereplay/contract/catalog_rows.h"

namespace vellora::livereplay::contract::catalog {
namespace {

// The rows of kCatalog hold views of these arrays, not copies, so the arrays must keep static
// storage and stand above it. Each span takes its length from its array, here 5, so a word can be
// added without changing a count. Every operations list starts with create, update and delete and
// ends with query; words special to a domain go between, as physical-purge does here and in no
// other domain.
constexpr std::string_view kObjectsOperations[] = {"create", "update", "delete", "physical-purge", "query"};
// With 18 names this is the longest table list. It overlaps other domains: tp_sys_layout is also
// in layouts and custom-settings, and tp_sys_view is also in object-views. A table name alone
// therefore does not tell which domain it belongs to.
constexpr std::string_view kObjectsTables[] = {
    "tp_sys_object",      "tp_sys_datatablestate",    "tp_sys_schemetable",
    "tp_sys_multi_lang",  "tp_sys_profile_infoset",   "tp_sys_profile_field",
    "tp_sys_layout",      "tp_sys_layout_section",    "tp_sys_section_field",
    "tp_sys_relatedlist", "tp_sys_relatedlist_field", "tp_sys_lookuplayout",
    "tp_sys_button",      "tp_sys_layout_button",     "tp_sys_profile_layout",
    "tp_sys_view",        "tp_sys_object_view_order", "tp_sys_view_field"};
constexpr std::string_view kObjectsEffects[] = {
    "datatable-prefix-allocation",           "standard-object-default-fields",
    "standard-related-list-expansion",       "object-view-order-expansion",
    "layout-button-view-profile-expansion",  "database-view-refresh",
    "soft-delete-and-physical-purge-cleanup"};
// The lists of a row are not parallel: 4 expectations stand against 7 effects, and no entry here
// is about the database view or the purge. Effects and expectations must not be paired by index.
constexpr std::string_view kObjectsExpectations[] = {
    "object-identity-prefix-datatable-readback", "standard-custom-field-readback",
    "standard-related-list-readback", "layout-button-profile-view-relationship-readback"};

// Domains with the same four words still have an array each, so an operation can be added to one
// without showing up in the others.
constexpr std::string_view kFieldsOperations[] = {"create", "update", "delete", "query"};
constexpr std::string_view kFieldsTables[] = {
    "tp_sys_schemetable",      "tp_sys_multi_lang",      "tp_sys_code",        "tp_sys_globalselect_field",
    "tp_sys_profile_field",    "tp_sys_section_field",   "tp_sys_relatedlist", "tp_sys_relatedlist_field",
    "tp_sys_field_dependency", "tp_sys_field_reference", "tp_sys_autonum"};
// delete-cleanup and database-view-refresh are used by other domains too. An effect is distinct
// only together with the domain of its row.
constexpr std::string_view kFieldsEffects[] = {"field-row-and-label-expansion",
                                               "option-reference-dependency-link-expansion",
                                               "layout-profile-permission-expansion",
                                               "lookup-relatedlist-expansion",
                                               "database-view-refresh",
                                               "delete-cleanup"};
constexpr std::string_view kFieldsExpectations[] = {"object-scoped-field-api-readback",
                                                    "label-data-type-option-reference-readback",
                                                    "layout-profile-dependency-relationship-readback"};

constexpr std::string_view kGlobalSelectListsOperations[] = {"create", "update", "delete", "query"};
// tp_sys_global_select has an underscore that tp_sys_globalselect_field lacks. Both spellings must
// stay: a name made to look like the other would no longer equal the platform's table name.
constexpr std::string_view kGlobalSelectListsTables[] = {"tp_sys_global_select", "tp_sys_code",
                                                         "tp_sys_globalselect_field"};
// One entry still needs an array, because the row's member is a span of string_view and a single
// string_view does not convert to one.
constexpr std::string_view kGlobalSelectListsEffects[] = {"global-list-option-label-expansion"};
constexpr std::string_view kGlobalSelectListsExpectations[] = {
    "global-list-option-readback", "field-link-readback", "translated-label-readback"};

constexpr std::string_view kRecordTypesOperations[] = {"create", "update", "delete", "query"};
constexpr std::string_view kRecordTypesTables[] = {
    "tp_sys_recordtype",  "tp_sys_profile_infoset",  "tp_sys_profile_layout", "tp_sys_object",
    "tp_sys_schemetable", "tp_sys_field_dependency", "tp_sys_multi_lang"};
constexpr std::string_view kRecordTypesEffects[] = {"record-type-profile-infoset-expansion",
                                                    "record-type-profile-layout-expansion",
                                                    "object-recordtype-enable-expansion",
                                                    "record-type-field-dependency-expansion",
                                                    "translated-label-expansion",
                                                    "delete-cleanup"};
constexpr std::string_view kRecordTypesExpectations[] = {
    "record-type-profile-layout-readback", "record-type-field-dependency-readback",
    "translated-label-readback", "delete-absence-readback"};

constexpr std::string_view kLayoutsOperations[] = {"create", "update", "delete", "query"};
// All 8 tables are in the objects list too, so a change to one of these names has to be made in
// both. tp_sys_layout_button is here but tp_sys_button is not: the row covers the link, while the
// button itself is listed under objects and buttons.
constexpr std::string_view kLayoutsTables[] = {
    "tp_sys_layout",      "tp_sys_layout_section", "tp_sys_section_field",  "tp_sys_layout_button",
    "tp_sys_relatedlist", "tp_sys_lookuplayout",   "tp_sys_profile_layout", "tp_sys_multi_lang"};
constexpr std::string_view kLayoutsEffects[] = {"layout-section-field-expansion",
                                                "layout-button-related-list-expansion",
                                                "translated-label-expansion", "delete-cleanup"};
constexpr std::string_view kLayoutsExpectations[] = {
    "layout-section-field-readback", "profile-button-relatedlist-readback", "translated-label-readback"};

constexpr std::string_view kProfilesOperations[] = {"create", "update", "delete", "query"};
// tp_sys_profile is in no other list, while the four tables after it are shared with objects.
// tp_sys_profile_permission looks as if it belonged here but is in the permissions list.
constexpr std::string_view kProfilesTables[] = {"tp_sys_profile", "tp_sys_profile_infoset",
                                                "tp_sys_profile_field", "tp_sys_profile_layout",
                                                "tp_sys_multi_lang"};
constexpr std::string_view kProfilesEffects[] = {"object-field-layout-recordtype-grant-expansion",
                                                 "translated-label-expansion", "profile-delete-cleanup"};
constexpr std::string_view kProfilesExpectations[] = {"profile-object-field-layout-recordtype-readback",
                                                      "translated-label-readback",
                                                      "permission-cleanup-readback"};

// assign and remove stand beside create and delete: the effects below have
// assignment-remove-cleanup for remove and delete-cleanup for delete, so the two must not be
// merged.
constexpr std::string_view kPermissionsOperations[] = {"create", "update", "delete",
                                                       "assign", "remove", "query"};
// The permission set tables say permsets and fields in the plural, while the profile side has
// tp_sys_profile_field in the singular. A name cannot be formed by analogy; it has to be copied.
constexpr std::string_view kPermissionsTables[] = {
    "tp_sys_profile_permission", "tp_sys_multi_lang",      "tp_sys_profile_infoset", "tp_sys_permsets",
    "tp_sys_permsets_infoset",   "tp_sys_permsets_fields", "tp_sys_permsets_assign"};
constexpr std::string_view kPermissionsEffects[] = {"permission-definition-label-expansion",
                                                    "profile-infoset-menu-label-expansion",
                                                    "permission-set-infoset-field-expansion",
                                                    "permission-set-assignment-expansion",
                                                    "assignment-remove-cleanup",
                                                    "delete-cleanup"};
constexpr std::string_view kPermissionsExpectations[] = {
    "permission-definition-label-readback", "profile-infoset-assignment-readback",
    "permission-set-infoset-field-readback", "permission-set-assignment-readback", "remove-cleanup-readback"};

// There is no remove word as in permissions. Unassigning a user shows up only in the effects and
// expectations, as a fallback update of the user's role.
constexpr std::string_view kRolesOperations[] = {"create", "update", "delete", "assign", "query"};
constexpr std::string_view kRolesTables[] = {"tp_sys_role", "tp_sys_group", "tp_sys_user"};
constexpr std::string_view kRolesEffects[] = {"role-group-hierarchy-expansion", "user-role-assignment-update",
                                              "user-role-unassignment-fallback-update", "delete-cleanup"};
constexpr std::string_view kRolesExpectations[] = {
    "role-hierarchy-group-readback", "user-assignment-readback", "user-unassignment-fallback-readback",
    "delete-cleanup-readback"};

constexpr std::string_view kSharingRulesOperations[] = {"create", "update", "delete", "query"};
// Only two fixed names are listed. The effects also speak of a dynamic share table, and no name
// for that stands here, so this list does not name every table the effects mention.
constexpr std::string_view kSharingRulesTables[] = {"tp_sys_sharerule", "tp_sys_condition"};
constexpr std::string_view kSharingRulesEffects[] = {
    "sharing-rule-condition-expansion", "share-rule-recalculation-dispatch", "dynamic-share-table-cleanup",
    "share-rule-delete-cleanup"};
constexpr std::string_view kSharingRulesExpectations[] = {
    "sharing-rule-condition-readback", "target-source-access-readback", "dynamic-share-cleanup-readback"};

constexpr std::string_view kValidationRulesOperations[] = {"create", "update", "delete", "query"};
// The domain is validation-rules but the table is tp_sys_validaterule, so table names cannot be
// built from domain words.
constexpr std::string_view kValidationRulesTables[] = {"tp_sys_validaterule"};
constexpr std::string_view kValidationRulesEffects[] = {"validation-rule-row-lifecycle",
                                                        "hard-delete-cleanup"};
constexpr std::string_view kValidationRulesExpectations[] = {"validation-rule-row-readback",
                                                             "active-error-message-readback"};

constexpr std::string_view kApplicationsOperations[] = {"create", "update", "delete", "query"};
// tp_sys_app is the one table here that menus lacks; the other 4 are in both lists, in a different
// order. Compare the two as sets, not position by position.
constexpr std::string_view kApplicationsTables[] = {"tp_sys_app", "tp_sys_app_tab", "tp_sys_tab",
                                                    "tp_sys_profile_infoset", "tp_sys_multi_lang"};
constexpr std::string_view kApplicationsEffects[] = {"app-tab-binding-expansion",
                                                     "app-profile-visibility-expansion",
                                                     "translated-label-expansion", "delete-cleanup"};
constexpr std::string_view kApplicationsExpectations[] = {
    "application-tab-readback", "application-profile-visibility-readback", "label-order-visibility-readback"};

constexpr std::string_view kMenusOperations[] = {"create", "update", "delete", "query"};
// What the domain calls a menu is a tab in its tables and effects, so a search for menu among them
// finds nothing.
constexpr std::string_view kMenusTables[] = {"tp_sys_tab", "tp_sys_app_tab", "tp_sys_profile_infoset",
                                             "tp_sys_multi_lang"};
constexpr std::string_view kMenusEffects[] = {"tab-app-profile-binding-expansion",
                                              "tab-profile-all-expansion", "translated-label-expansion",
                                              "delete-cleanup"};
constexpr std::string_view kMenusExpectations[] = {"tab-app-profile-readback", "tab-profile-all-readback",
                                                   "label-target-object-readback"};

constexpr std::string_view kButtonsOperations[] = {"create", "update", "delete", "query"};
constexpr std::string_view kButtonsTables[] = {
    "tp_sys_button",      "tp_sys_button_scope", "tp_sys_layout_button", "tp_sys_relatedlist_button",
    "tp_sys_view_button", "tp_sys_lookuplayout", "tp_sys_multi_lang"};
constexpr std::string_view kButtonsEffects[] = {"button-scope-layout-view-binding-expansion",
                                                "translated-label-expansion", "delete-cleanup"};
constexpr std::string_view kButtonsExpectations[] = {"button-scope-layout-view-readback",
                                                     "action-target-readback"};

constexpr std::string_view kCustomSettingsOperations[] = {"create", "update", "delete", "query"};
// A custom setting has no table of its own in this list: all 7 names are in the objects list as
// well. The table names alone cannot tell the two domains apart.
constexpr std::string_view kCustomSettingsTables[] = {
    "tp_sys_object",         "tp_sys_schemetable",    "tp_sys_multi_lang",   "tp_sys_layout",
    "tp_sys_profile_layout", "tp_sys_layout_section", "tp_sys_section_field"};
constexpr std::string_view kCustomSettingsEffects[] = {
    "setting-object-table-view-allocation", "setting-field-expansion", "setting-layout-profile-expansion",
    "translated-label-expansion", "delete-cleanup"};
constexpr std::string_view kCustomSettingsExpectations[] = {
    "setting-object-field-readback", "setting-layout-profile-readback", "datatable-view-readback"};

constexpr std::string_view kDupeCatchersOperations[] = {"create", "update", "delete", "query"};
// In tp_sys_dupecatcherule the two words share one r. Writing the second r would look tidier and
// would stop the name from matching.
constexpr std::string_view kDupeCatchersTables[] = {"tp_sys_dupecatcher", "tp_sys_dupecatcherule",
                                                    "tp_sys_condition"};
constexpr std::string_view kDupeCatchersEffects[] = {"dupe-rule-field-condition-expansion",
                                                     "dupe-rule-firstletters-normalization",
                                                     "dupe-rule-delete-cleanup"};
constexpr std::string_view kDupeCatchersExpectations[] = {
    "dupe-rule-field-condition-readback", "dupe-lowercase-audit-action-readback", "matching-action-readback"};

// activate and deactivate are two operations but share one effect, workflow-activation-toggle, and
// one readback, workflow-active-status-readback. Counting effects therefore does not give the
// number of operations.
constexpr std::string_view kWorkflowsOperations[] = {"create",   "update",     "delete",
                                                     "activate", "deactivate", "query"};
// tp_sys_schedular is spelled as the platform has it and must not be corrected.
// tp_sys_actions_relation and tp_sys_condition are shared with approval-processes.
constexpr std::string_view kWorkflowsTables[] = {"tp_sys_workflow", "tp_sys_condition",
                                                 "tp_sys_actions_relation", "tp_sys_workflowdepend",
                                                 "tp_sys_schedular"};
constexpr std::string_view kWorkflowsEffects[] = {
    "workflow-condition-expansion", "workflow-activation-toggle", "workflow-trigger-action-cleanup"};
constexpr std::string_view kWorkflowsExpectations[] = {"workflow-rule-condition-readback",
                                                       "workflow-detail-action-trigger-readback",
                                                       "workflow-active-status-readback"};

constexpr std::string_view kSingleSignOnsOperations[] = {"create", "update", "delete", "query"};
// Mind the order of the parts: this table is tp_sys_sp_idps, while identity-providers has
// tp_sys_idp_sps. Swapping them still compiles and gives each domain the other's table.
constexpr std::string_view kSingleSignOnsTables[] = {"tp_sys_sp_idps"};
constexpr std::string_view kSingleSignOnsEffects[] = {"saml-sp-row-lifecycle", "sso-derived-route-generation",
                                                      "sso-certificate-update-preservation",
                                                      "sso-sp-cache-refresh", "sso-delete-cleanup"};
constexpr std::string_view kSingleSignOnsExpectations[] = {
    "sso-saml-setting-readback", "sso-derived-route-readback", "sso-lowercase-audit-action-readback",
    "enabled-status-readback"};

constexpr std::string_view kIdentityProvidersOperations[] = {"create", "update", "delete", "query"};
constexpr std::string_view kIdentityProvidersTables[] = {"tp_sys_idp_config", "tp_sys_idp_sps"};
constexpr std::string_view kIdentityProvidersEffects[] = {
    "idp-row-lifecycle", "idp-sp-binding-expansion", "idp-sp-logoutbinding-normalization",
    "idp-sp-update-app-preservation", "idp-delete-cleanup"};
constexpr std::string_view kIdentityProvidersExpectations[] = {
    "idp-config-readback", "idp-sp-binding-readback", "idp-derived-login-logout-readback"};

constexpr std::string_view kApprovalProcessesOperations[] = {"create", "update", "delete", "query"};
// The word approval is written out in three names and cut to apral in two, so a search by the
// prefix tp_sys_approval misses tp_sys_apralrellist and tp_sys_apralrellist_fields.
constexpr std::string_view kApprovalProcessesTables[] = {
    "tp_sys_approval",     "tp_sys_approval_step",       "tp_sys_approval_step_layout",
    "tp_sys_apralrellist", "tp_sys_apralrellist_fields", "tp_sys_actions_relation",
    "tp_sys_condition"};
// approval-dbu-property-column-shape has a counterpart in reports, dashboards and object-views,
// each with its own prefix and its own dbu-property-readback word. A change to one of the four is
// not carried over to the others.
constexpr std::string_view kApprovalProcessesEffects[] = {
    "approval-step-condition-action-expansion", "step-layout-expansion", "approval-dbu-property-column-shape",
    "approval-related-list-field-expansion", "delete-cleanup"};
constexpr std::string_view kApprovalProcessesExpectations[] = {
    "approval-step-condition-action-readback", "step-layout-readback", "approval-dbu-property-readback",
    "approval-related-list-field-readback"};

// The longest operations list, with 7 words. The folder words are operations of their own: an
// exact compare with create does not match folder-create. They go with tp_sys_folder, which no
// other domain lists.
constexpr std::string_view kReportsOperations[] = {
    "create", "update", "delete", "folder-create", "folder-update", "folder-delete", "query"};
constexpr std::string_view kReportsTables[] = {
    "tp_sys_report",        "tp_sys_reporttypecustom",     "tp_sys_reporttypecustomfields",
    "tp_sys_condition",     "tp_sys_report_expression",    "tp_sys_report_fieldname",
    "tp_sys_report_object", "tp_sys_report_object_detail", "tp_sys_reportgather",
    "tp_sys_reportgroup",   "tp_sys_recent_items",         "tp_sys_folder"};
constexpr std::string_view kReportsEffects[] = {
    "report-folder-field-filter-expansion", "report-dbu-property-column-shape",
    "report-type-custom-field-expansion", "report-delete-cleanup"};
constexpr std::string_view kReportsExpectations[] = {"report-field-filter-folder-readback",
                                                     "source-object-readback", "report-dbu-property-readback",
                                                     "report-type-custom-field-readback"};

constexpr std::string_view kDashboardsOperations[] = {"create", "update", "delete", "query"};
// tp_sys_snapshot_refress keeps its spelling because the name must equal the platform's.
// Conditions sit in tp_sys_dashboard_condition here, not in the tp_sys_condition that reports and
// object-views list.
constexpr std::string_view kDashboardsTables[] = {
    "tp_sys_dashboard",    "tp_sys_dashboard_report",   "tp_sys_dashboard_condition", "tp_sys_report",
    "tp_sys_recent_items", "tp_sys_dashboard_snapshot", "tp_sys_snapshot_refress"};
constexpr std::string_view kDashboardsEffects[] = {
    "dashboard-component-source-expansion", "dashboard-dbu-property-column-shape",
    "dashboard-condition-expansion", "dashboard-snapshot-cleanup", "dashboard-delete-cleanup"};
constexpr std::string_view kDashboardsExpectations[] = {
    "dashboard-component-source-readback", "dashboard-dbu-property-readback", "dashboard-condition-readback",
    "layout-position-readback"};

constexpr std::string_view kObjectViewsOperations[] = {"create", "update", "delete", "query"};
// tp_sys_dashboard_report is in the dashboards list as well and goes with
// view-dashboard-component-cleanup here. tp_sys_viewcharts and tp_sys_viewkanban run together
// where tp_sys_view_field has an underscore.
constexpr std::string_view kObjectViewsTables[] = {
    "tp_sys_view",       "tp_sys_view_field",       "tp_sys_view_button",      "tp_sys_viewcharts",
    "tp_sys_viewkanban", "tp_sys_viewkanban_field", "tp_sys_dashboard_report", "tp_sys_condition"};
constexpr std::string_view kObjectViewsEffects[] = {
    "view-field-filter-button-expansion", "view-dbu-property-column-shape", "view-chart-kanban-expansion",
    "view-dashboard-component-cleanup", "view-delete-cleanup"};
constexpr std::string_view kObjectViewsExpectations[] = {
    "view-field-filter-button-readback", "view-dbu-property-readback", "view-chart-kanban-readback",
    "visibility-scope-readback"};

// The order of the rows is what callers of Rows() see. The members are filled by position: domain,
// operations, tables, effects, expectations. The last four have the same type, so two lists in the
// wrong order still compile; check a new row against CatalogRow. The array is constexpr, so it is
// ready before any code runs and can be read while other statics are being set up.
constexpr CatalogRow kCatalog[] = {
    {"objects", kObjectsOperations, kObjectsTables, kObjectsEffects, kObjectsExpectations},
    {"fields", kFieldsOperations, kFieldsTables, kFieldsEffects, kFieldsExpectations},
    {"global-select-lists", kGlobalSelectListsOperations, kGlobalSelectListsTables, kGlobalSelectListsEffects,
     kGlobalSelectListsExpectations},
    {"record-types", kRecordTypesOperations, kRecordTypesTables, kRecordTypesEffects,
     kRecordTypesExpectations},
    {"layouts", kLayoutsOperations, kLayoutsTables, kLayoutsEffects, kLayoutsExpectations},
    {"profiles", kProfilesOperations, kProfilesTables, kProfilesEffects, kProfilesExpectations},
    {"permissions", kPermissionsOperations, kPermissionsTables, kPermissionsEffects,
     kPermissionsExpectations},
    {"roles", kRolesOperations, kRolesTables, kRolesEffects, kRolesExpectations},
    {"sharing-rules", kSharingRulesOperations, kSharingRulesTables, kSharingRulesEffects,
     kSharingRulesExpectations},
    {"validation-rules", kValidationRulesOperations, kValidationRulesTables, kValidationRulesEffects,
     kValidationRulesExpectations},
    {"applications", kApplicationsOperations, kApplicationsTables, kApplicationsEffects,
     kApplicationsExpectations},
    {"menus", kMenusOperations, kMenusTables, kMenusEffects, kMenusExpectations},
    {"buttons", kButtonsOperations, kButtonsTables, kButtonsEffects, kButtonsExpectations},
    {"custom-settings", kCustomSettingsOperations, kCustomSettingsTables, kCustomSettingsEffects,
     kCustomSettingsExpectations},
    {"dupe-catchers", kDupeCatchersOperations, kDupeCatchersTables, kDupeCatchersEffects,
     kDupeCatchersExpectations},
    {"workflows", kWorkflowsOperations, kWorkflowsTables, kWorkflowsEffects, kWorkflowsExpectations},
    {"single-sign-ons", kSingleSignOnsOperations, kSingleSignOnsTables, kSingleSignOnsEffects,
     kSingleSignOnsExpectations},
    {"identity-providers", kIdentityProvidersOperations, kIdentityProvidersTables, kIdentityProvidersEffects,
     kIdentityProvidersExpectations},
    {"approval-processes", kApprovalProcessesOperations, kApprovalProcessesTables, kApprovalProcessesEffects,
     kApprovalProcessesExpectations},
    {"reports", kReportsOperations, kReportsTables, kReportsEffects, kReportsExpectations},
    {"dashboards", kDashboardsOperations, kDashboardsTables, kDashboardsEffects, kDashboardsExpectations},
    {"object-views", kObjectViewsOperations, kObjectViewsTables, kObjectViewsEffects,
     kObjectViewsExpectations},
};

}  // namespace

// The array turns into a span that points at kCatalog itself. Nothing is copied, and the span
// stays valid for the whole run.
std::span<const CatalogRow> Rows() { return kCatalog; }

// Searches from the top, so if a domain were entered twice the first row would win and the second
// would be reached only through Rows().
const CatalogRow* FindRow(std::string_view domain) {
  // Taken by reference, since the address returned below must be that of the row in kCatalog; a
  // copy would leave the caller with a pointer to a dead local.
  for (const CatalogRow& row : kCatalog) {
    if (row.domain == domain) return &row;
  }
  // Case and plural count: Objects, object and an empty domain all end here. The caller has to
  // test the result before reading a row.
  return nullptr;
}

}  // namespace vellora::livereplay::contract::catalog
