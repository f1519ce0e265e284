// Page-layout plan specs: the layout kinds, spec documents, assignment to profiles and record
// types, and layout creation with an optional assignment.
#include <fmt/format.h>

#include "base/error.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "metadata/values.h"
#include "shortcuts/shortcuts.h"
#include "shortcuts/spec.h"
#include "shortcuts/vocabulary.h"

namespace vellora::shortcuts {
namespace {

// Must stay spelled as the object word in the vocabulary's domain table, since ShortcutOperation
// and ShortcutBodySpec are given it as the object.
constexpr std::string_view kPageLayoutObjectWord = "pagelayout";

using Words = std::vector<std::string>;

// True also when fewer than two words were given. The size test runs first, so args[0] and args[1]
// are read only when both exist.
bool HasBlankAmongFirstTwo(const Words& args) {
  return args.size() < 2 || IsBlankShortcutArg(args[0]) || IsBlankShortcutArg(args[1]);
}

// Both ids of an assignment option family: the words that take the next word as the value, the
// "word=" prefixes, and where the value goes.
struct AssignmentOption {
  std::string_view words;  // space-separated
  // A runtime fmt pattern; its single {} receives the option word as the user typed it, trimmed.
  std::string_view missingValue;
  // A pointer to member, so that one loop can append to either id list of the flags.
  std::vector<std::string> PageLayoutAssignmentFlags::*ids;
};

// Another spelling of an option is added here only. A new family also needs its own empty-id check
// at the end of ExtractPageLayoutAssignmentFlags.
constexpr AssignmentOption kAssignmentOptions[] = {
    {"--profile --profile-id --profileId", "{} requires a profile id",
     &PageLayoutAssignmentFlags::profileIds},
    {"--record-type --recordtype --recordTypeId", "{} requires a record type id",
     &PageLayoutAssignmentFlags::recordTypeIds},
};

// True when `word` is an option of `option` (value in the next word) or one of its "=" forms
// (value in `inline_value`).
bool MatchesOption(const AssignmentOption& option, const std::string& word, bool& has_inline,
                   std::string& inline_value) {
  // The exact form leaves inline_value untouched; the caller then has to fetch the value from the
  // next word.
  if (cli::InList(option.words, word)) {
    has_inline = false;
    return true;
  }
  // The "=" is part of the prefix, so one name being the start of another does no harm:
  // "--profile-id=abc" fails against "--profile=" and matches "--profile-id=", giving "abc". The
  // value may come back empty, as for "--profile=".
  for (const std::string& name : base::Fields(option.words)) {
    std::string prefix = name + "=";
    if (word.rfind(prefix, 0) == 0) {
      has_inline = true;
      inline_value = base::TrimSpace(std::string_view(word).substr(prefix.size()));
      return true;
    }
  }
  return false;
}

// The label given to ReadShortcutSpec names the command, for example "vellora update pagelayout
// mobile".
nlohmann::json ReadDocument(std::string_view arg, std::string_view verb, std::string_view noun,
                            const std::string& cwd) {
  return ReadShortcutSpec(arg, fmt::format("vellora {} {}", verb, noun), cwd);
}

// Expands the flags into one assignment per profile and record type. Two profiles with two record
// types give 4 entries, 6 with --include-main-record-type, and 2 when no record type is named.
Plan AssignSpec(const PageLayoutArgs& parsed) {
  const Words& pos = parsed.positional;
  if (HasBlankAmongFirstTwo(pos)) {
    throw Error(
        "vellora assign pagelayout <projectPath> <object-id-apiName-or-prefix> <layout-id-apiName-or-name> "
        "--profile <profileId>... [--record-type <recordTypeId>]... [--include-main-record-type]");
  }
  // Extraction has already refused empty ids, so a list that passes this test still holds at least
  // one profile after UniqueStrings.
  if (parsed.flags.profileIds.empty()) {
    throw Error("vellora assign pagelayout requires at least one --profile <profileId>");
  }
  std::string object_id = base::TrimSpace(pos[0]);
  std::string layout_id = base::TrimSpace(pos[1]);
  std::vector<std::string> record_types = UniqueStrings(parsed.flags.recordTypeIds);
  nlohmann::json assignments = nlohmann::json::array();
  for (const std::string& profile : UniqueStrings(parsed.flags.profileIds)) {
    // The entry without a recordTypeId stands for the main record type. It is written when no
    // record type was named, or next to the named ones when the flag asks for it.
    if (record_types.empty() || parsed.flags.includeMainRecordType) {
      assignments.push_back({{"profileId", profile}, {"objectId", object_id}, {"layoutId", layout_id}});
    }
    for (const std::string& record_type : record_types) {
      assignments.push_back({{"profileId", profile},
                             {"recordTypeId", record_type},
                             {"objectId", object_id},
                             {"layoutId", layout_id}});
    }
  }
  return {{{"objectId", object_id}, {"layoutId", layout_id}, {"assignments", std::move(assignments)}},
          "assign"};
}

// Builds the layout from up to four positional values and adds an "assignment" object only under
// --assign. Unlike AssignSpec it needs no profile: --assign alone yields {"enabled": true}.
Plan CreateSpec(const PageLayoutArgs& parsed) {
  const Words& pos = parsed.positional;
  const PageLayoutAssignmentFlags& flags = parsed.flags;
  if (HasBlankAmongFirstTwo(pos)) {
    throw Error(
        "vellora create pagelayout <projectPath> <object-id-apiName-or-prefix> <layoutName> [sourceLayoutId] "
        "[isCloneDynamic] [--assign] [--profile <profileId>]... [--record-type <recordTypeId>]... "
        "[--include-main-record-type]");
  }
  nlohmann::json spec = {{"objectId", base::TrimSpace(pos[0])}, {"layoutName", base::TrimSpace(pos[1])}};
  // A blank third value is a placeholder, so that the fourth can be given without a source layout:
  // "Order Main '' true" sets isCloneDynamic but no sourceLayoutId. Both values stay text; "true"
  // is not turned into a boolean.
  if (pos.size() > 2 && !IsBlankShortcutArg(pos[2])) spec["sourceLayoutId"] = base::TrimSpace(pos[2]);
  if (pos.size() > 3 && !IsBlankShortcutArg(pos[3])) spec["isCloneDynamic"] = base::TrimSpace(pos[3]);
  if (pos.size() > 4) {
    throw Error(
        "vellora create pagelayout received too many positional arguments; use JSON for advanced layout "
        "specs");
  }
  // Selectors without --assign are an error, because the block below would otherwise drop them and
  // create the layout unassigned.
  bool selectors = !flags.profileIds.empty() || !flags.recordTypeIds.empty() || flags.includeMainRecordType;
  if (selectors && !flags.assign) throw Error("page-layout create assignment selectors require --assign");
  if (flags.assign) {
    nlohmann::json assignment = {{"enabled", true}};
    if (!flags.profileIds.empty()) assignment["profileIds"] = UniqueStrings(flags.profileIds);
    if (!flags.recordTypeIds.empty()) assignment["recordTypeIds"] = UniqueStrings(flags.recordTypeIds);
    if (flags.includeMainRecordType) assignment["includeMainRecordType"] = true;
    spec["assignment"] = std::move(assignment);
  }
  return {std::move(spec), "create"};
}

// The kinds limited to update/save: their usage texts and spec keys.
Plan RowKindSpec(const std::string& verb, const Words& args) {
  if (verb != "update" && verb != "save") {
    throw Error(fmt::format(
        "vellora {} pagelayout row only supports update/save in MetadataService plan shortcuts", verb));
  }
  // The kind word is already removed, so args[0] is the layout id. Only the count is tested: a
  // blank field list goes out as an empty string.
  if (args.size() < 3) {
    throw Error(fmt::format(
        "vellora {} pagelayout <projectPath> row <layoutId> <requiredFieldIds> <optionalFieldIds>", verb));
  }
  std::string required = base::TrimSpace(args[1]);
  std::string optional = base::TrimSpace(args[2]);
  // Each field list is written under two keys, which must carry the same text. The operation is
  // "update" for the verb "save" as well.
  return {{{"layoutCapability", "row"},
           {"layoutId", base::TrimSpace(args[0])},
           {"requiredFieldIds", required},
           {"optionalFieldIds", optional},
           {"selectedFieldIds", optional},
           {"selectedrequiredFields", required}},
          "update"};
}

Plan HoverKindSpec(const std::string& verb, const Words& args) {
  if (verb != "update" && verb != "save") {
    throw Error(fmt::format(
        "vellora {} pagelayout hover only supports update/save in MetadataService plan shortcuts", verb));
  }
  if (args.size() < 2) {
    throw Error(fmt::format(
        "vellora {} pagelayout <projectPath> hover <layoutId> <fieldIds> [miniRelationlistJSON]", verb));
  }
  std::string fields = base::TrimSpace(args[1]);
  nlohmann::json spec = {{"layoutCapability", "hover"},
                         {"layoutId", base::TrimSpace(args[0])},
                         {"fieldIds", fields},
                         {"selectedFieldIds", fields}};
  // The related-list JSON is passed on as trimmed text, not parsed here.
  if (args.size() > 2 && !IsBlankShortcutArg(args[2]))
    spec["miniRelationlistjson"] = base::TrimSpace(args[2]);
  return {std::move(spec), "update"};
}

Plan MobileKindSpec(const std::string& verb, const Words& args, const std::string& cwd) {
  if (verb != "update" && verb != "save") {
    throw Error(fmt::format(
        "vellora {} pagelayout mobile only supports update/save in MetadataService plan shortcuts", verb));
  }
  if (args.size() < 2) {
    throw Error(
        fmt::format("vellora {} pagelayout <projectPath> mobile <layoutId> <encodedLayoutJSON>", verb));
  }
  // The document is read first, so the layout id and the "mobile" markers set next replace
  // whatever it holds under those keys.
  nlohmann::json spec = ReadDocument(args[1], verb, "pagelayout mobile", cwd);
  spec["layoutId"] = base::TrimSpace(args[0]);
  spec["layoutCapability"] = "mobile";
  spec["type"] = "mobile";
  return {std::move(spec), "update"};
}

// Serves every kind whose name begins with "dynamic". It takes a document, an id followed by a
// document, or an id alone, tried in that order.
Plan DynamicKindSpec(const std::string& verb, const std::string& kind, const Words& args,
                     const std::string& cwd) {
  if (args.empty()) {
    throw Error(fmt::format("vellora {} pagelayout {} requires an id or encoded JSON body", verb, kind));
  }
  // Set before the document is merged: update() overwrites existing keys, so a layoutCapability in
  // the document wins over the kind.
  nlohmann::json spec = {{"layoutCapability", kind}};
  std::string noun = fmt::format("pagelayout {}", kind);
  if (LooksLikeShortcutJSONArg(args[0])) {
    spec.update(ReadDocument(args[0], verb, noun, cwd));
  } else if (args.size() > 1 && LooksLikeShortcutJSONArg(args[1])) {
    spec.update(ReadDocument(args[1], verb, noun, cwd));
    // Only the layout itself is addressed by a leading id; its actions and conditions carry theirs
    // in the document.
    if (kind == "dynamic") spec["layoutId"] = base::TrimSpace(args[0]);
  } else {
    // An id alone goes under "id" for every kind, "dynamic" included; layoutId is used only beside
    // a document.
    spec["id"] = base::TrimSpace(args[0]);
  }
  // Runs after the merge, so the verb overrides an isActive value in the document.
  if (verb == "enable" || verb == "activate") spec["isActive"] = true;
  if (verb == "disable" || verb == "deactivate") spec["isActive"] = false;
  std::string operation = ShortcutOperation(verb, kPageLayoutObjectWord);
  // A delete plan never goes out without the record it deletes: its own id, or for a layout the
  // layout's id.
  auto named = [&](const char* key) { return !metadata::StringValue(spec, key).empty(); };
  // For kinds other than "dynamic", a leading id beside a document is not copied into the spec, so
  // a delete in that form passes only if the document has its own "id".
  if (operation == "delete" && !named("id") && !(kind == "dynamic" && named("layoutId"))) {
    throw Error(fmt::format("vellora {} pagelayout {} requires an id or encoded JSON body", verb, kind));
  }
  return {std::move(spec), std::move(operation)};
}

}  // namespace

// Separates options from positional words in one pass, so options may stand anywhere. "Order
// --profile p1 Main --assign" gives the positionals Order and Main, the profile p1 and assign set.
PageLayoutArgs ExtractPageLayoutAssignmentFlags(const Words& args) {
  PageLayoutArgs parsed;
  PageLayoutAssignmentFlags& flags = parsed.flags;
  for (size_t i = 0; i < args.size(); ++i) {
    // Options are compared trimmed, but a word that matches none is kept as typed, unknown "--"
    // words included.
    std::string word = base::TrimSpace(args[i]);
    if (word == "--assign") {
      flags.assign = true;
      continue;
    }
    if (word == "--include-main-record-type") {
      flags.includeMainRecordType = true;
      continue;
    }
    bool matched = false;
    for (const AssignmentOption& option : kAssignmentOptions) {
      bool has_inline = false;
      std::string value;
      if (!MatchesOption(option, word, has_inline, value)) continue;
      matched = true;
      if (!has_inline) {
        if (i + 1 >= args.size() || IsBlankShortcutArg(args[i + 1])) {
          throw Error(fmt::format(fmt::runtime(option.missingValue), word));
        }
        // Advancing i here consumes the value, so the outer loop does not see it again as a
        // positional.
        value = base::TrimSpace(args[++i]);
      }
      (flags.*option.ids).push_back(std::move(value));
      break;
    }
    if (!matched) parsed.positional.push_back(args[i]);
  }
  // A blank next word was refused above, so an empty id at this point comes from an "=" form such
  // as "--profile=".
  for (const std::string& id : flags.profileIds) {
    if (id.empty()) throw Error("--profile requires a non-empty profile id");
  }
  for (const std::string& id : flags.recordTypeIds) {
    if (id.empty()) throw Error("--record-type requires a non-empty record type id");
  }
  return parsed;
}

// Tries the argument forms in a fixed order: kind word, document, object followed by document,
// then positionals with assignment flags. The first that fits decides.
Plan PageLayoutShortcutSpec(const SpecInput& input) {
  const Words& args = input.args;
  std::string verb = base::TrimSpace(input.verb);
  // "assign" is its own operation and bypasses ShortcutOperation. The value is used by the
  // document forms; the kind, assign and create builders set theirs themselves.
  std::string operation = verb == "assign" ? "assign" : ShortcutOperation(input.verb, kPageLayoutObjectWord);
  // A kind word as argument 1 decides for every verb, so an object named like a kind cannot be
  // given positionally.
  if (std::string kind = args.empty() ? "" : NormalizePageLayoutKind(args[0]); !kind.empty()) {
    Words rest(args.begin() + 1, args.end());
    if (kind == "row") return RowKindSpec(verb, rest);
    if (kind == "hover") return HoverKindSpec(verb, rest);
    if (kind == "mobile") return MobileKindSpec(verb, rest, input.cwd);
    if (kind.rfind("dynamic", 0) == 0) return DynamicKindSpec(verb, kind, rest, input.cwd);
    // Reached when NormalizePageLayoutKind knows a kind that has no branch above, so a new kind
    // needs one here.
    throw Error(fmt::format("unsupported pagelayout kind: {}", kind));
  }
  if (!args.empty() && LooksLikeShortcutJSONArg(args[0])) {
    return {ReadDocument(args[0], input.verb, kPageLayoutObjectWord, input.cwd), std::move(operation)};
  }
  if (args.size() > 1 && LooksLikeShortcutJSONArg(args[1])) {
    nlohmann::json spec = ReadDocument(args[1], input.verb, kPageLayoutObjectWord, input.cwd);
    // An objectId in the document takes precedence; the leading argument only fills a gap.
    if (!spec.contains("objectId") && !IsBlankShortcutArg(args[0])) spec["objectId"] = args[0];
    return {std::move(spec), std::move(operation)};
  }
  PageLayoutArgs parsed = ExtractPageLayoutAssignmentFlags(args);
  if (verb == "assign") return AssignSpec(parsed);
  if (verb == "create") return CreateSpec(parsed);
  // Gets the full argument list, not the parsed positionals. For these verbs the extraction above
  // matters only through the errors it throws.
  return ShortcutBodySpec({input.verb, kPageLayoutObjectWord, args, input.cwd});
}

}  // namespace vellora::shortcuts
