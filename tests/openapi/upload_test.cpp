/*
 * Checks the attachment upload, which takes two requests: a multipart post streams the file, and a
 * JSON post then binds the returned ids to the record. The fixture writes a sample file and
 * registers a success answer for both paths; a test replaces the answer of the step it wants to
 * change and leaves the other alone. Arguments are checked first, then the endpoint settings, and
 * only then is anything sent. A failed upload must stop before the bind, and a failed bind must
 * report the ids of the file that is already stored.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fixture.h"
#include "jsonx/jsonx.h"
#include "openapi/openapi.h"
#include "support/golden.h"

namespace vellora::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using ::testing::StartsWith;

constexpr const char* kUpload = "/apisvc/api/file/upload";
constexpr const char* kBind = "/apisvc/api/file/bind";
// The bind body and the bind error messages must repeat these two ids, so FC1 and FI1 in an
// expected text come from here.
constexpr const char* kUploaded = R"({"result":true,"data":{"fileContentId":"FC1","fileinfoid":"FI1"}})";
// The text "1" is accepted as a success code for the bind, with no result key needed.
constexpr const char* kBound = R"({"returnCode":"1","data":{"attachmentId":"AT9"}})";

// Holds what the upload tests share: report.PDF in the project and success answers for both steps.
class UploadTest : public OpenApiTest {
 protected:
  UploadTest() {
    // The content is 15 bytes long, which is where the filesize "15" in the expected binds comes
    // from. The upper-case suffix shows that the type is lower-cased while the name is not.
    project_.Write("report.PDF", "%PDF-1.7 twelve");
    api_.On("POST", kUpload, FakeResponse::Json(kUploaded));
    api_.On("POST", kBind, FakeResponse::Json(kBound));
  }

  // The arguments start at the record id; Run supplies the action's target and the project path
  // that come before it on the command line.
  CliResult Upload(std::vector<std::string> args) const { return Run("uploadAttachment", std::move(args)); }

  // The text fields of the upload, in the order sent, and the file part last.
  static std::vector<std::pair<std::string, std::string>> Parts(const RecordedRequest& r) {
    // A list of pairs keeps the order of the parts and would show a name sent twice, both of which
    // a map would hide.
    std::vector<std::pair<std::string, std::string>> got;
    for (const MultipartPart& p : r.parts) got.emplace_back(p.name, p.content);
    return got;
  }
};

TEST_F(UploadTest, UploadsStreamedThenBindsAndPrintsTheSummary) {
  // The relative path is resolved against the project directory, where the fixture wrote the file.
  CliResult r = Upload({"rec1", "report.PDF"});
  ASSERT_EQ(r.status, 0) << r;
  ASSERT_EQ(api_.request_count(), 2u);

  RecordedRequest up = api_.request(0);
  EXPECT_EQ(up.path, kUpload);
  EXPECT_EQ(up.Header("accessToken"), kToken);
  EXPECT_TRUE(up.chunked) << "the file is streamed, its length not announced";
  EXPECT_THAT(up.Header("Content-Type"), StartsWith("multipart/form-data; boundary="));
  // Checked before the parts, because a body that does not parse would make their comparison
  // meaningless.
  ASSERT_EQ(up.multipart_error, "");
  // Text fields go out in ascending order of name. The four options that were not given are still
  // sent, as empty text.
  EXPECT_EQ(Parts(up), (std::vector<std::pair<std::string, std::string>>{{"fileName", "report.PDF"},
                                                                         {"groupid", ""},
                                                                         {"isFromEmail", ""},
                                                                         {"libid", ""},
                                                                         {"parentid", ""},
                                                                         {"recordId", "rec1"},
                                                                         {"file", "%PDF-1.7 twelve"}}));
  EXPECT_EQ(up.Part("file")->filename, "report.PDF");

  RecordedRequest bind = api_.request(1);
  EXPECT_EQ(bind.path, kBind);
  EXPECT_EQ(bind.Header("accessToken"), kToken);
  // The bind is a list holding one record, compared as exact text. filesize is a string, and type
  // is the suffix of the name without its dot and in lower case.
  EXPECT_EQ(
      bind.body,
      R"([{"fileContentId":"FC1","fileinfoid":"FI1","filesize":"15","name":"report.PDF","recordid":"rec1",)"
      R"("type":"pdf"}])");

  ExpectGolden(r.out, "tests/openapi/testdata/upload.out");
  EXPECT_EQ(r.err, "");
}

// What the options and the upload answer change in the upload and the bind.
TEST_F(UploadTest, OptionsAndAnswerValuesReachTheRequests) {
  // This content is 4 bytes long, so the filesize of 4096 expected for it can have come only from
  // the upload answer.
  project_.Write(".env", "A=1\n");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string upload_answer;
    std::vector<std::pair<std::string, std::string>> fields;  // text fields only
    json bind;
  };
  // The text fields of an upload of report.PDF to rec1 without options.
  const std::vector<std::pair<std::string, std::string>> k_default_fields = {
      {"fileName", "report.PDF"}, {"groupid", ""},     {"isFromEmail", ""}, {"libid", ""},
      {"parentid", ""},           {"recordId", "rec1"}};
  // The record id is trimmed, " rec2 " becoming "rec2", and option values are sent as text, true
  // as "true". sourceForm differs from the other options: without a value it is left out instead
  // of being sent empty. For the bind, a usable name, type or filesize in the upload answer beats
  // the local value; a blank, a null or "<nil>" does not count as usable. Without a type in the
  // answer, the suffix of the name decides, so fileName "Q3 report.Pdf" gives pdf.
  const Case cases[] = {
      {"every option, numbers as their text",
       {" rec2 ", "report.PDF",
        R"({"fileName":"Q3 report.Pdf","groupid":12345678901234567,"libid":"L","parentid":"P","isFromEmail":true,"sourceForm":"mail"})"},
       kUploaded,
       {{"fileName", "Q3 report.Pdf"},
        {"groupid", "12345678901234567"},
        {"isFromEmail", "true"},
        {"libid", "L"},
        {"parentid", "P"},
        {"recordId", "rec2"},
        {"sourceForm", "mail"}},
       {{"recordid", "rec2"},
        {"name", "Q3 report.Pdf"},
        {"type", "pdf"},
        {"fileContentId", "FC1"},
        {"fileinfoid", "FI1"},
        {"filesize", "15"}}},
      {"the other id spellings, answer values win, .env has a suffix",
       {"rec1", ".env", "  "},
       R"({"returnCode":1,"data":{"fileContentID":90071992547409931,"fileInfoId":7,"name":"n.txt","filesize":"4096"}})",
       {{"fileName", ".env"},
        {"groupid", ""},
        {"isFromEmail", ""},
        {"libid", ""},
        {"parentid", ""},
        {"recordId", "rec1"}},
       {{"recordid", "rec1"},
        {"name", "n.txt"},
        {"type", "env"},
        {"fileContentId", "90071992547409931"},
        {"fileinfoid", "7"},
        {"filesize", "4096"}}},
      {"blank answer values fall back; empty sourceForm is left out",
       {"rec1", project_.Path("report.PDF"), R"({"sourceForm":""})"},
       R"({"result":true,"data":{"fileContentId":"FC1","fileinfoid":"FI1","name":" ","type":null,"filesize":"<nil>"}})",
       k_default_fields,
       {{"recordid", "rec1"},
        {"name", "report.PDF"},
        {"type", "pdf"},
        {"fileContentId", "FC1"},
        {"fileinfoid", "FI1"},
        {"filesize", "15"}}},
      // An object or a list is no id, no name and no option: the next spelling or the default.
      {"objects and lists are absent",
       {"rec1", "report.PDF", R"({"groupid":{"a":1},"libid":[1]})"},
       R"({"result":true,"data":{"fileContentId":{"x":1},"fileContentID":"FC2","fileinfoid":[1],)"
       R"("fileInfoId":"FI2","name":{"n":1},"type":["t"],"filesize":{}}})",
       k_default_fields,
       {{"recordid", "rec1"},
        {"name", "report.PDF"},
        {"type", "pdf"},
        {"fileContentId", "FC2"},
        {"fileinfoid", "FI2"},
        {"filesize", "15"}}},
  };
  for (const Case& c : cases) {
    api_.ClearRequests();
    // Replaces the upload answer alone; the bind keeps the success answer registered by the
    // fixture.
    api_.On("POST", kUpload, FakeResponse::Json(c.upload_answer));
    CliResult r = Upload(c.args);
    ASSERT_EQ(r.status, 0) << c.name << "\n" << r;
    ASSERT_EQ(api_.request_count(), 2u) << c.name;
    std::vector<std::pair<std::string, std::string>> fields = Parts(api_.request(0));
    // back() and pop_back() on an empty vector are undefined, so this check has to be fatal.
    ASSERT_FALSE(fields.empty()) << c.name;
    EXPECT_EQ(fields.back().first, "file") << c.name;
    // The file part is taken off so that what remains can be compared with the expected text
    // fields.
    fields.pop_back();
    EXPECT_EQ(fields, c.fields) << c.name;
    // The expected record is put into a list because the bind posts a list even for a single file.
    EXPECT_EQ(jsonx::Parse(api_.request(1).body), json::array({c.bind})) << c.name;
  }
}

TEST_F(UploadTest, FileNameIsQuotedInItsHeader) {
  // Once the JSON is decoded the name is a"b\c.txt; in the part's header the quote and the
  // backslash each gain a backslash in front.
  CliResult r = Upload({"rec1", "report.PDF", R"({"fileName":"a\"b\\c.txt"})"});
  ASSERT_EQ(r.status, 0) << r;
  // The raw body is searched because the quoting is visible only in the bytes as sent.
  EXPECT_THAT(api_.request(0).body,
              ::testing::HasSubstr(
                  "Content-Disposition: form-data; name=\"file\"; filename=\"a\\\"b\\\\c.txt\"\r\n"));
}

TEST_F(UploadTest, RefusesBadInputBeforeAnyRequest) {
  // The folder has a suffix, so a missing suffix cannot be the reason for its refusal.
  project_.MakeDir("folder.zip");
  project_.Write("notes", "plain text");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  };
  const std::string usage =
      "usage: vellora uploadAttachment openapi <projectPath> <recordId> <filePath> [optionsJson|@file]";
  const std::string failed = "Upload Attachment OpenAPI Failed: ";
  // Option names must match exactly, and an unknown one is refused rather than ignored. Of
  // several, the first in ascending order is named: "Alpha\n" comes before "zeta", and its line
  // break is printed as \n to keep the message on one line. A backslash separates folders, so in
  // v1.2\notes the dot belongs to the folder and the file has no suffix. Line breaks are refused
  // because the name goes into a part's header, where one would begin a new header line.
  const Case cases[] = {
      {"too few arguments", {"rec1"}, usage},
      {"blank record id", {" ", "report.PDF"}, failed + "recordId is required"},
      {"missing file",
       {"rec1", "gone.pdf"},
       failed + "cannot read " + project_.Path("gone.pdf") + ": stat " + project_.Path("gone.pdf") +
           ": no such file or directory"},
      {"a folder",
       {"rec1", "folder.zip"},
       failed + "attachment path is not a regular file: " + project_.Path("folder.zip")},
      {"groupId is not groupid",
       {"rec1", "report.PDF", R"({"groupId":"G"})"},
       failed + "unsupported option \"groupId\""},
      {"the first refused key in ascending order",
       {"rec1", "report.PDF", R"({"zeta":1,"Alpha\n":2})"},
       failed + "unsupported option \"Alpha\\n\""},
      {"options that are not JSON",
       {"rec1", "report.PDF", "{x"},
       "Upload Attachment OpenAPI options: encodedBodyJson is not valid JSON: invalid character 'x' looking "
       "for "
       "beginning of object key string"},
      {"a file without suffix", {"rec1", "notes"}, failed + "fileName must include a suffix"},
      {"no suffix",
       {"rec1", "report.PDF", R"({"fileName":"notes"})"},
       failed + "fileName must include a suffix"},
      {"trailing dot",
       {"rec1", "report.PDF", R"({"fileName":"name."})"},
       failed + "fileName must include a suffix"},
      {"only a dot",
       {"rec1", "report.PDF", R"({"fileName":"."})"},
       failed + "fileName must include a suffix"},
      {"blank", {"rec1", "report.PDF", R"({"fileName":"  "})"}, failed + "fileName must include a suffix"},
      {"dot before a folder",
       {"rec1", "report.PDF", R"({"fileName":"v1.2\\notes"})"},
       failed + "fileName must include a suffix"},
      {"line break",
       {"rec1", "report.PDF", R"({"fileName":"a\r\nX-Evil: 1\r\n.pdf"})"},
       failed + "fileName must not contain line breaks"},
  };
  for (const Case& c : cases) {
    CliResult r = Upload(c.args);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, Routed(c.message)) << c.name;
  }
  // The log is not cleared between cases, so zero here covers the whole table.
  EXPECT_EQ(api_.request_count(), 0u);
}

TEST_F(UploadTest, EndpointIsCheckedAfterTheArguments) {
  Configure({{"platformMode", "meridane"}, {"mainAppUrl", api_.url()}});
  // notes was not written in this test, so both the file and the platform mode are wrong, and the
  // message about the file shows which check runs first.
  EXPECT_EQ(Upload({"rec1", "notes"}).err,
            Routed("Upload Attachment OpenAPI Failed: cannot read " + project_.Path("notes") + ": stat " +
                   project_.Path("notes") + ": no such file or directory"));
  // With valid arguments the platform mode is the next thing to be refused.
  EXPECT_EQ(Upload({"rec1", "report.PDF"}).err,
            Routed("this OpenAPI action is not yet supported for platformMode=meridane"));
  // These settings drop the platform mode and give an address without a token, which leads to the
  // check for missing settings.
  Configure({{"apiSvc", api_.url()}});
  EXPECT_EQ(Upload({"rec1", "report.PDF"}).err,
            Routed("OpenAPI Failed: apiSvc or accessToken is missing in resolved config"));
  EXPECT_EQ(api_.request_count(), 0u);
}

TEST_F(UploadTest, UploadFailuresBindNothing) {
  struct Case {
    const char* name;
    FakeResponse answer;
    std::string message;
  };
  const std::string failed = "Upload Attachment OpenAPI Failed";
  // An answer that shows no refusal leaves the upload unknown: the record's attachments tell.
  const std::string unknown =
      "\nsent with its outcome unknown: POST /apisvc/api/file/upload\nno command of this tool lists a record's "
      "attachments: look at the attachments of record rec1 before uploading the file again";
  // The note about an unknown outcome depends on what the answer proves. A 503 or a body that is
  // not JSON may follow a stored file, so the user is told to look before uploading again. A 413
  // or a decoded JSON answer settles the matter, and the message stands alone. A return code is
  // shown in brackets when the answer has one.
  const Case cases[] = {
      {"status", FakeResponse::Text("busy", 503), failed + ": http 503: busy" + unknown},
      {"refused", FakeResponse::Text("too large", 413), failed + ": http 413: too large"},
      {"business failure", FakeResponse::Json(R"({"result":false,"returnCode":500,"returnInfo":"too big"})"),
       failed + " [500]: too big"},
      {"no message", FakeResponse::Json(R"({"result":false})"), failed + ": upload failed"},
      {"data not an object", FakeResponse::Json(R"({"result":true,"data":"FC1"})"),
       failed + ": upload response data is missing"},
      {"an id missing",
       FakeResponse::Json(R"({"result":true,"data":{"fileContentId":"FC1","fileinfoid":" "}})"),
       failed + ": upload response is missing fileContentId or fileinfoid"},
      {"answer not JSON", FakeResponse::Text("<html>"),
       failed + ": invalid character '<' looking for beginning of value" + unknown},
  };
  for (const Case& c : cases) {
    api_.ClearRequests();
    api_.On("POST", kUpload, c.answer);
    CliResult r = Upload({"rec1", "report.PDF"});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, Routed(c.message)) << c.name;
    // A count of one means that the bind was not sent after the failed upload.
    EXPECT_EQ(api_.request_count(), 1u) << c.name;
  }
}

TEST_F(UploadTest, BindFailuresNameBothIds) {
  struct Case {
    const char* name;
    FakeResponse answer;
    std::string message;
  };
  // By now the file is stored, so each message gives both ids to identify it. A refusal in the
  // JSON answer says that the file remains unbound, whereas an HTTP error says just that the bind
  // failed after the upload. A 502 adds the note about the unknown outcome and a 400 does not. The
  // text "true" is no success for result, so that answer counts as refused.
  const Case cases[] = {
      {"refused", FakeResponse::Json(R"({"result":false,"returnCode":500,"returnInfo":"bad"})"),
       "Bind Attachment OpenAPI Failed [500]: bad; uploaded file remains unbound (fileContentId=FC1, "
       "fileinfoid=FI1)"},
      {"refused without a code", FakeResponse::Json(R"({"result":"true"})"),
       "Bind Attachment OpenAPI Failed: bind failed; uploaded file remains unbound (fileContentId=FC1, "
       "fileinfoid=FI1)"},
      {"status", FakeResponse::Text("down", 502),
       "Bind Attachment OpenAPI Failed after upload (fileContentId=FC1, fileinfoid=FI1): http 502: down\nsent with "
       "its outcome unknown: POST /apisvc/api/file/bind\nno command of this tool lists a record's attachments: look "
       "at the attachments of record rec1 before uploading the file again"},
      {"status refused", FakeResponse::Text("no", 400),
       "Bind Attachment OpenAPI Failed after upload (fileContentId=FC1, fileinfoid=FI1): http 400: no"},
  };
  for (const Case& c : cases) {
    api_.ClearRequests();
    // The upload keeps its success answer from the fixture, so each case gets as far as the bind
    // with FC1 and FI1.
    api_.On("POST", kBind, c.answer);
    CliResult r = Upload({"rec1", "report.PDF"});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, Routed(c.message)) << c.name;
    EXPECT_EQ(api_.RequestsTo("POST", kUpload).size(), 1u) << c.name << ": the upload is not repeated";
    EXPECT_EQ(api_.request_count(), 2u) << c.name << ": nothing is deleted";
  }
}

// The upload runs under its own limit, not the one of the other requests.
TEST_F(UploadTest, UploadHasItsOwnTimeLimit) {
  // The limits stay long enough for the other exchanges on a loaded machine.
  api_.On("POST", kUpload, FakeResponse::Json(kUploaded).WithDelay(2000));
  {
    // The upload answer takes 2000 ms, longer than the 1000 ms for ordinary requests and well
    // within the 10000 ms for uploads, so success proves which limit applies. The enclosing block
    // ends these limits before the next ones are set.
    openapi::ScopedTimeLimitsForTesting limits(
        {.request = milliseconds(1000), .upload = milliseconds(10000)});
    CliResult r = Upload({"rec1", "report.PDF"});
    EXPECT_EQ(r.status, 0) << r;
  }
  // The two limits are swapped, and the same 2000 ms delay now exceeds the one for uploads.
  openapi::ScopedTimeLimitsForTesting limits({.request = milliseconds(10000), .upload = milliseconds(1000)});
  CliResult r = Upload({"rec1", "report.PDF"});
  EXPECT_EQ(r.status, 1);
  // The comparison stops after the address because the wording of the time-out follows it.
  EXPECT_THAT(r.err,
              StartsWith(RoutedPrefix("Upload Attachment OpenAPI Failed: Post \"" + api_.url() + kUpload)));
  EXPECT_EQ(api_.RequestsTo("POST", kBind).size(), 1u) << "only the first upload was bound";
}

}  // namespace
}  // namespace vellora::test
