/*
 * Carries out the customPage commands: a table maps the verb to a handler, which checks its words,
 * sends the console request and prints one JSON line. Create and update both end in
 * CustomPageSave, which posts the payload, checks the answer and reads the page back for the
 * report. Update first fetches the current page and merges the payload into it. A failed save
 * stops the command, whereas a failed read-back only leaves part of the report empty.
 */
#include "pages/custom_page.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "base/error.h"
#include "base/unicode.h"
#include "config/config.h"
#include "console/guarded.h"
#include "console/request_note.h"
#include "httpclient/saved_record.h"
#include "jsonx/member.h"
#include "jsonx/text.h"
#include "jsonx/writer.h"
#include "modules/generic.h"
#include "modules/request.h"
#include "pages/custom_page_payload.h"
#include "pages/custom_page_wire.h"

namespace vellora::pages {
namespace {

using cli::Invocation;
using jsonx::Member;
using nlohmann::json;

using Args = std::vector<std::string>;

constexpr const char* kCustomPageDetailUsage =
    "vellora detail customPage <projectPath> <pageApi|id> [--payload]";
constexpr const char* kCreateUsage = "vellora create customPage <projectPath> <payload|@file>";
constexpr const char* kUpdateUsage = "vellora update customPage <projectPath> <pageApi|id> <payload|@file>";
constexpr const char* kCustomPageDeleteUsage = "vellora delete customPage <projectPath> <pageApi|id>";

// Has to run before a handler indexes `rest`, since the handlers read the selector and payload
// words without a further bounds check. It counts words only, so a blank word still passes.
void RequireWords(const Args& args, size_t count, const char* usage) {
  if (args.size() < count) throw Error(usage);
}

void CustomPageGet(const Invocation& inv) {
  const std::string project = modules::ProjectPath(inv.rest, inv.cwd);
  const std::string filter = inv.rest.size() > 1 ? base::TrimSpace(inv.rest[1]) : "";
  config::Config cfg = config::Load(modules::TypedProjectPath(inv.rest, inv.cwd));
  json answer = CustomPageRequest(project, cfg, kCustomPageListPath, CustomPageListBody(filter),
                                  "Get CustomPage List Failed");
  jsonx::Print(inv.out, CustomPageListOutput(answer), jsonx::kLine);
  console::CheckWritten(inv.out);
}

// The summary, or with --payload the page as the update payload that restores it: the summary is
// a view (its componentRefs leave out most of the layout), so it cannot put a page back.
void CustomPageDetail(const Invocation& inv) {
  RequireWords(inv.rest, 2, kCustomPageDetailUsage);
  // The search starts after the project and the selector, so a `--payload` typed in the selector's
  // place is taken as the selector. The word check above keeps `begin() + 2` in range.
  const bool as_payload = std::find(inv.rest.begin() + 2, inv.rest.end(), "--payload") != inv.rest.end();
  json page = CustomPageDetailData(modules::TypedProjectPath(inv.rest, inv.cwd), inv.rest[1]);
  jsonx::Print(inv.out, as_payload ? CustomPageRestorePayload(page) : CustomPageSummary(page), jsonx::kLine);
  console::CheckWritten(inv.out);
}

void CustomPageCreate(const Invocation& inv) {
  RequireWords(inv.rest, 2, kCreateUsage);
  json payload = CustomPagePayload(inv.rest[1], "vellora create customPage", inv.cwd);
  ValidateCustomPagePayload(payload);
  CustomPageSave(modules::TypedProjectPath(inv.rest, inv.cwd), "", payload, inv.out, inv.err);
}

void CustomPageUpdate(const Invocation& inv) {
  RequireWords(inv.rest, 3, kUpdateUsage);
  json payload = CustomPagePayload(inv.rest[2], "vellora update customPage", inv.cwd);
  // Checked before the current page is fetched, so a bad payload costs no request. The merged
  // result is checked again below, because it is a new payload made from two sources and is the
  // one that gets saved.
  ValidateCustomPagePayload(payload);
  const base::TypedPath project = modules::TypedProjectPath(inv.rest, inv.cwd);
  json merged = MergeCustomPageUpdatePayload(CustomPageDetailData(project, inv.rest[1]), payload);
  ValidateCustomPagePayload(merged);
  CustomPageSave(project, inv.rest[1], merged, inv.out, inv.err);
}

void CustomPageDelete(const Invocation& inv) {
  RequireWords(inv.rest, 2, kCustomPageDeleteUsage);
  // A blank selector would ask the console to delete by an empty pageApi.
  if (base::TrimSpace(inv.rest[1]).empty()) throw Error(kCustomPageDeleteUsage);
  const std::string project = modules::ProjectPath(inv.rest, inv.cwd);
  config::Config cfg = config::Load(modules::TypedProjectPath(inv.rest, inv.cwd));
  json answer = CustomPageRequest(project, cfg, kCustomPageDeletePath, CustomPageIdentifierBody(inv.rest[1]),
                                  "Delete CustomPage Failed");
  jsonx::Print(inv.out, json{{"response", answer}, {"status", "deleted"}, {"target", inv.rest[1]}},
               jsonx::kLine);
  console::CheckWritten(inv.out);
}

// clang-format off
constexpr cli::Row kCustomPageRows[] = {
    {"get list", "", CustomPageGet},
    {"detail", "", CustomPageDetail},
    {"create", "", CustomPageCreate},
    {"update", "", CustomPageUpdate},
    {"delete", "", CustomPageDelete},
};
// clang-format on

}  // namespace

void CustomPageSave(const base::TypedPath& project, std::string_view selector, const json& payload,
                    std::ostream& out, std::ostream& err) {
  config::Config cfg = config::Load(project);
  json answer;
  CustomPageSavePost(project.open, cfg, payload, answer);
  RequireVelloraSuccess(answer, "Save CustomPage Failed");
  // The payload's name wins over the typed selector, which may be an id: with selector `77` and
  // pageApi `home`, the read-back asks for `home`. On create the selector is empty, so only the
  // payload can supply a name.
  const std::string page_api = modules::FirstAnyString({Member(payload, "pageApi"), json(selector)});
  // The page exists from the answer on: the read-back that follows names it when it is stopped or
  // fails, with the read that goes on from it (a second create would make another page).
  const json& data = Member(answer, "data");
  // The first non-empty text wins: `{"data": {"id": "77"}, "id": "5"}` gives 77, while a data
  // member that is not an object is passed over in favour of the outer id.
  const std::string saved_id = jsonx::FirstText(
      {modules::AnyString(data.is_object() ? Member(data, "id") : json()), modules::AnyString(Member(answer, "id")),
       page_api});
  // Stays empty when neither the answer nor the payload and selector name the page. Otherwise it
  // lives to the end of the function and so covers the whole read-back.
  std::optional<httpclient::SavedRecord> saved;
  if (!saved_id.empty()) {
    saved.emplace(fmt::format("customPage {}", page_api.empty() ? saved_id : page_api), saved_id,
                  fmt::format("vellora detail customPage {} {}", console::ShellWord(project.typed),
                              console::ShellWord(saved_id)));
  }
  json current = json::object();
  if (!page_api.empty()) {
    try {
      // `current` is assigned only once the summary is complete, so a failure leaves it as the
      // empty object. The notice then goes to `err`, which keeps `out` to the single JSON line.
      current = CustomPageSummary(CustomPageDetailData(project, page_api));
    } catch (const Error&) {
      // The save itself succeeded; a page that cannot be read back only leaves the view empty.
      if (saved) saved->Tell(err);
    }
  }
  jsonx::Print(out,
               json{{"current", current}, {"pageApi", page_api}, {"response", answer}, {"status", "updated"}},
               jsonx::kLine);
  console::CheckWritten(out);
}

void HandleCustomPage(const Invocation& inv) {
  const cli::Row* row = cli::Find(kCustomPageRows, inv.verb, "");
  // UnsupportedAction has to throw for an unknown verb, because the next line uses `row` without
  // another null check.
  if (row == nullptr) cli::UnsupportedAction("customPage", inv.verb);
  row->handler(inv);
}

}  // namespace vellora::pages
