/*
 * Answers scheduleJob verbs by finding the endpoint row first, then handing the call to the
 * generic table path or, for getList, building the search body here. The getList path merges the
 * optional JSON word before it loads the configuration, so a malformed word is reported ahead of a
 * configuration failure.
 */
#include "modules/schedule_job.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "config/config.h"
#include "jsonx/jsonx.h"
#include "modules/endpoints.h"
#include "modules/generic.h"
#include "modules/request.h"

namespace vellora::modules {

namespace {
constexpr std::string_view kScheduleJobModule = "scheduleJob";
}  // namespace

void HandleScheduleJob(const cli::Invocation& inv) {
  const Endpoint* row = FindEndpoint(kScheduleJobModule, inv.verb);
  // Both paths below dereference row, so they depend on this call throwing.
  if (row == nullptr) cli::UnsupportedAction("scheduleJob", inv.verb);
  if (inv.verb != "getList") {
    CallGenericWithPrinter(row->base, row->path, inv.verb, std::string(kScheduleJobModule), PostClass,
                           inv.rest, inv.out, inv.cwd);
    return;
  }
  const std::string project = ProjectPath(inv.rest, inv.cwd);
  nlohmann::json body = {{"prefix", "vlp"}, {"searchKeyWord", ""}, {"page", 1}, {"pageSize", 9999}};
  // A blank word counts as absent. A word of {"page":2} replaces page alone, leaving prefix "vlp"
  // and pageSize 9999.
  if (inv.rest.size() > 1 && !base::TrimSpace(inv.rest[1]).empty()) {
    body.update(jsonx::ParseEncodedObject(inv.rest[1], "getList scheduleJob", inv.cwd));
  }
  config::Config cfg = config::Load(TypedProjectPath(inv.rest, inv.cwd));
  PostClass(inv.out, project, cfg, row->base, row->path, body);
}

}  // namespace vellora::modules
