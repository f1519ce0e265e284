#!/usr/bin/env python3
"""Derives the live replay contract fingerprint from the catalog tables, independently of the C++
code. Run it and compare with livereplay_contract_fingerprint.txt after any catalog change:

    python3 tests/livereplay/testdata/fingerprint.py > tests/livereplay/testdata/contract_fingerprint.txt

Rows: (domain, operations, required tables, runtime effects, query-readback expectations).
"""
import hashlib
import json

CATALOG = [
    ('objects',
     ['create', 'update', 'delete', 'physical-purge', 'query'],
     ['tp_sys_object', 'tp_sys_datatablestate', 'tp_sys_schemetable', 'tp_sys_multi_lang', 'tp_sys_profile_infoset', 'tp_sys_profile_field', 'tp_sys_layout', 'tp_sys_layout_section', 'tp_sys_section_field', 'tp_sys_relatedlist', 'tp_sys_relatedlist_field', 'tp_sys_lookuplayout', 'tp_sys_button', 'tp_sys_layout_button', 'tp_sys_profile_layout', 'tp_sys_view', 'tp_sys_object_view_order', 'tp_sys_view_field'],
     ['datatable-prefix-allocation', 'standard-object-default-fields', 'standard-related-list-expansion', 'object-view-order-expansion', 'layout-button-view-profile-expansion', 'database-view-refresh', 'soft-delete-and-physical-purge-cleanup'],
     ['object-identity-prefix-datatable-readback', 'standard-custom-field-readback', 'standard-related-list-readback', 'layout-button-profile-view-relationship-readback']),
    ('fields',
     ['create', 'update', 'delete', 'query'],
     ['tp_sys_schemetable', 'tp_sys_multi_lang', 'tp_sys_code', 'tp_sys_globalselect_field', 'tp_sys_profile_field', 'tp_sys_section_field', 'tp_sys_relatedlist', 'tp_sys_relatedlist_field', 'tp_sys_field_dependency', 'tp_sys_field_reference', 'tp_sys_autonum'],
     ['field-row-and-label-expansion', 'option-reference-dependency-link-expansion', 'layout-profile-permission-expansion', 'lookup-relatedlist-expansion', 'database-view-refresh', 'delete-cleanup'],
     ['object-scoped-field-api-readback', 'label-data-type-option-reference-readback', 'layout-profile-dependency-relationship-readback']),
    ('global-select-lists',
     ['create', 'update', 'delete', 'query'],
     ['tp_sys_global_select', 'tp_sys_code', 'tp_sys_globalselect_field'],
     ['global-list-option-label-expansion'],
     ['global-list-option-readback', 'field-link-readback', 'translated-label-readback']),
    ('record-types',
     ['create', 'update', 'delete', 'query'],
     ['tp_sys_recordtype', 'tp_sys_profile_infoset', 'tp_sys_profile_layout', 'tp_sys_object', 'tp_sys_schemetable', 'tp_sys_field_dependency', 'tp_sys_multi_lang'],
     ['record-type-profile-infoset-expansion', 'record-type-profile-layout-expansion', 'object-recordtype-enable-expansion', 'record-type-field-dependency-expansion', 'translated-label-expansion', 'delete-cleanup'],
     ['record-type-profile-layout-readback', 'record-type-field-dependency-readback', 'translated-label-readback', 'delete-absence-readback']),
    ('layouts',
     ['create', 'update', 'delete', 'query'],
     ['tp_sys_layout', 'tp_sys_layout_section', 'tp_sys_section_field', 'tp_sys_layout_button', 'tp_sys_relatedlist', 'tp_sys_lookuplayout', 'tp_sys_profile_layout', 'tp_sys_multi_lang'],
     ['layout-section-field-expansion', 'layout-button-related-list-expansion', 'translated-label-expansion', 'delete-cleanup'],
     ['layout-section-field-readback', 'profile-button-relatedlist-readback', 'translated-label-readback']),
    ('profiles',
     ['create', 'update', 'delete', 'query'],
     ['tp_sys_profile', 'tp_sys_profile_infoset', 'tp_sys_profile_field', 'tp_sys_profile_layout', 'tp_sys_multi_lang'],
     ['object-field-layout-recordtype-grant-expansion', 'translated-label-expansion', 'profile-delete-cleanup'],
     ['profile-object-field-layout-recordtype-readback', 'translated-label-readback', 'permission-cleanup-readback']),
    ('permissions',
     ['create', 'update', 'delete', 'assign', 'remove', 'query'],
     ['tp_sys_profile_permission', 'tp_sys_multi_lang', 'tp_sys_profile_infoset', 'tp_sys_permsets', 'tp_sys_permsets_infoset', 'tp_sys_permsets_fields', 'tp_sys_permsets_assign'],
     ['permission-definition-label-expansion', 'profile-infoset-menu-label-expansion', 'permission-set-infoset-field-expansion', 'permission-set-assignment-expansion', 'assignment-remove-cleanup', 'delete-cleanup'],
     ['permission-definition-label-readback', 'profile-infoset-assignment-readback', 'permission-set-infoset-field-readback', 'permission-set-assignment-readback', 'remove-cleanup-readback']),
    ('roles',
     ['create', 'update', 'delete', 'assign', 'query'],
     ['tp_sys_role', 'tp_sys_group', 'tp_sys_user'],
     ['role-group-hierarchy-expansion', 'user-role-assignment-update', 'user-role-unassignment-fallback-update', 'delete-cleanup'],
     ['role-hierarchy-group-readback', 'user-assignment-readback', 'user-unassignment-fallback-readback', 'delete-cleanup-readback']),
    ('sharing-rules',
     ['create', 'update', 'delete', 'query'],
     ['tp_sys_sharerule', 'tp_sys_condition'],
     ['sharing-rule-condition-expansion', 'share-rule-recalculation-dispatch', 'dynamic-share-table-cleanup', 'share-rule-delete-cleanup'],
     ['sharing-rule-condition-readback', 'target-source-access-readback', 'dynamic-share-cleanup-readback']),
    ('validation-rules',
     ['create', 'update', 'delete', 'query'],
     ['tp_sys_validaterule'],
     ['validation-rule-row-lifecycle', 'hard-delete-cleanup'],
     ['validation-rule-row-readback', 'active-error-message-readback']),
    ('applications',
     ['create', 'update', 'delete', 'query'],
     ['tp_sys_app', 'tp_sys_app_tab', 'tp_sys_tab', 'tp_sys_profile_infoset', 'tp_sys_multi_lang'],
     ['app-tab-binding-expansion', 'app-profile-visibility-expansion', 'translated-label-expansion', 'delete-cleanup'],
     ['application-tab-readback', 'application-profile-visibility-readback', 'label-order-visibility-readback']),
    ('menus',
     ['create', 'update', 'delete', 'query'],
     ['tp_sys_tab', 'tp_sys_app_tab', 'tp_sys_profile_infoset', 'tp_sys_multi_lang'],
     ['tab-app-profile-binding-expansion', 'tab-profile-all-expansion', 'translated-label-expansion', 'delete-cleanup'],
     ['tab-app-profile-readback', 'tab-profile-all-readback', 'label-target-object-readback']),
    ('buttons',
     ['create', 'update', 'delete', 'query'],
     ['tp_sys_button', 'tp_sys_button_scope', 'tp_sys_layout_button', 'tp_sys_relatedlist_button', 'tp_sys_view_button', 'tp_sys_lookuplayout', 'tp_sys_multi_lang'],
     ['button-scope-layout-view-binding-expansion', 'translated-label-expansion', 'delete-cleanup'],
     ['button-scope-layout-view-readback', 'action-target-readback']),
    ('custom-settings',
     ['create', 'update', 'delete', 'query'],
     ['tp_sys_object', 'tp_sys_schemetable', 'tp_sys_multi_lang', 'tp_sys_layout', 'tp_sys_profile_layout', 'tp_sys_layout_section', 'tp_sys_section_field'],
     ['setting-object-table-view-allocation', 'setting-field-expansion', 'setting-layout-profile-expansion', 'translated-label-expansion', 'delete-cleanup'],
     ['setting-object-field-readback', 'setting-layout-profile-readback', 'datatable-view-readback']),
    ('dupe-catchers',
     ['create', 'update', 'delete', 'query'],
     ['tp_sys_dupecatcher', 'tp_sys_dupecatcherule', 'tp_sys_condition'],
     ['dupe-rule-field-condition-expansion', 'dupe-rule-firstletters-normalization', 'dupe-rule-delete-cleanup'],
     ['dupe-rule-field-condition-readback', 'dupe-lowercase-audit-action-readback', 'matching-action-readback']),
    ('workflows',
     ['create', 'update', 'delete', 'activate', 'deactivate', 'query'],
     ['tp_sys_workflow', 'tp_sys_condition', 'tp_sys_actions_relation', 'tp_sys_workflowdepend', 'tp_sys_schedular'],
     ['workflow-condition-expansion', 'workflow-activation-toggle', 'workflow-trigger-action-cleanup'],
     ['workflow-rule-condition-readback', 'workflow-detail-action-trigger-readback', 'workflow-active-status-readback']),
    ('single-sign-ons',
     ['create', 'update', 'delete', 'query'],
     ['tp_sys_sp_idps'],
     ['saml-sp-row-lifecycle', 'sso-derived-route-generation', 'sso-certificate-update-preservation', 'sso-sp-cache-refresh', 'sso-delete-cleanup'],
     ['sso-saml-setting-readback', 'sso-derived-route-readback', 'sso-lowercase-audit-action-readback', 'enabled-status-readback']),
    ('identity-providers',
     ['create', 'update', 'delete', 'query'],
     ['tp_sys_idp_config', 'tp_sys_idp_sps'],
     ['idp-row-lifecycle', 'idp-sp-binding-expansion', 'idp-sp-logoutbinding-normalization', 'idp-sp-update-app-preservation', 'idp-delete-cleanup'],
     ['idp-config-readback', 'idp-sp-binding-readback', 'idp-derived-login-logout-readback']),
    ('approval-processes',
     ['create', 'update', 'delete', 'query'],
     ['tp_sys_approval', 'tp_sys_approval_step', 'tp_sys_approval_step_layout', 'tp_sys_apralrellist', 'tp_sys_apralrellist_fields', 'tp_sys_actions_relation', 'tp_sys_condition'],
     ['approval-step-condition-action-expansion', 'step-layout-expansion', 'approval-dbu-property-column-shape', 'approval-related-list-field-expansion', 'delete-cleanup'],
     ['approval-step-condition-action-readback', 'step-layout-readback', 'approval-dbu-property-readback', 'approval-related-list-field-readback']),
    ('reports',
     ['create', 'update', 'delete', 'folder-create', 'folder-update', 'folder-delete', 'query'],
     ['tp_sys_report', 'tp_sys_reporttypecustom', 'tp_sys_reporttypecustomfields', 'tp_sys_condition', 'tp_sys_report_expression', 'tp_sys_report_fieldname', 'tp_sys_report_object', 'tp_sys_report_object_detail', 'tp_sys_reportgather', 'tp_sys_reportgroup', 'tp_sys_recent_items', 'tp_sys_folder'],
     ['report-folder-field-filter-expansion', 'report-dbu-property-column-shape', 'report-type-custom-field-expansion', 'report-delete-cleanup'],
     ['report-field-filter-folder-readback', 'source-object-readback', 'report-dbu-property-readback', 'report-type-custom-field-readback']),
    ('dashboards',
     ['create', 'update', 'delete', 'query'],
     ['tp_sys_dashboard', 'tp_sys_dashboard_report', 'tp_sys_dashboard_condition', 'tp_sys_report', 'tp_sys_recent_items', 'tp_sys_dashboard_snapshot', 'tp_sys_snapshot_refress'],
     ['dashboard-component-source-expansion', 'dashboard-dbu-property-column-shape', 'dashboard-condition-expansion', 'dashboard-snapshot-cleanup', 'dashboard-delete-cleanup'],
     ['dashboard-component-source-readback', 'dashboard-dbu-property-readback', 'dashboard-condition-readback', 'layout-position-readback']),
    ('object-views',
     ['create', 'update', 'delete', 'query'],
     ['tp_sys_view', 'tp_sys_view_field', 'tp_sys_view_button', 'tp_sys_viewcharts', 'tp_sys_viewkanban', 'tp_sys_viewkanban_field', 'tp_sys_dashboard_report', 'tp_sys_condition'],
     ['view-field-filter-button-expansion', 'view-dbu-property-column-shape', 'view-chart-kanban-expansion', 'view-dashboard-component-cleanup', 'view-delete-cleanup'],
     ['view-field-filter-button-readback', 'view-dbu-property-readback', 'view-chart-kanban-readback', 'visibility-scope-readback']),
]

FILES = ["setup-svc.json", "metadata-service.json", "query-readback.json", "normalized-diff.json"]


def operation(domain, op):
    evidence = ["setupSvcEvidenceStatus", "metadataServiceEvidenceStatus", "queryEvidenceStatus",
                "normalizedDiffStatus"]
    files = FILES + ([] if op == "query" else ["cleanup.json"])
    if op.strip().lower() != "query":
        evidence.append("cleanupStatus")
    return {"operation": op, "requiredEvidence": evidence,
            "evidenceFiles": ["outputs/setup-svc-live-replay/%s/%s/%s" % (domain, op, f) for f in files]}


contract = {"version": "setup-svc-live-replay-contract/v1", "domains": [
    {"domain": d, "requiredTables": t, "runtimeEffects": e, "queryReadbackExpectations": q,
     "operations": [operation(d, op) for op in ops]}
    for d, ops, t, e, q in CATALOG]}
text = json.dumps(contract, separators=(",", ":"))
print("sha256:" + hashlib.sha256(text.encode()).hexdigest())
