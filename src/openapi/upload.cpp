// uploadAttachment: one local file streamed to /api/file/upload, then bound to a record through
// /api/file/bind. A bind that fails leaves the upload in place and names both of its ids.
#include <fmt/format.h>

#include <array>
#include <map>
#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/gotext.h"
#include "base/paths.h"
#include "base/unicode.h"
#include "console/guarded.h"
#include "jsonx/jsonx.h"
#include "jsonx/member.h"
#include "jsonx/writer.h"
#include "openapi/internal.h"
#include "openapi/openapi.h"

namespace vellora::openapi {
namespace {

using jsonx::Member;
using nlohmann::json;

// Shared by Fail and the rethrown errors, so local refusals and a failed upload read alike. Bind
// errors use their own wording, because by then the file is already on the service.
constexpr std::string_view kUploadFailed = "Upload Attachment OpenAPI Failed: ";
// The whole set ReadOptions accepts. A new option must be added here and also in UploadFields, or
// it is refused or silently not sent.
constexpr std::array<std::string_view, 6> kOptionKeys = {"fileName", "groupid",     "libid",
                                                         "parentid", "isFromEmail", "sourceForm"};
// Sent empty when not given: the service expects every one of them.
constexpr std::array<const char*, 4> kAlwaysSentOptions = {"groupid", "libid", "parentid", "isFromEmail"};

[[noreturn]] void Fail(std::string_view message) {
  throw Error(std::string(kUploadFailed) + std::string(message));
}

// The text after the last "." of `name` when no "/" or "\" follows it, lower-cased; "" otherwise.
std::string Suffix(std::string_view name) {
  // "Report.PDF" gives "pdf"; "scan", "scan." and "v1.2/scan" all give "".
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "";
  std::string_view after = name.substr(dot + 1);
  if (after.find_first_of("/\\") != std::string_view::npos) return "";
  return base::ToLower(after);
}

// The size is the one read before the upload; it serves as the bind's filesize when the upload
// answer gives none.
struct LocalFile {
  std::string path;  // absolute
  int64_t size = 0;
};

// Each step has its own catch, so the message tells a path that cannot be resolved from a file
// that cannot be read.
LocalFile ResolveFile(const std::string& typed, const std::string& cwd) {
  LocalFile file;
  try {
    file.path = base::AbsPath(typed, cwd);
  } catch (const std::exception&) {
    RethrowWrapped(std::string(kUploadFailed) + "cannot resolve file path: ");
  }
  base::FileInfo info;
  try {
    info = base::Stat(file.path);
  } catch (const std::exception&) {
    RethrowWrapped(fmt::format("{}cannot read {}: ", kUploadFailed, file.path));
  }
  if (!info.IsRegular()) Fail("attachment path is not a regular file: " + file.path);
  file.size = info.size;
  return file;
}

// A missing or blank fourth word means no options. A key outside kOptionKeys stops the command
// instead of being dropped, so a misspelt option is noticed before the file is sent.
json ReadOptions(const std::vector<std::string>& args, const std::string& cwd) {
  if (args.size() < 4 || base::TrimSpace(args[3]).empty()) return json::object();
  json options = jsonx::ParseEncodedObject(args[3], "Upload Attachment OpenAPI options", cwd);
  for (const auto& [key, value] : options.items()) {  // ascending: the first refused key is stable
    bool allowed = false;
    for (std::string_view k : kOptionKeys) allowed = allowed || k == key;
    if (!allowed) Fail("unsupported option " + base::Quote(key));
  }
  return options;
}

// Takes the name already chosen and checked by UploadAttachment instead of reading fileName from
// the options again. With {"libid": "7"} the fields are fileName, recordId, libid "7", and
// groupid, parentid and isFromEmail empty; sourceForm is left out unless it has text.
std::map<std::string, std::string> UploadFields(const json& options, const std::string& file_name,
                                                const std::string& record_id) {
  std::map<std::string, std::string> fields = {{"fileName", file_name}, {"recordId", record_id}};
  for (const char* key : kAlwaysSentOptions) fields[key] = StringOption(options, key, "");
  std::string source = StringOption(options, "sourceForm", "");
  if (!source.empty()) fields["sourceForm"] = source;
  return fields;
}

}  // namespace

// Two posts in a fixed order: the upload's answer supplies the ids that the bind needs. The words,
// the file, the options and the name are all checked before the first post, because an uploaded
// file is not removed when a later step fails.
void UploadAttachment(const cli::Invocation& inv) {
  const std::vector<std::string>& args = inv.rest;
  if (args.size() < 3) {
    throw Error(
        "usage: vellora uploadAttachment openapi <projectPath> <recordId> <filePath> [optionsJson|@file]");
  }
  std::string record_id = base::TrimSpace(args[1]);
  if (record_id.empty()) Fail("recordId is required");
  LocalFile file = ResolveFile(args[2], inv.cwd);
  json options = ReadOptions(args, inv.cwd);

  // The fileName option replaces the local name: /tmp/scan.png with {"fileName": "Invoice.PDF"} is
  // sent as Invoice.PDF with the suffix "pdf".
  std::string file_name = StringOption(options, "fileName", base::PathBase(file.path));
  std::string suffix = Suffix(file_name);
  // The suffix is required because it becomes the attachment's type in the bind when the upload
  // answer names none.
  if (base::TrimSpace(file_name).empty() || file_name == "." || suffix.empty()) {
    Fail("fileName must include a suffix");
  }
  // The name travels in a multipart header line, where a line break would end it early.
  if (file_name.find_first_of("\r\n") != std::string::npos) Fail("fileName must not contain line breaks");

  Endpoint endpoint = LoadEndpoint(ProjectPath(args, inv.cwd));

  json upload;
  try {
    // Uses the upload limit, by default ten minutes against one minute for an ordinary request.
    NewClient().PostMultipartFile(endpoint.address + "/api/file/upload", file.path, file_name,
                                  UploadFields(options, file_name, record_id), endpoint.token, &upload,
                                  CurrentTimeLimits().upload);
    // Inside the try, so an answer that is not an object fails with the same prefix as a failed
    // transfer.
    RequireObjectAnswer(upload);
  } catch (const std::exception&) {
    RethrowWrapped(std::string(kUploadFailed));
  }
  if (!Succeeded(upload)) throw Error(ResponseError("Upload Attachment", upload, "upload failed"));

  const json& data = Member(upload, "data");
  // A success code is not enough: without data and both ids there is nothing to bind, so the
  // command stops here.
  if (!data.is_object()) Fail("upload response data is missing");
  // Either spelling of each id is accepted; the first one holding text wins.
  std::string content_id = jsonx::FirstTextOf(data, {"fileContentId", "fileContentID"}, kOpenAPIText);
  std::string info_id = jsonx::FirstTextOf(data, {"fileinfoid", "fileInfoId"}, kOpenAPIText);
  if (content_id.empty() || info_id.empty()) Fail("upload response is missing fileContentId or fileinfoid");

  // The bind takes a list, here with a single record. For name, type and filesize the service's
  // own values come first and the local ones fill the gaps: a 2048-byte file without a reported
  // size is bound with "2048", as text.
  json bind_body = json::array({{
      {"recordid", record_id},
      {"name", jsonx::FirstText({jsonx::TextOf(data, "name", kOpenAPIText), file_name}, kOpenAPIText)},
      {"type", jsonx::FirstText({jsonx::TextOf(data, "type", kOpenAPIText), suffix}, kOpenAPIText)},
      {"fileContentId", content_id},
      {"fileinfoid", info_id},
      {"filesize",
       jsonx::FirstText({jsonx::TextOf(data, "filesize", kOpenAPIText), std::to_string(file.size)},
                        kOpenAPIText)},
  }});
  json bound;
  try {
    // From here on, every failure names both ids, since the file is already stored and could
    // otherwise not be found again.
    bound = PostClass(endpoint.address + "/api/file/bind", bind_body, endpoint.token);
  } catch (const std::exception&) {
    RethrowWrapped(fmt::format(
        "Bind Attachment OpenAPI Failed after upload (fileContentId={}, fileinfoid={}): ", content_id,
        info_id));
  }
  // The service answered and refused the bind, so the message can state that the file is unbound;
  // after an exception above, that is not known.
  if (!Succeeded(bound)) {
    throw Error(fmt::format("{}; uploaded file remains unbound (fileContentId={}, fileinfoid={})",
                            ResponseError("Bind Attachment", bound, "bind failed"), content_id, info_id));
  }

  // Printed only once both posts have succeeded. "attachment" is the bind's data and "upload" the
  // upload's.
  jsonx::Print(inv.out,
               json{{"action", "uploadAttachment"},
                    {"attachment", Member(bound, "data")},
                    {"recordId", record_id},
                    {"result", true},
                    {"upload", data}},
               jsonx::kLine);
  console::CheckWritten(inv.out);
}

}  // namespace vellora::openapi
