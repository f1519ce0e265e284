/*
 * Runs the static resource commands through the command line against a fake server and checks both
 * ends: the requests that went out, and what was printed and written in the project folder. The
 * tests steer the fake through saved_id_ and detail_page_, which must be set before the run they
 * are meant for. Recorded requests pile up over the runs of one test, so the order of checks
 * matters and the newest request is read with back().
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "highcode/meridane/static.h"
#include "jsonx/jsonx.h"
#include "meridane_fixture.h"
#include "support/golden.h"

namespace vellora::test {
namespace {

using nlohmann::json;

// 5 * 1024 * 1024 bytes. The limit is inclusive: a file of 5242880 bytes is accepted, one of
// 5242881 is refused.
constexpr size_t kFiveMiB = 5'242'880;

class MeridaneStaticTest : public MeridaneCommandTest {
 protected:
  // googletest builds a new fixture object for each test, so the download route is there before a
  // test body starts. The body differs from the "old" that a test puts in out.png, so an overwrite
  // would show.
  MeridaneStaticTest() { app_.On("GET", "/staticResource.action", FakeResponse::Text("new bytes")); }
};

// create uploads the file through the resolved publish and records the resource once its id
// is known; the content type comes from the file's last element, lower-cased.
TEST_F(MeridaneStaticTest, CreateRecordsTheResolvedResource) {
  // The upper-case ending separates two rules: the content type is sent as "png", while the file
  // name keeps its case in the upload and in sourceFile.
  project_.Write("img/Logo.PNG", "PNGDATA");
  // The page holds both the resource name and the content type, as "app js" does for app.js in the
  // next test.
  detail_page_ = "<p>logo</p><p>png</p>";
  CliResult r = Run({"create", "staticResource", "logo", "img/Logo.PNG", "The logo"});
  ASSERT_EQ(r.status, 0) << r;
  ExpectGolden(r.out, "tests/highcode/testdata/meridane/create_static_resource.json");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(project_.Read("staticResource/logo/config.json"),
            "{\n  \"contentType\": \"png\",\n  \"description\": \"The logo\",\n  \"id\": \"R100\",\n"
            "  \"name\": \"logo\",\n  \"sourceFile\": \"Logo.PNG\"\n}\n");

  auto lookups = WithM("list");
  ASSERT_EQ(lookups.size(), 1u);
  EXPECT_EQ(Field(lookups[0], "sname"), "<absent>");  // static resources are listed whole
  auto saves = WithM("save");
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(Field(saves[0], "fileAPI"), "logo");
  EXPECT_EQ(Field(saves[0], "contentType"), "png");
  EXPECT_EQ(Field(saves[0], "description"), "The logo");
  // Nothing is recorded locally yet, so the save carries no id.
  EXPECT_EQ(Field(saves[0], "_id"), "<absent>");
  const MultipartPart* file = saves[0].Part("file");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->filename.value_or(""), "Logo.PNG");
  EXPECT_EQ(file->content, "PNGDATA");
  auto verify = WithM("detail");
  // The id that the save led to is checked with one detail request.
  ASSERT_EQ(verify.size(), 1u);
  EXPECT_EQ(Field(verify[0], "resourceId"), "R100");

  // Again: the recorded id goes out as _id and no lookup is made; no description is sent.
  CliResult again = Run({"create", "staticResource", "logo", project_.Path("img/Logo.PNG")});
  ASSERT_EQ(again.status, 0) << again;
  // Both runs have sent a save by now; back() picks the one of the second run.
  EXPECT_EQ(Field(WithM("save").back(), "_id"), "R100");
  EXPECT_EQ(Field(WithM("save").back(), "description"), "<absent>");
  // This counts both runs, so one means that only the first run made a lookup.
  EXPECT_EQ(WithM("list").size(), 1u);
  // A left-out description is not sent, yet it replaces the recorded "The logo" with an empty
  // text.
  EXPECT_EQ(jsonx::ReadObjectFile(project_.Path("staticResource/logo/config.json"))["description"], "");
}

// An unresolved create keeps the local record as it was and prints no note; a failed record
// write after a resolved one prints the receipt and fails.
TEST_F(MeridaneStaticTest, UnresolvedAndFailedRecord) {
  project_.Write("app.js", "x");
  saved_id_ = "";
  CliResult r = Run({"create", "staticResource", "app", "app.js"});
  ASSERT_EQ(r.status, 0) << r;
  // An unresolved id is no failure: the status is 0 and the receipt says submitted, but
  // configUpdated is false and not even the resource folder is made.
  EXPECT_EQ(r.out,
            R"({"operation":"publish","resource":"staticResource","status":"submitted","httpStatus":200,)"
            R"("idResolution":"unresolved","configUpdated":false})"
            "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(project_.Exists("staticResource"));

  saved_id_ = "R7";
  detail_page_ = "app js";
  // The folder exists before the run, so the check at the end has to look for config.json itself,
  // not for the folder as above.
  project_.MakeDir("staticResource/app");
  CliResult failed = RunFillingDiskAtSave({"create", "staticResource", "app", "app.js"});
  // The upload did go through, so the id R7 still reaches standard output in the receipt, while
  // the status and standard error report the failed write.
  EXPECT_EQ(failed.status, 1);
  EXPECT_TRUE(failed.out.find(R"("id":"R7","configUpdated":false)") != std::string::npos) << failed.out;
  EXPECT_TRUE(failed.err.find("Meridane publish resolved id R7, but local config update failed: ") !=
              std::string::npos)
      << failed.err;
  EXPECT_FALSE(project_.Exists("staticResource/app/config.json"));
}

TEST_F(MeridaneStaticTest, BadInputSendsNothing) {
  // This file is just within the limit, so the refusals below that use it must come from the name
  // or the local record, not from the size.
  project_.Write("max.js", std::string(kFiveMiB, 'a'));
  project_.Write("big.js", std::string(kFiveMiB + 1, 'a'));
  project_.Write("pic.svg", "<svg/>");
  // Valid JSON, but a string where the record must be an object.
  project_.Write("staticResource/broken/config.json", "\"text\"\n");
  project_.Write("out.png", "old");
  // Each entry pairs a command line with its message. A missing argument gives the usage line, and
  // so does an id of one blank. Names are not trimmed, so " logo" fails the pattern, which allows
  // one letter and up to 49 more characters.
  ExpectRefusals({
      {{"create", "staticResource", "big", "big.js"},
       "meridane staticResource file exceeds 5 MiB: 5242881 bytes"},
      {{"create", "staticResource", "pic", "pic.svg"},
       "meridane staticResource supports png, jpg, gif, js, css, or zip; got \"svg\""},
      {{"create", "staticResource", " logo", "max.js"},
       "staticResource name must match ^[A-Za-z][A-Za-z0-9_]{0,49}$"},
      {{"create", "staticResource", "broken", "max.js"},
       project_.Path("staticResource/broken/config.json") + ": expected a JSON object, found a string"},
      {{"create", "staticResource", "logo"}, "vellora create staticResource <name> <filePath> [description]"},
      {{"update", "staticResource", "P", "R1", "logo"},
       "vellora update staticResource <projectPath> <resourceId> <name> <filePath> [description]"},
      {{"update", "staticResource", "P", "R1", "lo go", "max.js"},
       "staticResource name must match ^[A-Za-z][A-Za-z0-9_]{0,49}$"},
      {{"detail", "staticResource", "P"}, "vellora detail staticResource <projectPath> <resourceId>"},
      {{"delete", "staticResource", "P", " "}, "vellora delete staticResource <projectPath> <resourceId>"},
      {{"download", "staticResource", "P", "R1"},
       "vellora download staticResource <projectPath> <resourceId> <outputPath>"},
      {{"count", "staticResource", "P"}, "unsupported meridane staticResource action: count"},
  });
  // This must be checked before the pull below, which does send a request.
  EXPECT_TRUE(ActionRequests().empty());
  EXPECT_FALSE(project_.Exists("staticResource/big"));

  // The pull refuses an existing output after the download and leaves it as it was.
  CliResult pulled = Run({"pull", "staticResource", "P", "r1", "out.png"});
  EXPECT_EQ(pulled.status, 1);
  EXPECT_EQ(pulled.err,
            Routed("refusing to overwrite existing staticResource output " + project_.Path("out.png")));
  EXPECT_EQ(project_.Read("out.png"), "old");
  // The refused download must not stay behind under a temporary name either.
  for (const std::string& name : project_.Names()) EXPECT_FALSE(name.starts_with(".vellora-static-resource"));

  // A file of exactly 5 MiB is accepted.
  CliResult max = Run({"update", "staticResource", "P", "R1", "maxjs", "max.js"});
  EXPECT_EQ(max.status, 0) << max;
}

// The other verbs: list, detail, delete, update (nothing written locally) and download.
TEST_F(MeridaneStaticTest, OtherVerbs) {
  project_.Write("sub/site.CSS", "body{}");
  struct Case {
    std::vector<std::string> words;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string receipt_head;
  };
  // receipt_head is only the start of the output. The update sends _id R1 but its receipt shows
  // R100, so the id printed is not simply the one typed.
  const Case cases[] = {
      {{"list", "staticResource", "P"},
       {{"m", "list"}},
       R"({"operation":"list","resource":"staticResource","status":"received")"},
      {{"detail", "staticResource", "P", "R1"},
       {{"m", "detail"}, {"resourceId", "R1"}},
       R"({"operation":"detail","resource":"staticResource","status":"received")"},
      {{"delete", "staticResource", "P", "R1"},
       {{"m", "delete"}, {"resourceId", "R1"}},
       R"({"operation":"delete","resource":"staticResource","status":"submitted","httpStatus":200})"},
      {{"update", "staticResource", "P", "R1", "site", "sub/site.CSS", "Styles"},
       {{"m", "save"}, {"_id", "R1"}, {"fileAPI", "site"}, {"description", "Styles"}, {"contentType", "css"}},
       R"({"operation":"update","resource":"staticResource","status":"submitted","httpStatus":200,"id":"R100",)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0]);
    CliResult r = Run(c.words);
    // A failed ASSERT leaves the whole test, so the cases after it do not run.
    ASSERT_EQ(r.status, 0) << r;
    EXPECT_TRUE(r.out.starts_with(c.receipt_head)) << "[" << r.out << "]";
    // The last request is the one compared, so the update must end with its save on this path.
    const RecordedRequest sent = ActionRequests().back();
    EXPECT_EQ(sent.path, "/staticResource.action");
    for (const auto& [key, value] : c.fields) EXPECT_EQ(Field(sent, key), value) << key;
  }
  EXPECT_FALSE(project_.Exists("staticResource"));

  // A blank inside the id is accepted, unlike an id that is all blank. The test does not make the
  // folder "got"; the command has to. The receipt names the operation pull although download was
  // typed.
  CliResult pulled = Run({"download", "staticResource", "P", "R 1", "got/site.css"});
  ASSERT_EQ(pulled.status, 0) << pulled;
  EXPECT_EQ(pulled.out,
            R"({"operation":"pull","resource":"staticResource","status":"received","httpStatus":200,)"
            R"("outputPath":")" +
                project_.Path("got/site.css") + "\"}\n");
  EXPECT_EQ(project_.Read("got/site.css"), "new bytes");
}

}  // namespace
}  // namespace vellora::test
