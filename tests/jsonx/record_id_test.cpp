// Whether a destructive request's body names the record it acts on: a member that names it is
// there and none is blank, whatever the member is called.
#include "jsonx/record_id.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace vellora::jsonx {
namespace {

TEST(RecordId, AMemberThatNamesTheRecordMustBeThereAndNotBlank) {
  struct Case {
    const char* body;
    bool names;    // NamesRecord: records named by their ids
    bool selects;  // SelectsRecord: a MetadataService spec, which may name its record by selectors
    const char* blank;
  };
  const Case cases[] = {
      {R"({"id":"r1"})", true, true, ""},
      {R"({"roleId":"r1"})", true, true, ""},
      {R"({"ids":[7]})", true, true, ""},
      {R"({"id":12345678901234567890123})", true, true, ""},
      // Absent, empty or blank, whatever the member is called.
      {R"({})", false, false, ""},
      {R"({"roleId":""})", false, false, "roleId"},
      {R"({"objectId":"  "})", false, false, "objectId"},
      {R"({"ids":[" ",null]})", false, false, "ids"},
      {R"({"ids":[]})", false, false, "ids"},
      {R"({"id":null})", false, false, ""},
      // One id does not make up for a blank one beside it.
      {R"({"id":"","objectId":"Account"})", false, false, "id"},
      {R"({"id":"f1","objectId":"Account"})", true, true, ""},
      // Records held in a list or in the text of "data".
      {R"({"fields":[{"id":"f1"}]})", true, true, ""},
      {R"({"fields":[{"id":""}]})", false, false, ""},
      {R"({"data":"{\"id\":\"r1\"}"})", true, true, ""},
      {R"({"roleIds":[{"id":"r1"}]})", true, true, ""},
      // Selectors of the domain's own: every one there and none blank.
      {R"({"object":"Account","field":"f1"})", false, true, ""},
      {R"({"object":"Account","field":" "})", false, false, "field"},
      {R"({"isActive":false})", false, false, ""},
  };
  for (const Case& c : cases) {
    const nlohmann::json body = nlohmann::json::parse(c.body);
    EXPECT_EQ(NamesRecord(body), c.names) << c.body;
    EXPECT_EQ(SelectsRecord(body), c.selects) << c.body;
    EXPECT_EQ(BlankRecordMember(body), c.blank) << c.body;
  }
}

}  // namespace
}  // namespace vellora::jsonx
