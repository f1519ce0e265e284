// The organisation-data reads: fiscal years, areas, currencies, API registrars and objects.
#include <fmt/format.h>

#include <array>
#include <nlohmann/json.hpp>

#include "base/unicode.h"
#include "base/url.h"
#include "cli/invocation.h"
#include "metadata/values.h"
#include "shortcuts/org.h"
#include "shortcuts/plan.h"
#include "shortcuts/read_support.h"
#include "shortcuts/vocabulary.h"

namespace vellora::shortcuts {
namespace {

// The verbs that always name one item.
constexpr std::string_view kItemVerbs = "detail editInfo validDelete";

constexpr std::array<std::string_view, 4> kApiRegistrarKeys = {"searchKeyword", "status", "page", "pageSize"};
constexpr std::array<std::string_view, 1> kCurrencyKeys = {"filter"};

// The item form: exactly one non-blank argument, escaped after `path`; `usage` otherwise.
void GetItem(const ShortcutCall& call, metadata::Client& c, const ReadArgs& args, const std::string& usage,
             std::string_view path) {
  if (!args.One()) ShortcutReadUsage(usage);
  ShortcutGet(call, c, std::string(path) + base::IdSegment(args[0], usage));
}

// The list form's argument: more than one fails with "vellora <verb> <word> <projectPath>
// <tail>"; a JSON one is read under "vellora <verb> <word>" and returned; a plain one, when not
// blank, becomes `query[plain_key]`. Null when no document was given.
nlohmann::json ListOptions(const ShortcutCall& call, std::string_view verb, std::string_view word,
                           std::string_view tail, const ReadArgs& args, const char* plain_key, Query& query) {
  if (args.size() > 1) ShortcutReadUsage(fmt::format("vellora {} {} <projectPath> {}", verb, word, tail));
  if (!args.One()) return nullptr;
  if (LooksLikeShortcutJSONArg(args[0]))
    return metadata::ParseObject(args[0], fmt::format("vellora {} {}", verb, word), call.cwd);
  query[plain_key] = args[0];
  return nullptr;
}

// Fiscal years and areas: one item by id, or a list with an optional filter.
struct ItemOrListShape {
  std::string_view listPath;
  std::string_view itemPath;  // the escaped id follows
  std::string_view word;      // as the usage texts name it
  std::string_view itemArgument;
};

constexpr ItemOrListShape kFiscalYears{"/metadata/v1/fiscal-years", "/metadata/v1/fiscal-years/",
                                       "fiscalYear", "<id-or-year-name>"};
constexpr ItemOrListShape kAreas{"/metadata/v1/areas/tree", "/metadata/v1/areas/", "area",
                                 "<area-id-or-name>"};

void ReadItemOrList(const ShortcutCall& call, const ItemOrListShape& shape) {
  metadata::Client c = ShortcutReadClient(call);
  std::string verb = base::TrimSpace(call.verb);
  ReadArgs args(call.rest);
  if (cli::InList(kItemVerbs, verb) || (verb == "get" && args.size() == 1)) {
    return GetItem(call, c, args,
                   fmt::format("vellora {} {} <projectPath> {}", verb, shape.word, shape.itemArgument),
                   shape.itemPath);
  }
  if (args.size() > 1)
    ShortcutReadUsage(fmt::format("vellora {} {} <projectPath> [filter]", verb, shape.word));
  std::string path(shape.listPath);
  if (args.One()) path += "?filter=" + base::QueryEscape(args[0]);
  ShortcutGet(call, c, path);
}

// Each of `keys` whose text form in `spec` is set becomes a query key of the same name. Whole
// numbers keep their digits.
template <size_t N>
void CopyQueryKeys(Query& query, const nlohmann::json& spec, const std::array<std::string_view, N>& keys) {
  for (std::string_view key : keys) {
    std::string value = metadata::FirstShortcutValue(spec, {std::string(key)});
    if (!value.empty()) query[std::string(key)] = std::move(value);
  }
}

}  // namespace

void HandleFiscalYearReadShortcut(const ShortcutCall& call) { ReadItemOrList(call, kFiscalYears); }

void HandleAreaReadShortcut(const ShortcutCall& call) { ReadItemOrList(call, kAreas); }

void HandleCurrencyReadShortcut(const ShortcutCall& call) {
  metadata::Client c = ShortcutReadClient(call);
  std::string verb = base::TrimSpace(call.verb);
  ReadArgs args(call.rest);
  if (verb == "newInfo") {
    if (!args.empty()) ShortcutReadUsage("vellora newInfo currency <projectPath>");
    return ShortcutGet(call, c, "/metadata/v1/currencies:available");
  }
  // A blank lone argument of get is a missing code, not a list without filter.
  if (cli::InList(kItemVerbs, verb) ||
      (verb == "get" && args.size() == 1 && !LooksLikeShortcutJSONArg(args[0]))) {
    return GetItem(call, c, args,
                   fmt::format("vellora {} currency <projectPath> <currency-code-or-id>", verb),
                   "/metadata/v1/currencies/");
  }
  Query query;
  nlohmann::json options = ListOptions(call, verb, "currency", "[filter-or-json]", args, "filter", query);
  // A date asks for that day's rates alone; the filter then has no meaning.
  if (std::string date = metadata::FirstShortcutValue(options, {"selectedDate"}); !date.empty()) {
    return ShortcutGet(call, c,
                       "/metadata/v1/currencies/dated-rates" + ShortcutQueryText({{"selectedDate", date}}));
  }
  CopyQueryKeys(query, options, kCurrencyKeys);
  ShortcutGet(call, c, "/metadata/v1/currencies" + ShortcutQueryText(query));
}

void HandleApiRegistrarReadShortcut(const ShortcutCall& call) {
  metadata::Client c = ShortcutReadClient(call);
  std::string_view verb = call.verb;  // compared and printed as typed
  ReadArgs args(call.rest);
  if (verb == "detail" || (verb == "get" && args.One() && !LooksLikeShortcutJSONArg(args[0]))) {
    return GetItem(call, c, args,
                   fmt::format("vellora {} apiRegistrar <projectPath> <id-apiCode-or-apiName>", verb),
                   "/metadata/v1/api-registrars/");
  }
  Query query;
  nlohmann::json options =
      ListOptions(call, verb, "apiRegistrar", "[searchKeyword]", args, "searchKeyword", query);
  CopyQueryKeys(query, options, kApiRegistrarKeys);
  ShortcutGet(call, c, "/metadata/v1/api-registrars" + ShortcutQueryText(query));
}

void HandleObjectReadShortcut(const ShortcutCall& call) {
  metadata::Client c = ShortcutReadClient(call);
  std::string_view verb = call.verb;  // compared and printed as typed
  ReadArgs args(call.rest);
  if (verb == "getList" || verb == "newInfo" || !args.FirstSet() || base::EqualFold(args[0], "standard")) {
    return ShortcutGet(call, c, "/metadata/v1/scans/standard-catalog");
  }
  std::string usage = fmt::format("vellora {} object <projectPath> [id-or-apiName]", verb);
  if (args.size() > 1) ShortcutReadUsage(usage);
  ShortcutGet(call, c, "/metadata/v1/objects/" + base::IdSegment(args[0], usage));
}

}  // namespace vellora::shortcuts
