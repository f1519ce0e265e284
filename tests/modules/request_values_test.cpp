// The number and value rules over the module request builders: a whole number reaches the
// request with its digits, and an object or a list where a value's text is wanted counts as
// absent, so the next spelling of the member is sent.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "jsonx/jsonx.h"
#include "jsonx/writer.h"
#include "setup_command_fixture.h"

namespace vellora::test {
namespace {

using nlohmann::json;

constexpr const char* kFallback = "fallback";

// A JSON text member of `body` (the report saves nest their rows as text), decoded.
json Nested(const json& body, const char* key) { return jsonx::Parse(body.at(key).get<std::string>()); }

class ModuleRequestValuesTest : public SetupCommandTest {};

TEST_F(ModuleRequestValuesTest, NumbersKeepTheirDigitsAndObjectsAreAbsent) {
  struct Builder {
    const char* name;
    std::vector<std::string> words;  // "$V" in the spec word stands for the value
    std::string path;
    std::function<json(const json& body)> sent;  // where the value's text lands
  };
  const std::vector<Builder> builders = {
      {"menu update id",
       {"update", "menu", "P", R"({"id":$V,"tabid":"fallback"})"},
       "/setup/api/customTab/updatetab",
       [](const json& b) { return b.at("id"); }},
      {"object update objid",
       {"update", "object", "P", R"({"objid":$V,"objId":"fallback"})"},
       "/setup/api/customObject/editPage",
       [](const json& b) { return b.at("objid"); }},
      {"detail page report object",
       {"create", "detailPageReport", "P",
        R"({"object":$V,"objectId":"fallback","charts":[{"reportId":"r1"}]})"},
       "/setup/api/report/chart/save",
       [](const json& b) { return Nested(b, "data").at("objid"); }},
      {"detail page report placement id",
       {"create", "detailPageReport", "P",
        R"({"object":"o","id":$V,"placementId":"fallback","charts":[{"reportId":"r1"}]})"},
       "/setup/api/report/chart/save",
       [](const json& b) { return Nested(b, "data").at("id"); }},
      {"detail page report chart report",
       {"create", "detailPageReport", "P",
        R"({"object":"o","charts":[{"reportId":$V,"reportid":"fallback"}]})"},
       "/setup/api/report/chart/save",
       [](const json& b) { return Nested(b, "chartData").at(0).at("reportid"); }},
      {"field dependency object",
       {"create", "fieldDependency", "P",
        R"({"object":$V,"objid":"fallback","controlField":"c","dependentField":"d","mode":"global"})"},
       "/setup/api/fieldDependencyManage/applyGlobalDependency",
       [](const json& b) { return b.at("objid"); }},
      {"field dependency allowed value",
       {"update", "fieldDependency", "P",
        R"({"controlField":"c","dependentField":"d","mappings":[{"controlValue":"A","allowedValues":[{"name":$V,"value":"fallback"}]}]})"},
       "/setup/api/fieldDependencyManage/editSave",
       [](const json& b) { return b.at("saveContent").at(0).at("dependFields").at(0).at("name"); }},
  };
  struct Value {
    const char* name;
    std::string json_text;
    bool absent;  // an object or a list: the fallback is sent
  };
  const std::vector<Value> values = {
      {"integer", "1234567", false},
      {"integer beyond 64 bits", "123456789012345678901234567890", false},
      {"negative integer", "-12345678", false},
      {"fraction", "2.5", false},
      {"object", R"({"x":1})", true},
      {"empty object", "{}", true},
      {"list", "[1]", true},
  };
  for (const Builder& b : builders) {
    for (const Value& v : values) {
      SCOPED_TRACE(std::string(b.name) + ", " + v.name);
      std::vector<std::string> words = b.words;
      std::string& spec = words.back();
      spec.replace(spec.find("$V"), 2, v.json_text);
      fake_.ClearRequests();
      CliResult r = RunCli(Words(words), project_.path());
      std::vector<RecordedRequest> sent = fake_.RequestsTo("POST", b.path);
      if (r.status != 0 || sent.size() != 1) {
        ADD_FAILURE() << sent.size() << " requests to " << b.path << "\n" << r;
        continue;
      }
      const json got = b.sent(jsonx::Parse(sent[0].body));
      const json value = jsonx::Parse(v.json_text);
      json want = v.absent ? json(kFallback) : json(jsonx::Marshal(value));
      EXPECT_EQ(got, want) << sent[0].body;
    }
  }
}

}  // namespace
}  // namespace vellora::test
