/*
 * Looks up page components on the developer console and turns the JSON answers into short
 * summaries or one platform record. List and detail requests go out through Post, which adds the
 * query head; list answers then pass through PageComponentListEntries and SummaryOf, detail
 * answers through a success check. ResolvePageComponentReference sits on top and tries a local
 * folder, the list and the plain id in an order that depends on the reference. Nothing is kept
 * between calls: a record found through the list costs two configuration loads and two requests.
 */
#include "pages/component_query.h"

#include <fmt/format.h>

#include <exception>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/error.h"
#include "base/gotext.h"
#include "base/unicode.h"
#include "httpclient/transport.h"
#include "jsonx/member.h"
#include "modules/request.h"
#include "pages/component_files.h"
#include "secrets/secrets.h"

namespace vellora::pages {
namespace {

using jsonx::Member;
using nlohmann::json;

// The list request reads one page only; tenants hold far fewer components than this.
constexpr int kListPageSize = 2000;

json Post(const std::string& project, const config::Config& cfg, std::string_view path, const json& body) {
  json answer = json::object();
  const httpclient::ScopedReads reads;
  modules::PostDevconsoleEnvelopeResponse(project, cfg, path, body, PageComponentQueryHeader, answer);
  return answer;
}

json SummaryOf(const json& entry) {
  return {{"name", modules::FirstAny({Member(entry, "compUniName"), Member(entry, "name")})},
          {"component", modules::FirstAny({Member(entry, "compUniName"), Member(entry, "component")})},
          {"id", Member(entry, "id")}};
}

}  // namespace

json PageComponentQueryHeader(const config::Config& cfg) {
  return {{"appType", "solvane-setup"},
          {"appVersion", "0.0.1"},
          {"accessToken", modules::FirstAny({json(cfg.settings().access_token.value),
                                             json(cfg.settings().plugin_token.value)})},
          {"source", "vellora_cli"},
          {"version", "public"}};
}

json PageComponentListAnswer(const std::string& project, const config::Config& cfg,
                             const std::string& filter) {
  json body = {{"pageNo", 1},
               {"pageSize", kListPageSize},
               {"condition", {{"compName", filter}, {"dtBegin", ""}, {"dtEnd", ""}}}};
  return Post(project, cfg, kPageComponentListPath, body);
}

// Entries are copied out, so the result does not depend on `answer` living on; PageComponentList
// relies on that, because it passes a temporary.
std::vector<json> PageComponentListEntries(const json& answer) {
  std::vector<json> entries;
  const json& list = Member(Member(answer, "data"), "list");
  if (!list.is_array()) return entries;
  for (const json& entry : list) {
    if (entry.is_object()) entries.push_back(entry);
  }
  return entries;
}

std::vector<json> PageComponentList(const base::TypedPath& project, const std::string& filter) {
  const config::Config cfg = config::Load(project);
  std::vector<json> summaries;
  // The answer's returnCode is not looked at: a refusal that carries no data.list reads as an
  // empty list, and PageComponentDetailFromList then reports the component as not found.
  for (const json& entry : PageComponentListEntries(PageComponentListAnswer(project.open, cfg, filter))) {
    summaries.push_back(SummaryOf(entry));
  }
  return summaries;
}

json PageComponentDetailByID(const base::TypedPath& project, const std::string& id) {
  const config::Config cfg = config::Load(project);
  json answer = Post(project.open, cfg, kPageComponentDetailPath, json{{"id", id}});
  const json& result = Member(answer, "result");
  // Either sign of success is enough: a result of true passes even when returnCode is missing, and
  // returnCode 200 passes even when result is false.
  if (!(result.is_boolean() && result.get<bool>()) && !PageComponentReturnCodeOK(answer)) {
    ThrowPageComponentFailure("Get PageComponent Details", answer);
  }
  json& data = answer["data"];
  if (!data.is_object()) throw Error("Get PageComponent Details Failed: empty response data");
  return std::move(data);
}

json PageComponentDetailFromList(const base::TypedPath& project, const std::string& text) {
  for (const json& summary : PageComponentList(project, text)) {
    const std::string id = jsonx::TextOf(summary, "id", modules::kAnyText);
    // Sending the text as a filter does not settle the match: for `card`, an entry that reads
    // `card-list` in all three fields is skipped.
    if (id != text && jsonx::TextOf(summary, "component", modules::kAnyText) != text &&
        jsonx::TextOf(summary, "name", modules::kAnyText) != text) {
      continue;
    }
    // The first match decides: a blank id ends the search as not found instead of moving on to a
    // later entry. Indexing the const summary needs the key to exist, which holds because
    // SummaryOf always writes id.
    if (modules::AnyString(summary["id"]).empty()) break;
    return PageComponentDetailByID(project, base::TrimSpace(id));
  }
  throw Error(fmt::format("pagecomponent {} not found", base::Quote(text)));
}

std::string LocalPageComponentID(const base::TypedPath& project, const std::string& name) {
  std::optional<json> config = ReadLocalPageComponentConfig(project.open, name);
  if (!config) return "";
  const std::string element = modules::AnyString(Member(*config, "component"));
  if (!element.empty()) {
    try {
      for (const json& summary : PageComponentList(project, element)) {
        const bool named = jsonx::TextOf(summary, "component", modules::kAnyText) == element ||
                           jsonx::TextOf(summary, "name", modules::kAnyText) == element;
        // Unlike in PageComponentDetailFromList, a matching entry with a blank id is passed over
        // and the search goes on to the next one.
        if (named && !modules::AnyString(summary["id"]).empty()) return modules::AnyString(summary["id"]);
      }
    } catch (const Error&) {
      // The list is only a hint: the stored id stands in for it.
    }
  }
  return PageComponentConfigID(project.open, *config);
}

json ResolvePageComponentReference(const base::TypedPath& project, const std::string& reference) {
  const std::string trimmed = base::TrimSpace(reference);
  // A folder name is what a user who made the component with `create pagecomponent` has.
  if (const std::string local = LocalPageComponentID(project, trimmed); !local.empty() && local != trimmed)
    return PageComponentDetailByID(project, local);
  // Kept so that an element name whose two look-ups both fail reports the list's error rather than
  // the one from the id.
  std::exception_ptr list_failure;
  if (trimmed.starts_with("component-")) {
    try {
      return PageComponentDetailFromList(project, reference);
    } catch (const Error&) {
      list_failure = std::current_exception();
    }
  }
  try {
    return PageComponentDetailByID(project, reference);
  } catch (const Error&) {
    // Only an element name can have a stored failure here, and rethrowing it avoids asking the
    // list twice. For other text the id's error is dropped and the list look-up below decides the
    // outcome.
    if (list_failure) std::rethrow_exception(list_failure);
  }
  return PageComponentDetailFromList(project, reference);
}

void ThrowPageComponentFailure(std::string_view what, const json& answer) {
  const json reason =
      modules::FirstAny({Member(answer, "returnInfo"), Member(answer, "msg"), json("unknown error")});
  throw Error(fmt::format("{} Failed: {}", what, secrets::Message(base::FormatValueV(reason))));
}

bool PageComponentReturnCodeOK(const json& answer) {
  return base::FormatValueV(Member(answer, "returnCode")) == "200";
}

}  // namespace vellora::pages
