#include "modules/endpoints.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/unicode.h"

namespace vellora::test {
namespace {

using modules::Endpoint;
using modules::FindEndpoint;
using modules::ModuleEndpoints;

// Every row as the services name them, one module word per line: "<module> (<base>): <verbs> ->
// <path>; ...", verbs sharing a path separated by ", ".
constexpr std::string_view kExpected[] = {
    "apiRegistrar (setup): get, getList -> /api/register/list; detail -> /api/register/detail; create, "
    "register -> /api/register/register; update, modify -> /api/register/update; delete -> "
    "/api/register/delete; debug, test -> /api/register/debug; logs -> /api/register/logs; logDetail, "
    "log-detail -> /api/register/logDetail",
    "approval (setup): get, getList -> /api/approvalsetup/list; detail -> /api/approvalsetup/detail; newInfo "
    "-> /api/approvalsetup/editAapproval; create, update, save -> /api/approvalsetup/saveApproval; delete -> "
    "/api/approvalsetup/deleteApproval",
    "approvalProcess (setup): get, getList -> /api/approvalsetup/list; detail -> /api/approvalsetup/detail; "
    "newInfo -> /api/approvalsetup/editAapproval; create, update, save -> /api/approvalsetup/saveApproval; "
    "delete -> /api/approvalsetup/deleteApproval",
    "application (setup): get -> /api/newApp/getAppList; create, update -> /api/newApp/save; delete -> "
    "/api/newApp/deleteApp",
    "button (setup): get -> /api/buttonlink/listButton; detail -> /api/buttonlink/detailButton; create, "
    "update -> /api/buttonlink/saveButton; delete -> /api/buttonlink/deleteButton",
    "customSetting (setup): get -> /api/customsetting/list; detail -> /api/customsetting/detail; create -> "
    "/api/customsetting/save; update, modify -> /api/customsetting/modify; delete -> "
    "/api/customsetting/deleteobj",
    "dupeCatcher (setup): get -> /api/duplication/getList; detail -> /api/duplication/detailfilter; create, "
    "update -> /api/duplication/saveFilter; delete -> /api/duplication/deletefilter",
    "dashboard (api): get, getList, detail -> /api/dashboard/getDashboardList; create -> "
    "/api/dashboard/addDashboard; update, save -> /api/dashboard/updateDashboard; delete -> "
    "/api/dashboard/deleteDashboard",
    "fields (setup): detail -> /api/fieldSetup/detailField; create, update -> /api/fieldSetup/save; delete "
    "-> /api/fieldSetup/deleteFieldCompletely",
    "globalSelectList (setup): get -> /api/globalSelectSetup/queryList; detail -> "
    "/api/globalSelectSetup/detail; create, update -> /api/globalSelectSetup/save; delete -> "
    "/api/globalSelectSetup/delete",
    "identityProvider (setup): get -> /api/samlSp/queryList; detail -> /api/samlSp/detail; create, update -> "
    "/api/samlSp/save; delete -> /api/samlSp/delete; download -> /api/spconfig/downloadXml",
    "permission (setup): get, query -> /api/permissionGroup/queryPermsetsList; create -> "
    "/api/permissionGroup/savePermsets; update -> /api/permissionGroup/modifyPermsets; delete -> "
    "/api/permissionGroup/deletePermsets; assign, add -> /api/permissionGroup/addUsersetup; remove -> "
    "/api/permissionGroup/deleteUsersetup",
    "profile (setup): get -> /api/profile/listAll; detail -> /api/profile/detailInfo; create -> "
    "/api/profile/newProfile; update -> /api/profile/saveProfile; delete -> /api/profile/delProfile",
    "recordType (setup): get, getList -> /api/recordType/getRecordTypeList; newInfo -> "
    "/api/recordType/newRecordType; detail -> /api/recordType/getRecoderTypeDetail; create -> "
    "/api/recordType/saveRecordType; editInfo -> /api/recordType/editRecordType; editSave, update -> "
    "/api/recordType/editSave; validDelete -> /api/recordType/validDelete; delete -> "
    "/api/recordType/deleteObj",
    "role (setup): get -> /api/role/queryRole; detail, editInfo -> /api/role/editRole; create -> "
    "/api/role/saveRole; update -> /api/role/editSaveRole; assign -> /api/role/saveAssign; delete -> "
    "/api/role/deleteRole",
    "singleSignOn (setup): get -> /api/spconfig/list; detail -> /api/spconfig/queryIdpById; create, update "
    "-> /api/spconfig/save; delete -> /api/spconfig/delete",
    "view (setup): get -> /api/view/list/getViewList; detail -> /api/view/getViewInfo; create, update -> "
    "/api/view/saveView; delete -> /api/view/deleteView",
    "sharingRule (setup): get -> /api/sharingSettings/queryRule; detail -> "
    "/api/sharingSettings/toUpdateRule; create -> /api/sharingSettings/insertRule; update -> "
    "/api/sharingSettings/updateRule; delete -> /api/sharingSettings/deleteRule",
    "report (api): get, getList -> /api/report/tab/getReportList; detail -> /api/report/tab/getReportDetail; "
    "create, update, save -> /api/report/tab/saveReport; delete -> /api/report/base/deleteReport",
    "reports (api): get, getList -> /api/report/tab/getReportList; detail -> "
    "/api/report/tab/getReportDetail; create, update, save -> /api/report/tab/saveReport; delete -> "
    "/api/report/base/deleteReport",
    "reportTabular (api): create, update, save, modify, editSave -> /api/report/tab/saveReport",
    "reportSummary (api): create, update, save, modify, editSave -> /api/report/tab/saveReport",
    "reportMatrix (api): create, update, save, modify, editSave -> /api/report/tab/saveReport",
    "reportRatio (api): create, update, save, modify, editSave -> /api/report/tab/saveReport",
    "reportFolder (api): get, getList -> /api/report/tab/getReportFolders; detail -> "
    "/api/report/folder/getReportFolderInfo; create -> /api/report/folder/addReportFolder; update, save -> "
    "/api/report/folder/updateReportFolder; delete -> /api/report/folder/deleteReportFolder",
    "fieldDependency (setup): get, getList -> /api/fieldDependencyManage/list; candidates, newInfo -> "
    "/api/fieldDependencyManage/newPage; detail, editInfo -> /api/fieldDependencyManage/editPage; create, "
    "update, editSave -> /api/fieldDependencyManage/editSave; delete -> /api/fieldDependencyManage/delete; "
    "validDelete -> /api/fieldDependencyManage/checkDependency; applyGlobalDependency -> "
    "/api/fieldDependencyManage/applyGlobalDependency",
    "detailPageReport (setup): get, getList -> /api/reportChartBase/queryReportChartList; detail -> "
    "/api/reportChartBase/queryReportChartDetail; create, update, save -> /api/report/chart/save; delete -> "
    "/api/reportChartBase/removeReportChartRecord",
    "menu (setup): get -> /api/customTab/queryTabList; create -> /api/customTab/tabSetDone; delete -> "
    "/api/customTab/deleteTab",
    "pagelayout (setup): get -> /api/layout/queryPageLayout; create -> /api/layout/cloneLayout; delete -> "
    "/api/layout/deleteButton",
    "scheduleJob (setup): get -> /api/schedulAbleprg/list; getList -> /api/lookup/getLookupData; detail -> "
    "/api/schedulAbleprg/edit; create, update -> /api/schedulAbleprg/save; delete -> "
    "/api/schedulAbleprg/delete",
    "user (setup): get, query, getList -> /api/usermange/queryUserList; views, queryViews -> "
    "/api/usermange/queryUser; newInfo, addUserQuery -> /api/usermange/addUserQuery; detail, view -> "
    "/api/usermange/viewUser; create, save -> /api/usermange/saveUser; editInfo -> "
    "/api/usermange/editUserQuery; update, editSave, delete, deactivate, disable -> "
    "/api/usermange/editandsave; resetpw -> /api/usermange/resetpw; unlock, unlocked -> "
    "/api/usermange/unlocked; unBindMfa, mfa-unbind -> /api/usermange/unBindMfa; choseemail -> "
    "/api/usermange/choseemail; setSendFrom -> /api/usermange/setSendFrom; sendemail -> "
    "/api/usermange/sendemail",
    "validationRule (setup): get -> /api/validateRule/queryByPrefix; create, update -> "
    "/api/validateRule/save; delete -> /api/validateRule/delete",
};

struct ExpectedRow {
  std::string module, verb, base, path;
};

std::vector<std::string> Split(std::string_view text, std::string_view sep) {
  std::vector<std::string> parts;
  for (size_t at = 0;;) {
    size_t next = text.find(sep, at);
    parts.emplace_back(text.substr(at, next - at));
    if (next == std::string_view::npos) return parts;
    at = next + sep.size();
  }
}

std::vector<ExpectedRow> ExpectedRows() {
  std::vector<ExpectedRow> rows;
  for (std::string_view line : kExpected) {
    size_t open = line.find(" (");
    size_t close = line.find("): ");
    std::string module(line.substr(0, open));
    std::string base(line.substr(open + 2, close - open - 2));
    for (const std::string& group : Split(line.substr(close + 3), "; ")) {
      std::vector<std::string> verbs_path = Split(group, " -> ");
      EXPECT_EQ(verbs_path.size(), 2u) << group;
      for (const std::string& verb : Split(verbs_path[0], ", ")) {
        rows.push_back({module, verb, base, verbs_path[1]});
      }
    }
  }
  return rows;
}

TEST(ModuleEndpoints, EveryRowLetterForLetter) {
  std::vector<ExpectedRow> expected = ExpectedRows();
  ASSERT_EQ(expected.size(), 217u);
  for (const ExpectedRow& row : expected) {
    const modules::Endpoint* got = FindEndpoint(row.module, row.verb);
    ASSERT_NE(got, nullptr) << row.module << " " << row.verb;
    EXPECT_EQ(got->base, row.base) << row.module << " " << row.verb;
    EXPECT_EQ(got->path, row.path) << row.module << " " << row.verb;
  }
  // Nothing more: the table holds exactly these rows over 32 module words, each pair once.
  EXPECT_EQ(ModuleEndpoints().size(), expected.size());
  std::set<std::string> modules;
  std::set<std::pair<std::string_view, std::string_view>> pairs;
  for (const modules::EndpointRow& row : ModuleEndpoints()) {
    modules.emplace(row.module);
    EXPECT_TRUE(pairs.emplace(row.module, row.verb).second) << row.module << " " << row.verb << " twice";
  }
  EXPECT_EQ(modules.size(), 32u);
}

TEST(ModuleEndpoints, WordsMatchExactly) {
  struct Case {
    std::string_view module, verb;
  };
  const Case missing[] = {
      {"Role", "get"},
      {"role", "Get"},
      {" role", "get"},
      {"role", "get "},
      {"apiRegister", "get"},
      {"reportTabular", "get"},
      {"reportTabular", "delete"},
      {"fields", "get"},
      {"menu", "update"},
      {"dashboard", "getlist"},
      {"", ""},
  };
  for (const Case& c : missing) {
    EXPECT_EQ(FindEndpoint(c.module, c.verb), nullptr) << "'" << c.module << "' '" << c.verb << "'";
  }
}

}  // namespace
}  // namespace vellora::test
