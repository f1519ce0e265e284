// The field-level shortcut reads: formula-field candidates, field dependencies, field tracking,
// lookup filters, search layouts and detail-page reports.
#include <fmt/format.h>

#include "base/unicode.h"
#include "base/url.h"
#include "cli/invocation.h"
#include "shortcuts/read.h"
#include "shortcuts/read_support.h"

namespace vellora::shortcuts {
namespace {

// Each handler here checks its words by verb, builds one GET path and sends it through
// ShortcutGet. The object goes into the query, while field names and ids that pick a single item
// become path segments. Those segments pass through base::IdSegment with the usage text of the
// same form, so a word that cannot be a segment is answered like a wrong argument count. The
// client is made first throughout, so its errors come before these checks.
constexpr std::string_view kFormulaUsage =
    "vellora candidates fields <projectPath> <object> [relationship-path] [--current-field-id <id>] "
    "[--include-unsupported]";

// The query of a formula-field candidates read: object, then the options and the path that follow.
Query FormulaCandidatesQuery(const ReadArgs& args) {
  if (!args.FirstSet()) ShortcutReadUsage(std::string(kFormulaUsage));
  Query query{{"object", args[0]}};
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--current-field-id") {
      // The bounds test has to come first, because the option may be the last word and args[i + 1]
      // would then lie past the end.
      if (i + 1 >= args.size() || args[i + 1].empty())
        ShortcutReadUsage("--current-field-id requires a field ID");
      // The increment steps over the id, which the next pass would otherwise take for the
      // relationship path.
      query["currentFieldId"] = args[++i];
    } else if (arg == "--include-unsupported") {
      // The key is present only when the option is given; no "false" is sent without it.
      query["includeUnsupported"] = "true";
    } else if (arg.starts_with("--")) {
      // Refused here so that a mistyped option is not sent as a relationship path by the branch
      // below.
      ShortcutReadUsage(fmt::format("unsupported formula candidate option: {}", arg));
    } else {
      auto path = query.find("path");
      if (path != query.end() && !path->second.empty()) {
        ShortcutReadUsage("only one relationship path may be provided");
      }
      query["path"] = arg;  // a blank word sends an empty path, which a later one replaces
    }
  }
  return query;
}

}  // namespace

void HandleFormulaFieldCandidatesShortcut(const ShortcutCall& call) {
  metadata::Client c = ShortcutReadClient(call);
  Query query = FormulaCandidatesQuery(ReadArgs(call.rest));
  ShortcutGet(call, c, "/metadata/v1/fields:formula-candidates" + ShortcutQueryText(query));
}

void HandleFieldDependencyReadShortcut(const ShortcutCall& call) {
  metadata::Client c = ShortcutReadClient(call);
  std::string verb = base::TrimSpace(call.verb);
  ReadArgs args(call.rest);
  // A single dependency needs all three words, and their order matters: "Obj", "A", "B" read
  // field-dependencies/A/B with Obj in the query, A being the control field and B the dependent
  // one. The other verbs take the object alone.
  if (cli::InList("detail editInfo", verb)) {
    std::string usage = fmt::format(
        "vellora {} fieldDependency <projectPath> <object> <control-field> <dependent-field>", verb);
    if (!args.Exactly(3)) ShortcutReadUsage(usage);
    return ShortcutGet(
        call, c,
        ShortcutObjectQuery("/metadata/v1/field-dependencies/" + base::IdSegment(args[1], usage) + "/" +
                                base::IdSegment(args[2], usage),
                            args[0]));
  }
  if (!args.One()) ShortcutReadUsage(fmt::format("vellora {} fieldDependency <projectPath> <object>", verb));
  std::string_view path =
      verb == "candidates" ? "/metadata/v1/field-dependencies:candidates" : "/metadata/v1/field-dependencies";
  ShortcutGet(call, c, ShortcutObjectQuery(path, args[0]));
}

void HandleFieldTrackingReadShortcut(const ShortcutCall& call) {
  metadata::Client c = ShortcutReadClient(call);
  ReadArgs args(call.rest);
  // This message alone shows the verb as typed.
  if (!args.One())
    ShortcutReadUsage(fmt::format("vellora {} fieldTracking <projectPath> <object>", call.verb));
  // The verb is trimmed for the comparison, so a padded "candidates" still selects the candidates
  // path.
  std::string_view path = base::TrimSpace(call.verb) == "candidates"
                              ? "/metadata/v1/field-tracking:candidates"
                              : "/metadata/v1/field-tracking";
  ShortcutGet(call, c, ShortcutObjectQuery(path, args[0]));
}

void HandleLookupFilterReadShortcut(const ShortcutCall& call) {
  metadata::Client c = ShortcutReadClient(call);
  std::string verb = base::TrimSpace(call.verb);
  ReadArgs args(call.rest);
  if (cli::InList("detail editInfo candidates", verb)) {
    std::string usage = fmt::format("vellora {} lookupFilter <projectPath> <object> <field>", verb);
    if (!args.Exactly(2)) ShortcutReadUsage(usage);
    std::string path = "/metadata/v1/lookup-filters/" + base::IdSegment(args[1], usage);
    // The suffix belongs to the path and must be added before ShortcutObjectQuery appends the
    // query: field F of Obj gives lookup-filters/F:candidates?object=Obj.
    if (verb == "candidates") path += ":candidates";
    return ShortcutGet(call, c, ShortcutObjectQuery(path, args[0]));
  }
  // The list message names get whatever the verb.
  if (!args.One()) ShortcutReadUsage("vellora get lookupFilter <projectPath> <object>");
  ShortcutGet(call, c, ShortcutObjectQuery("/metadata/v1/lookup-filters", args[0]));
}

void HandleSearchLayoutReadShortcut(const ShortcutCall& call) {
  metadata::Client c = ShortcutReadClient(call);
  std::string verb = base::TrimSpace(call.verb);
  ReadArgs args(call.rest);
  // Candidates are read for one section of an object's layouts, so this verb alone needs a second
  // word. Its path ends in "/candidates", not in the ":candidates" of the other resources here.
  if (verb == "candidates") {
    if (!args.Exactly(2))
      ShortcutReadUsage("vellora candidates searchLayout <projectPath> <object> <section>");
    return ShortcutGet(call, c,
                       "/metadata/v1/search-layouts/candidates" +
                           ShortcutQueryText({{"object", args[0]}, {"section", args[1]}}));
  }
  if (!args.One()) ShortcutReadUsage(fmt::format("vellora {} searchLayout <projectPath> <object>", verb));
  std::string_view path =
      verb == "capabilities" ? "/metadata/v1/search-layouts/capabilities" : "/metadata/v1/search-layouts";
  ShortcutGet(call, c, ShortcutObjectQuery(path, args[0]));
}

void HandleDetailPageReportReadShortcut(const ShortcutCall& call) {
  metadata::Client c = ShortcutReadClient(call);
  std::string verb = base::TrimSpace(call.verb);
  ReadArgs args(call.rest);
  if (cli::InList("detail editInfo", verb)) {
    std::string usage = fmt::format("vellora {} detailPageReport <projectPath> <assignment-id>", verb);
    if (!args.One()) ShortcutReadUsage(usage);
    return ShortcutGet(call, c, "/metadata/v1/detail-page-reports/" + base::IdSegment(args[0], usage));
  }
  bool candidates = verb == "candidates";
  // Without words the whole list is read. Candidates have no such form and fall through to the
  // usage error below, since they need an object.
  if (args.empty() && !candidates) return ShortcutGet(call, c, "/metadata/v1/detail-page-reports");
  if (!args.FirstSet() || args.size() > 2) {
    ShortcutReadUsage(fmt::format("vellora {} detailPageReport <projectPath> <object> [record-type]", verb));
  }
  Query query{{"object", args[0]}};
  // The record type narrows the read only when it is set; a blank second word leaves the key out
  // of the query.
  if (std::string record_type = args.OptionalSecond(); !record_type.empty())
    query["recordType"] = record_type;
  std::string_view path =
      candidates ? "/metadata/v1/detail-page-reports:candidates" : "/metadata/v1/detail-page-reports";
  ShortcutGet(call, c, std::string(path) + ShortcutQueryText(query));
}

}  // namespace vellora::shortcuts
