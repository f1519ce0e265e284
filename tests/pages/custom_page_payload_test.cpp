/*
 * Covers the steps that work on a custom page's JSON without contacting a console: reading the
 * payload argument, checking its layout against its component list, merging an update over the
 * current page, and summarising a page. The functions are called directly on parsed JSON, and only
 * the argument test uses files. Results are mostly compared as marshalled text, so a number and
 * the same digits in quotes count as different. Failures are compared through `CustomPageErrorOf`,
 * where an empty string means the call returned.
 */
#include "pages/custom_page_payload.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "custom_page_fixture.h"
#include "jsonx/jsonx.h"
#include "jsonx/writer.h"
#include "support/temp_dir.h"

namespace vellora::test {
namespace {

using nlohmann::json;

TEST(CustomPagePayloadTest, ValidationChecksLayoutAgainstComponentList) {
  struct Case {
    const char* name;
    const char* payload;
    const char* error;  // "" when valid
  };
  // `pageContent` may be an array or a string holding one, and `compList` an array or a single
  // object. A layout entry with neither `comId` nor a `componentInfo` id passes unchecked. The
  // order of checks shows when two things are wrong: a bad `compList` is reported before a bad
  // `pageContent`, and the non-object entry 1 before the `comId` that has no `compList`. Positions
  // count from 0, and ids are quoted with escapes in messages.
  const Case cases[] = {
      {"nothing to check", R"({"pageApi":"p"})", ""},
      {"matching layout", R"({"compList":[{"id":"c1","compUniName":"component-a"}],
         "pageContent":"[{\"comId\":\"c1\",\"componentInfo\":{\"id\":\"c1\"}},{\"name\":\"x\"}]"})",
       ""},
      {"integer ids compare as text", R"({"compList":[{"id":1234567890123,"compUniName":"a"}],
         "pageContent":[{"comId":"1234567890123"}]})",
       ""},
      {"compList entry without id", R"({"compList":[{"compUniName":"a"}]})",
       "customPage compList entries must include id"},
      {"compName alone", R"({"compList":[{"id":"c1","compName":"a"}]})",
       "customPage compList entries must include compUniName; compName alone is not accepted"},
      {"componentInfo id without comId", R"({"compList":[{"id":"c1","compUniName":"a"}],
         "pageContent":[{"componentInfo":{"id":"c1"}}]})",
       "customPage pageContent[0] with componentInfo.id must include matching comId"},
      {"comId and componentInfo id differ", R"({"compList":[{"id":"c1","compUniName":"a"}],
         "pageContent":[{"name":"x"},{"comId":"c1","componentInfo":{"id":"c\"2"}}]})",
       R"(customPage pageContent[1] comId "c1" must match componentInfo.id "c\"2")"},
      {"comId without compList", R"({"pageContent":[{"comId":"c1"}]})",
       R"(customPage compList is required when pageContent references comId "c1")"},
      {"comId not listed", R"({"compList":{"id":"c1","compUniName":"a"},"pageContent":[{"comId":"c9"}]})",
       R"(customPage pageContent comId "c9" is not present in compList ids)"},
      {"bad compList first", R"({"compList":5,"pageContent":7})",
       "customPage compList must be an object, array, or JSON string"},
      {"bad pageContent", R"({"pageContent":[{"comId":"c1"},"x"]})",
       "customPage pageContent[1] must be an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Parsed outside the error helper, so a malformed payload in the table throws out of the test
    // and cannot pass for a validation error.
    const json payload = jsonx::Parse(c.payload);
    EXPECT_EQ(CustomPageErrorOf([&] { pages::ValidateCustomPagePayload(payload); }), c.error);
  }
}

TEST(CustomPagePayloadTest, MergeCarriesThirteenKeysAndKeepsTheCurrentIdentity) {
  // Holds keys that must not reach the merged page (`customPageId`, `label`, `lastModifyBy`) next
  // to those that are carried over. Its id is a number and its page name sits under `apiName`, so
  // both have to be converted to form the `id` and `pageApi` of the result.
  const json current = jsonx::Parse(R"({
    "id": 1234567890123, "customPageId": "x", "label": "old label", "pageLabel": "Home", "apiName": "home",
    "pageContent": "[]", "canvasStyleData": null, "compList": [], "orgId": 42, "renderVersion": "r1",
    "version": "v1", "isTemplate": false, "createBy": "amy", "createDate": "2026-01-01", "lastModifyBy": "bob"})");
  struct Case {
    const char* name;
    const char* update;
    const char* merged;  // or the error
  };
  // The two sides treat null differently: the current page's null `canvasStyleData` is dropped,
  // while the update's null `version` replaces "v1". Keys known only to the update, such as
  // `extra`, pass through. Identity is compared as trimmed text, so " home " matches "home" and
  // the number 1234567890123 matches its quoted digits; the merged page then holds the current
  // page's spelling. A different id or `pageApi` is refused rather than overwritten.
  const Case cases[] = {
      {"payload without id and pageApi takes both; nulls override",
       R"({"pageLabel":"New","version":null,"extra":1})",
       R"({"apiName":"home","compList":[],"createBy":"amy","createDate":"2026-01-01","extra":1,"id":"1234567890123",)"
       R"("isTemplate":false,"orgId":42,"pageApi":"home","pageContent":"[]","pageLabel":"New","renderVersion":"r1",)"
       R"("version":null})"},
      {"matching identity", R"({"id":"1234567890123","pageApi":" home "})",
       R"({"apiName":"home","compList":[],"createBy":"amy","createDate":"2026-01-01","id":"1234567890123",)"
       R"("isTemplate":false,"orgId":42,"pageApi":"home","pageContent":"[]","pageLabel":"Home","renderVersion":"r1",)"
       R"("version":"v1"})"},
      {"other id", R"({"id":"9"})", R"(customPage update id "9" does not match current id "1234567890123")"},
      {"other pageApi", R"({"pageApi":"away"})",
       R"(customPage update pageApi "away" does not match current pageApi "home")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string got;
    std::string error = CustomPageErrorOf(
        [&] { got = jsonx::Marshal(pages::MergeCustomPageUpdatePayload(current, jsonx::Parse(c.update))); });
    // `merged` holds either the marshalled result or the error message, so one comparison serves
    // both kinds of case.
    EXPECT_EQ(error.empty() ? got : error, c.merged);
  }
  // Without a current identity the payload's own is kept as it is.
  EXPECT_EQ(jsonx::Marshal(pages::MergeCustomPageUpdatePayload(json::object(), jsonx::Parse(R"({"id":7})"))),
            R"({"id":7})");
}

TEST(CustomPagePayloadTest, SummaryAndComponentReferences) {
  // Uses the fallback key for each page field: `customPageId` for the id, `apiname` for `pageApi`,
  // `name` for `pageLabel` and `version` for `renderVersion`. The layout arrives as a JSON string
  // and must be decoded before its components can be listed.
  const json page = jsonx::Parse(R"({
    "customPageId": 1234567890123, "apiname": "home", "name": "Home page", "version": 3, "canvasStyleData": "",
    "pageContent": "[{\"comId\":\"c1\",\"name\":\"component-a\",\"embedded\":true,\"propObj\":{\"url\":\"https://w\"},\"version\":\"1.0\"},{\"id\":\"c2\",\"compUniName\":\"component-b\",\"renderVersion\":\"2.0\",\"propObj\":{}},{\"component\":\"component-c\",\"componentInfo\":{\"buildVersion\":\"3.0\"},\"embedded\":\"\"},7,{\"propObj\":{\"workspaceUrl\":\"ws\",\"url\":\"u\"},\"componentInfo\":{}}]"})");
  // Empty `canvasStyleData` becomes null. Among the components, `id` stands in for a missing
  // `comId`, and the version may come from `version`, `renderVersion` or
  // `componentInfo.buildVersion`; when none is there the key is left out, not set to null.
  // `workspaceUrl` beats `url`, is null when `propObj` holds neither, and is empty text when there
  // is no `propObj` at all. An `embedded` of "" reads as false, and the entry 7 is skipped because
  // it is not an object.
  EXPECT_EQ(
      jsonx::Marshal(pages::CustomPageSummary(page)),
      R"({"canvasStyleData":null,"componentRefs":[)"
      R"({"comId":"c1","embedded":true,"name":"component-a","version":"1.0","workspaceUrl":"https://w"},)"
      R"({"comId":"c2","embedded":false,"name":"component-b","version":"2.0","workspaceUrl":null},)"
      R"({"comId":null,"embedded":false,"name":"component-c","version":"3.0","workspaceUrl":""},)"
      R"({"comId":null,"embedded":false,"name":null,"workspaceUrl":"ws"}],)"
      R"("id":1234567890123,"pageApi":"home","pageLabel":"Home page","renderVersion":3})");
  // Page fields that are absent still appear as null, and a missing layout gives an empty list, so
  // the summary keeps the same keys for a sparse page. An object in `canvasStyleData` is passed on
  // as it is.
  EXPECT_EQ(jsonx::Marshal(pages::CustomPageSummary(jsonx::Parse(R"({"canvasStyleData":{"w":1}})"))),
            R"({"canvasStyleData":{"w":1},"componentRefs":[],"id":null,"pageApi":null,"pageLabel":null,)"
            R"("renderVersion":null})");
}

TEST(CustomPagePayloadTest, PayloadArgumentForms) {
  TempDir dir;
  dir.Write("page.json", R"({"pageApi":"p","n":1234567890123})");
  dir.Write("list.json", "[1]");
  dir.Write("broken.json", "{");
  struct Case {
    const char* name;
    std::string argument;
    const char* payload;  // or the error
  };
  // An argument starting with `@` names a file, looked up in the directory given as the last
  // parameter. Other text is percent-decoded first; in "100%" the sign is not followed by two hex
  // digits, so the text is parsed as it stands. The label "L" prefixes errors about inline text
  // but not those about a file's content: the same list gives a bare message from `@list.json` and
  // a prefixed one from "[1]".
  const Case cases[] = {
      {"file", "@page.json", R"({"n":1234567890123,"pageApi":"p"})"},
      {"percent-encoded", "%7B%22a%22%3A1%7D", R"({"a":1})"},
      {"raw JSON that is no valid percent text", R"({"a":"100%"})", R"({"a":"100%"})"},
      {"missing file", "@missing.json", ""},
      {"file of a list", "@list.json", "expected a JSON object, found an array"},
      {"broken file", "@broken.json", "unexpected end of JSON input"},
      {"empty", "", "L: encodedBodyJson is required"},
      {"a list", "[1]", "L: encodedBodyJson is not valid JSON: expected a JSON object, found an array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string got;
    std::string error = CustomPageErrorOf(
        [&] { got = jsonx::Marshal(pages::CustomPagePayload(c.argument, "L", dir.path())); });
    // An empty `payload` marks the missing file case, where only the file name must appear in the
    // message. The conversion to `std::string` makes this a test of content, not of pointers.
    if (std::string(c.payload).empty()) {
      EXPECT_NE(error.find("missing.json"), std::string::npos) << error;
    } else {
      EXPECT_EQ(error.empty() ? got : error, c.payload);
    }
  }
}

}  // namespace
}  // namespace vellora::test
