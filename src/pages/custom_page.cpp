#include "pages/custom_page.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "base/error.h"
#include "base/unicode.h"
#include "config/config.h"
#include "jsonx/member.h"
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

constexpr const char* kCustomPageDetailUsage = "vellora detail customPage <projectPath> <pageApi|id>";
constexpr const char* kCreateUsage = "vellora create customPage <projectPath> <payload|@file>";
constexpr const char* kUpdateUsage = "vellora update customPage <projectPath> <pageApi|id> <payload|@file>";
constexpr const char* kCustomPageDeleteUsage = "vellora delete customPage <projectPath> <pageApi|id>";

void requireWords(const Args& args, size_t count, const char* usage) {
  if (args.size() < count) throw Error(usage);
}

void customPageGet(const Invocation& inv) {
  const std::string project = modules::projectPath(inv.rest, inv.cwd);
  const std::string filter = inv.rest.size() > 1 ? base::TrimSpace(inv.rest[1]) : "";
  config::Config cfg = config::Load(project);
  json answer = customPageRequest(project, cfg, kCustomPageListPath, customPageListBody(filter),
                                  "Get CustomPage List Failed");
  modules::printJSON(inv.out, customPageListOutput(answer));
}

void customPageDetail(const Invocation& inv) {
  requireWords(inv.rest, 2, kCustomPageDetailUsage);
  modules::printJSON(
      inv.out, customPageSummary(customPageDetailData(modules::projectPath(inv.rest, inv.cwd), inv.rest[1])));
}

void customPageCreate(const Invocation& inv) {
  requireWords(inv.rest, 2, kCreateUsage);
  json payload = customPagePayload(inv.rest[1], "vellora create customPage", inv.cwd);
  validateCustomPagePayload(payload);
  customPageSave(modules::projectPath(inv.rest, inv.cwd), "", payload, inv.out);
}

void customPageUpdate(const Invocation& inv) {
  requireWords(inv.rest, 3, kUpdateUsage);
  json payload = customPagePayload(inv.rest[2], "vellora update customPage", inv.cwd);
  validateCustomPagePayload(payload);
  const std::string project = modules::projectPath(inv.rest, inv.cwd);
  json merged = mergeCustomPageUpdatePayload(customPageDetailData(project, inv.rest[1]), payload);
  validateCustomPagePayload(merged);
  customPageSave(project, inv.rest[1], merged, inv.out);
}

void customPageDelete(const Invocation& inv) {
  requireWords(inv.rest, 2, kCustomPageDeleteUsage);
  // A blank selector would ask the console to delete by an empty pageApi.
  if (base::TrimSpace(inv.rest[1]).empty()) throw Error(kCustomPageDeleteUsage);
  const std::string project = modules::projectPath(inv.rest, inv.cwd);
  config::Config cfg = config::Load(project);
  json answer = customPageRequest(project, cfg, kCustomPageDeletePath, customPageIdentifierBody(inv.rest[1]),
                                  "Delete CustomPage Failed");
  modules::printJSON(inv.out, json{{"response", answer}, {"status", "deleted"}, {"target", inv.rest[1]}});
}

// clang-format off
constexpr cli::Row kCustomPageRows[] = {
    {"get list", "", customPageGet},
    {"detail", "", customPageDetail},
    {"create", "", customPageCreate},
    {"update", "", customPageUpdate},
    {"delete", "", customPageDelete},
};
// clang-format on

}  // namespace

void customPageSave(const std::string& project, std::string_view selector, const json& payload,
                    std::ostream& out) {
  config::Config cfg = config::Load(project);
  json answer;
  customPageSavePost(project, cfg, payload, answer);
  requireVelloraSuccess(answer, "Save CustomPage Failed");
  const std::string page_api = modules::firstAnyString({Member(payload, "pageApi"), json(selector)});
  json current = json::object();
  if (!page_api.empty()) {
    try {
      current = customPageSummary(customPageDetailData(project, page_api));
    } catch (const Error&) {
      // The save itself succeeded; a page that cannot be read back only leaves the view empty.
    }
  }
  modules::printJSON(
      out, json{{"current", current}, {"pageApi", page_api}, {"response", answer}, {"status", "updated"}});
}

void handleCustomPage(const Invocation& inv) {
  const cli::Row* row = cli::Find(kCustomPageRows, inv.verb, "");
  if (row == nullptr) cli::UnsupportedAction("customPage", inv.verb);
  row->handler(inv);
}

}  // namespace vellora::pages
