/*
 * Fetches platform records with small JSON posts and turns a reported failure into an exception.
 * The three public functions share one path: a ScopedReads guard is alive during the post, the
 * request layer fills `answer`, and CheckAnswer throws before a failed answer can be used. The
 * lookup by name goes on to walk the list items, compare their folded names and settle on one id
 * or the empty text.
 */
#include "highcode/code_resource_lookup.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "base/error.h"
#include "base/unicode.h"
#include "highcode/result_rules.h"
#include "httpclient/transport.h"
#include "modules/request.h"

namespace vellora::highcode {
namespace {

using nlohmann::json;

// Order matters: ItemName stops at the first key with a non-empty value, so an empty "name" falls
// through to "apiname".
constexpr std::string_view kClassNameKeys[] = {"name", "apiname", "apiName"};

// Throws "<prefix> failed: <text>" when the answer reports a business failure.
void CheckAnswer(std::string_view prefix, const json& answer) {
  std::string failure = VelloraResponseFailure(answer);
  if (!failure.empty()) throw Error(fmt::format("{} failed: {}", prefix, failure));
}

std::string ItemName(const json& item) {
  for (std::string_view key : kClassNameKeys) {
    std::string name = RecursiveStringValue(item, key);
    if (!name.empty()) return name;
  }
  return "";
}

// Returns a reference into `answer`, or to a static empty array when a level is absent or has
// another type, so `answer` must outlive the loop that uses it.
const json& ListItems(const json& answer) {
  static const json kNone = json::array();
  if (!answer.is_object()) return kNone;
  auto data = answer.find("data");
  if (data == answer.end() || !data->is_object()) return kNone;
  auto list = data->find("list");
  if (list == data->end() || !list->is_array()) return kNone;
  return *list;
}

}  // namespace

json SetupSvcDetail(const std::string& project, const config::Config& cfg, std::string_view path,
                    const json& id, std::string_view label) {
  json answer;
  const httpclient::ScopedReads reads;
  modules::PostClassResponse(project, cfg, "setup", path, json{{"id", id}}, answer);
  CheckAnswer(label, answer);
  return answer;
}

json ClassDetail(const std::string& project, const config::Config& cfg, const std::string& gateway,
                 const json& id) {
  json answer;
  const httpclient::ScopedReads reads;
  modules::PostClassAbsoluteResponse(project, cfg, gateway + "/api/vlfag/detail", json{{"id", id}}, answer);
  CheckAnswer("class detail", answer);
  return answer;
}

std::string LookupClassID(const std::string& project, const config::Config& cfg, const std::string& gateway,
                          const std::string& name) {
  const json body = {
      {"sname", name},     {"fid", ""}, {"shownum", "100"}, {"showpage", "1"}, {"rptcond", "lastmodifydate"},
      {"rptorder", "desc"}};
  json answer;
  {
    const httpclient::ScopedReads reads;
    modules::PostClassAbsoluteResponse(project, cfg, gateway + "/api/vlfag/list", body, answer);
  }
  CheckAnswer("class list", answer);
  // Both sides go through the same trim and fold, so " Foo" matches "foo".
  const std::string wanted = base::Fold(base::TrimSpace(name));
  std::vector<std::string> ids;
  for (const json& item : ListItems(answer)) {
    if (!item.is_object()) continue;  // no name and no id
    if (base::Fold(base::TrimSpace(ItemName(item))) != wanted) continue;
    std::string id = RecursiveStringValue(item, "id");
    if (!id.empty()) ids.push_back(std::move(id));
  }
  // The ids are not compared with each other: two matches that carry an id are refused even if the
  // ids are equal.
  if (ids.size() > 1) {
    throw Error(
        fmt::format("multiple existing classes named {} were returned; refusing to choose one", name));
  }
  return ids.empty() ? "" : ids.front();
}

}  // namespace vellora::highcode
