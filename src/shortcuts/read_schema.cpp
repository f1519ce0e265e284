// The schema reads of validation rules, global select lists and record types.
#include <fmt/format.h>

#include <cstdint>
#include <optional>

#include "base/error.h"
#include "base/strconv.h"
#include "base/unicode.h"
#include "base/url.h"
#include "cli/invocation.h"
#include "shortcuts/read.h"
#include "shortcuts/read_support.h"

namespace vellora::shortcuts {
namespace {

// The forms whose first argument names one item.
constexpr std::string_view kSchemaItemVerbs = "detail editInfo validDelete";

// `text` as a decimal integer with an optional sign within [low, high]; nullopt otherwise.
std::optional<std::int64_t> IntegerWithin(const std::string& text, std::int64_t low, std::int64_t high) {
  // Text that makes ParseInt throw Error ends in the same nullopt as a number out of range, so
  // callers need a single test and supply their own message.
  try {
    std::int64_t value = base::ParseInt(text);
    if (value >= low && value <= high) return value;
  } catch (const Error&) {
  }
  return std::nullopt;
}

}  // namespace

// The client is made before the arguments are looked at, so a failure to set it up is reported
// ahead of a usage error. Item verbs put the rule id in the path; other verbs list the rules of an
// object.
void HandleValidationRuleReadShortcut(const ShortcutCall& call) {
  metadata::Client c = ShortcutReadClient(call);
  std::string verb = base::TrimSpace(call.verb);
  ReadArgs args(call.rest);
  if (cli::InList(kSchemaItemVerbs, verb)) {
    std::string usage = fmt::format("vellora {} validationRule <projectPath> <rule-id>", verb);
    // ShortcutReadUsage does not return, so args[0] below is read only when there is exactly one
    // argument and it is not blank.
    if (!args.One()) ShortcutReadUsage(usage);
    return ShortcutGet(call, c, "/metadata/v1/validation-rules/" + base::IdSegment(args[0], usage));
  }
  if (!args.FirstSet() || args.size() > 2) {
    ShortcutReadUsage(fmt::format(
        "vellora {} validationRule <projectPath> <object-id-apiName-or-prefix> [filter-or-rule-selector]",
        verb));
  }
  Query query{{"object", args[0]}};
  // A blank second argument is accepted and sends no filter. Query is an ordered map, so the
  // filter comes before the object in the address.
  if (std::string filter = args.OptionalSecond(); !filter.empty()) query["filter"] = filter;
  ShortcutGet(call, c, "/metadata/v1/validation-rules" + ShortcutQueryText(query));
}

// Unlike the other two handlers, this one checks its arguments before it makes the client, so a
// bad page or size is reported without a usable project.
void HandleGlobalSelectReadShortcut(const ShortcutCall& call) {
  std::string verb = base::TrimSpace(call.verb);
  ReadArgs args(call.rest);
  // A lone argument of get names one list (the id 2, not page 2).
  if (cli::InList(kSchemaItemVerbs, verb) || (verb == "get" && args.size() == 1)) {
    std::string usage = fmt::format("vellora {} globalSelectList <projectPath> <id-name-or-label>", verb);
    // For get, which arrives here only with one argument, this fails just when that argument is
    // blank.
    if (!args.One()) ShortcutReadUsage(usage);
    metadata::Client c = ShortcutReadClient(call);
    return ShortcutGet(call, c, "/metadata/v1/global-select-lists/" + base::IdSegment(args[0], usage));
  }
  if (args.size() > 2) {
    ShortcutReadUsage(fmt::format("vellora {} globalSelectList <projectPath> [page] [pageSize]", verb));
  }
  std::int64_t page = 1;
  std::int64_t page_size = 20;
  // A blank word keeps the default: a first word "" followed by 50 asks for page 1 with 50
  // entries.
  if (args.size() >= 1 && !args[0].empty()) {
    auto value = IntegerWithin(args[0], 1, INT64_MAX);
    if (!value) ShortcutReadUsage("globalSelectList page must be a positive integer");
    page = *value;
  }
  if (args.size() == 2 && !args[1].empty()) {
    // Both ends are included, so 500 passes while 0 and 501 are refused.
    auto value = IntegerWithin(args[1], 1, 500);
    if (!value) ShortcutReadUsage("globalSelectList pageSize must be between 1 and 500");
    page_size = *value;
  }
  metadata::Client c = ShortcutReadClient(call);
  ShortcutGet(call, c, fmt::format("/metadata/v1/global-select-lists?page={}&pageSize={}", page, page_size));
}

void HandleRecordTypeReadShortcut(const ShortcutCall& call) {
  metadata::Client c = ShortcutReadClient(call);
  std::string verb = base::TrimSpace(call.verb);
  ReadArgs args(call.rest);
  bool item = cli::InList(kSchemaItemVerbs, verb);
  std::string usage =
      item ? fmt::format(
                 "vellora {} recordType <projectPath> <record-type-id-apiName-or-name> "
                 "[object-id-apiName-or-prefix]",
                 verb)
           : fmt::format("vellora {} recordType <projectPath> <object-id-apiName-or-prefix> [profileId]",
                         verb);
  // The limit of two matters for the next line, because OptionalSecond returns "" for three or
  // more arguments and the extra words would be dropped silently.
  if (!args.FirstSet() || args.size() > 2) ShortcutReadUsage(usage);
  std::string second = args.OptionalSecond();
  std::string path = item ? "/metadata/v1/record-types/" + base::IdSegment(args[0], usage)
                          : ShortcutObjectQuery("/metadata/v1/record-types", args[0]);
  // The item path has no query yet, so its object starts one with "?". The list path already
  // carries "?object=" from ShortcutObjectQuery, so the profile is appended with "&".
  if (!second.empty()) path += (item ? "?object=" : "&profileId=") + base::QueryEscape(second);
  ShortcutGet(call, c, path);
}

}  // namespace vellora::shortcuts
