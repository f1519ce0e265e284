// The replay dataset's fixture specs, their compaction and the plan and scan requests built on
// them.
#include "livereplay/fixtures/request_fixtures.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "livereplay/contract/catalog.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// When there is no request the result is JSON null, so a comparison with an expected spec fails
// instead of dereferencing an empty optional.
json FixturesPlanSpec(std::string_view domain, std::string_view operation) {
  auto request = livereplay::fixtures::MetadataServicePlanRequest(domain, operation);
  return request ? (*request)["spec"] : json();
}

TEST(LiveReplayRequestFixtures, PlanRequestShapeAndContext) {
  // The operation is trimmed and lower-cased before it is used, and the same word fills both mode
  // and operation. A delete keeps just the id, already in its compact form.
  auto request = livereplay::fixtures::MetadataServicePlanRequest("objects", "  Delete ");
  ASSERT_TRUE(request);
  EXPECT_EQ(*request,
            json::parse(R"({"context":{"actorId":"vellora","locale":"zh-CN","replayDataset":"vl_replay",
    "replaySafe":true,"source":"setup-svc-live-replay"},"domain":"objects","mode":"delete","operation":"delete",
    "spec":{"id":"objvlr"}})"));
  // Keys print ascending.
  EXPECT_EQ(request->dump().substr(0, 22), R"({"context":{"actorId":)");
}

TEST(LiveReplayRequestFixtures, NoRequestForQueryBlankOrUnknownDomain) {
  for (const auto& row : livereplay::contract::CatalogDomains()) {
    // Query is refused in any case or padding, and so is a blank operation, for each domain of the
    // catalog.
    for (std::string_view op : {"query", " QUERY ", "Query", "", "   "}) {
      EXPECT_FALSE(livereplay::fixtures::MetadataServicePlanRequest(row.domain, op)) << row.domain << op;
    }
  }
  // Unlike the operation, the domain is matched exactly, so a capital letter makes it unknown.
  EXPECT_FALSE(livereplay::fixtures::MetadataServicePlanRequest("Objects", "create"));
  EXPECT_FALSE(livereplay::fixtures::MetadataServicePlanRequest("flows", "create"));
  // Folder words on reports are a closed set. An unknown one gives no request, while an unknown
  // plain word such as "publish" on menus falls back to the create spec.
  EXPECT_FALSE(livereplay::fixtures::MetadataServicePlanRequest("reports", "folder-archive"));
}

// Every catalog write gets a request whose spec carries no long id of the compaction table.
TEST(LiveReplayRequestFixtures, EveryCatalogWriteHasACompactedRequest) {
  int writes = 0;
  for (const auto& row : livereplay::contract::CatalogDomains()) {
    // Both specs must exist for every domain, whether or not its catalog row lists a create or
    // delete operation.
    EXPECT_TRUE(livereplay::fixtures::MetadataServiceCreateSpec(row.domain)) << row.domain;
    EXPECT_TRUE(livereplay::fixtures::MetadataServiceDeleteSpec(row.domain, "delete")) << row.domain;
    for (const auto& op : row.operations) {
      // Queries have no plan request, so they are neither checked nor counted.
      if (op == "query") continue;
      ++writes;
      auto request = livereplay::fixtures::MetadataServicePlanRequest(row.domain, op);
      ASSERT_TRUE(request) << row.domain << " " << op;
      // The ids are searched with their quotes, so only a whole JSON string counts as a leftover,
      // not a longer id that contains one.
      std::string text = (*request)["spec"].dump();
      for (std::string_view id :
           {"\"obj_vl_replay\"", "\"field_vl_replay_text\"", "\"005_vl_replay_user\""}) {
        EXPECT_EQ(text.find(id), std::string::npos) << row.domain << " " << op;
      }
    }
  }
  // The total guards against a loop that checks too little. Adding or removing a write operation
  // in the catalog means changing this number.
  EXPECT_EQ(writes, 75);
}

// The expected spec is parsed before it is compared, so key order and line breaks in the text do
// not matter, but a missing or extra key does.
struct FixturesRuleCase {
  const char* domain;
  const char* operation;
  const char* spec;  // exact expected spec
};

TEST(LiveReplayRequestFixtures, PlanSpecRules) {
  // Deletes and purges keep only the identifying key, which is app for identity providers and id
  // elsewhere in the table. A remove also keeps who is taken out, as userId or assignees, while an
  // assign sends the full spec. The validation rule needs the R"x( delimiter because its formula
  // ends in a parenthesis and a quote, which would close a plain raw string.
  const FixturesRuleCase cases[] = {
      {"objects", "physical-purge", R"({"id":"objvlr"})"},
      {"roles", "delete", R"({"id":"rolevlr"})"},
      {"roles", "remove", R"({"id":"rolevlr","userId":"005vlruser"})"},
      {"roles", "assign",
       R"({"id":"rolevlr","name":"回放角色","parentId":"roleparvlr","userId":"005vlruser"})"},
      {"permissions", "remove", R"({"assignees":["005vlruser"],"id":"psetvlr"})"},
      {"permissions", "assign",
       R"({"assignees":["005vlruser"],"fieldPermissions":[{"editable":true,"fieldId":"fldvlrtxt","readable":true}],
          "id":"psetvlr","name":"回放权限集","permissions":[{"enabled":true,"permission":"vl_replay_permission"}]})"},
      {"identity-providers", "delete", R"({"app":"vlrapp"})"},
      {"reports", "folder-create",
       R"({"folderType":"report","id":"folrptvlr","name":"Replay Report Folder","purview":"1","viewType":"2"})"},
      {"reports", " Folder-Update ",
       R"({"folderType":"report","id":"folrptvlr","name":"Replay Report Folder Updated","purview":"2","viewType":"1"})"},
      {"reports", "folder-delete", R"({"id":"folrptvlr"})"},
      {"dashboards", "delete", R"({"id":"dashvlr"})"},
      {"validation-rules", "update",
       R"x({"active":"false","errorMessage":"回放文本不能为空","formula":"ISBLANK(vl_replay_text)","id":"vrvlr",
          "name":"回放更新","objectId":"objvlr"})x"},
      {"workflows", "activate",
       R"({"apiName":"vl_replay_workflow","condtionOption":"R","conditions":[{"boolFilter":"1",
          "fieldId":"fldvlrtxt","id":"cond_wf_vl_replay","operator":"=","value":"启用"}],"evaluateRuleType":"U",
          "id":"acd_vl_replay_workflow","name":"回放工作流","targetObject":"回放对象","targetObjectId":"objvlr"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FixturesPlanSpec(c.domain, c.operation), json::parse(c.spec)) << c.domain << " " << c.operation;
  }
  // Activate, deactivate and unknown words keep the create spec; update on menus adds nothing.
  for (std::string_view op : {"deactivate", "create", "publish", "update"}) {
    // The update gives the same spec as create here because the menus spec has none of the
    // top-level text that an update rewrites.
    EXPECT_EQ(FixturesPlanSpec("menus", op), FixturesPlanSpec("menus", "create")) << op;
  }
}

TEST(LiveReplayRequestFixtures, UpdateTouchesTopLevelOnlyAndKeepsIntegers) {
  // An update replaces name and description at the top level, adds no label where there was none,
  // and leaves the name of the nested folder alone.
  json spec = FixturesPlanSpec("reports", "update");
  EXPECT_EQ(spec["name"], "回放更新");
  EXPECT_EQ(spec["description"], "用于验证 MetadataService 更新路径的回放数据。");
  EXPECT_FALSE(spec.contains("label"));
  EXPECT_EQ(spec["folder"]["name"], "回放报表文件夹");
  EXPECT_EQ(spec["folder"]["id"], "folrptvlr");
  // The printed text is compared because the JSON library treats 2 and 2.0 as equal; this way a
  // number turned into floating point fails.
  EXPECT_EQ(spec["fields"][0]["location"].dump(), "2");
  // Compaction reaches nested objects, as the folder id above shows, but this id has no entry in
  // the table and stays long.
  EXPECT_EQ(spec["gathers"][0]["id"], "rpg_vl_replay");
  EXPECT_EQ(spec["gathers"][0]["fieldId"], "field_vl_replay_amount");

  json dash = FixturesPlanSpec("dashboards", "create");
  const json& component = dash["components"][0];
  EXPECT_EQ(component["x"].dump(), "1");
  // This is the compact form of dashc_vl_replay, replaced three levels down inside an array.
  EXPECT_EQ(component["filters"][0]["id"], "dashvlnd");
  EXPECT_EQ(component["reportId"], "rptvlr");

  json sharing = FixturesPlanSpec("sharing-rules", "create");
  // The table name contains vl_replay but is no listed id, so it is kept, as is the condition id
  // below.
  EXPECT_EQ(sharing["shareTableName"], "tp_c_sharetable_vl_replay");
  EXPECT_EQ(sharing["conditions"][0]["id"], "cond_share_vl_replay");
  json buttons = FixturesPlanSpec("buttons", "create");
  // The lower-case key is part of the expected spec, as is errormessage below; validation rules
  // spell theirs errorMessage.
  EXPECT_EQ(buttons["scopeon"], "location");
  json dupes = FixturesPlanSpec("dupe-catchers", "create");
  // The flag is a string and not a number or boolean, so a JSON 1 would fail.
  EXPECT_EQ(dupes["active"], "1");
  EXPECT_EQ(dupes["errormessage"], "回放数据不能重复");
  json sso = FixturesPlanSpec("single-sign-ons", "create");
  EXPECT_TRUE(sso["issuer"].get<std::string>().ends_with(".example.com/vl-replay"));
  EXPECT_EQ(FixturesPlanSpec("applications", "create")["allProfileIds"],
            json::parse(R"(["aaa000001","aaa000002"])"));
}

TEST(LiveReplayRequestFixtures, CompactionValuesOnlyExactMatches) {
  // The same id appears as a key and as a value, and only the value changes. "xobj_vl_replay"
  // merely contains an id and is kept, and numbers, null and booleans pass through.
  json in = json::parse(R"({"obj_vl_replay":["obj_vl_replay",7,"vl_replay_object",null,true],
                           "x":{"y":"dashc_vl_replay","z":"xobj_vl_replay"}})");
  EXPECT_EQ(livereplay::fixtures::CompactFixtureIDs(in),
            json::parse(R"({"obj_vl_replay":["objvlr",7,"vl_replay_object",null,true],
                           "x":{"y":"dashvlnd","z":"xobj_vl_replay"}})"));
  // A bare string at the root is compacted too, not only strings inside a container.
  EXPECT_EQ(livereplay::fixtures::CompactFixtureIDs(json("vl_replay_app")), json("vlrapp"));
  // These look like the ids that are replaced but have no entry, so compaction must go by its
  // table and not by a common prefix or ending.
  for (std::string_view kept :
       {"acd_vl_replay_workflow", "cond_rpt_vl_replay", "rpg_vl_replay", "rpgp_vl_replay",
        "field_vl_replay_amount", "cond_wf_vl_replay", "cond_share_vl_replay", "cond_appr_vl_replay",
        "cond_apst_vl_replay", "aaa000001"}) {
    EXPECT_EQ(livereplay::fixtures::CompactFixtureIDs(json(kept)), json(kept));
  }
}

TEST(LiveReplayRequestFixtures, ScanRequestUncompactedWithoutReplaySafe) {
  // The scan request trims the domain and, unlike the plan request, carries no actorId or
  // replaySafe in its context.
  auto scan = livereplay::fixtures::MetadataServiceScanRequest("  objects ");
  ASSERT_TRUE(scan);
  EXPECT_EQ(*scan, json::parse(R"({"context":{"locale":"zh-CN","replayDataset":"vl_replay",
    "source":"setup-svc-live-replay"},"domain":"objects","filters":{"apiNamePrefix":"vl_replay_",
    "replayDataset":"vl_replay"}})"));
  // Any domain that is not blank gets a scan request; the catalog is not consulted, whereas a plan
  // request for an unknown domain is refused.
  EXPECT_TRUE(livereplay::fixtures::MetadataServiceScanRequest("not-a-catalog-domain"));
  EXPECT_FALSE(livereplay::fixtures::MetadataServiceScanRequest("  "));
}

}  // namespace
}  // namespace vellora::test
