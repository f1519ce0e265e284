/*
 * Carries out the object, brief and fields commands against the setup service. HandleObject finds
 * the function for the verb, while HandleBrief and HandleFieldsGet do their work themselves. The
 * list reads hold the answer as a jsonx::Document and copy its text into the output; the writes
 * build or parse a json body and hand it to PostClass. create and update make a reading request
 * before their save, so a failure there stops them with nothing saved. purge posts only when both
 * --execute and the approval phrase are given.
 */
#include "modules/object_commands.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "base/gotext.h"
#include "base/heap.h"
#include "base/unicode.h"
#include "cli/invocation.h"
#include "console/guarded.h"
#include "jsonx/document.h"
#include "jsonx/jsonx.h"
#include "jsonx/writer.h"
#include "modules/generic.h"
#include "modules/request.h"
#include "shortcuts/spec.h"

namespace vellora::modules {
namespace {

using nlohmann::json;

constexpr std::string_view kNewPage = "/api/customObject/newPage";
constexpr std::string_view kSaveButton = "/api/customObject/saveButton";
constexpr std::string_view kPurgePath = "/api/customObject/deletePhysics";
constexpr std::string_view kPurgePhrase = "IZWGNKR_BCWKZQ_JGEDNBJM_JBEPVA_FAUPRUAN";

// Loads the configuration itself, so callers check their words first and a usage error comes
// before a configuration failure.
void PostSetup(std::ostream& out, const std::string& project, std::string_view path, const json& body) {
  config::Config cfg = config::Load(project);
  PostClass(out, project, cfg, "setup", path, body);
}

json AnswerOf(const std::string& project, const config::Config& cfg, std::string_view path,
              const json& body) {
  json answer;
  PostClassResponse(project, cfg, "setup", path, body, answer);
  return answer;
}

// Null both for a value that is not an object and for a missing key. The pointer leads into
// `value`, so it holds only while that lives unchanged.
const json* ObjectMember(const json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

const json* DataMember(const json& answer, const char* key) {
  const json* data = ObjectMember(answer, "data");
  return data == nullptr ? nullptr : ObjectMember(*data, key);
}

// A copy, with JSON null standing for a missing member, so a list of alternative keys can be built
// without testing each one.
json ValueAt(const json& item, const char* key) {
  const json* v = ObjectMember(item, key);
  return v == nullptr ? json() : *v;
}

// One source of object rows: where the items sit in its answer and which item keys feed each row
// key (two keys: the first present of them; "": no second key).
struct RowSource {
  std::string_view path;
  // True when the items sit in data.objList, false when data itself is the list.
  bool under_obj_list;
  // Matched with kRowKeys by position: keys[k] feeds kRowKeys[k], so a change of order in one
  // needs the same change in the other and in both sources.
  std::string_view keys[6][2];
};

// The row keys in the order a row prints them (ascending).
constexpr std::string_view kRowKeys[6] = {"apiname", "id",        "label",
                                          "objname", "objprefix", "schemetableName"};
// Standard objects have their label repeated as apiname and schemetableName. An item with label
// "Account", id "a1" and objprefix "001" but no objname gives "Account" for apiname, label,
// objname and schemetableName.
constexpr RowSource kStandard = {
    "/api/customObject/standardObjList",
    false,
    {{"label", ""}, {"id", ""}, {"objname", "label"}, {"label", ""}, {"objprefix", ""}, {"label", ""}}};
// Custom objects use other names for the same things: schemetableName feeds both apiname and
// schemetableName, prefix feeds objprefix, and label stands in when objLabel holds nothing.
constexpr RowSource kCustom = {"/api/customObject/list",
                               true,
                               {{"schemetableName", ""},
                                {"id", ""},
                                {"objLabel", "label"},
                                {"schemetable_name", "objname"},
                                {"prefix", ""},
                                {"schemetableName", ""}}};

using HeldValue = jsonx::Document::Value;
using HeldKind = jsonx::Document::Kind;

// The answer of `path`, held as received: object lists can be long, and are only reshaped.
jsonx::Document HeldAnswerOf(const std::string& project, const config::Config& cfg, std::string_view path,
                             const json& body) {
  jsonx::Document answer;
  PostClassResponse(project, cfg, "setup", path, body, answer);
  return answer;
}

// The member `key` of `value` when `value` is an object that has it.
std::optional<HeldValue> HeldMember(const jsonx::Document& answer, std::optional<HeldValue> value,
                                    std::string_view key) {
  // An absent value passes straight through, so calls can be nested (data, then objList) with one
  // test at the end.
  return value ? answer.Find(*value, key) : std::nullopt;
}

// FirstAny's test of one value: present, not null, and not a text that prints as "" or "<nil>".
bool HeldPresent(const jsonx::Document& answer, const std::optional<HeldValue>& value) {
  if (!value) return false;
  switch (answer.KindOf(*value)) {
    case HeldKind::kNull:
      return false;
    case HeldKind::kString: {
      constexpr size_t kLongestNilText = 32;  // "<nil>" with every character escaped, and quotes
      const size_t size = value->end - value->begin;
      return size != 2 && (size > kLongestNilText || answer.Text(*value) != "<nil>");
    }
    // Numbers, booleans, objects and lists count as present, 0 and false included.
    default:
      return true;
  }
}

// Appends `item` to the printed list `rows` ("[" and the items so far, `count` of them).
void AppendItem(std::string& rows, size_t& count, const jsonx::Document& answer, HeldValue item) {
  // The comma goes by `count`, not by whether `rows` is empty, since the text already begins with
  // "[".
  if (count++ > 0) rows.push_back(',');
  answer.Append(rows, item);
}

// The object rows of one list answer, appended to the printed list `rows` one by one.
void CollectRows(const RowSource& source, const jsonx::Document& answer, std::string& rows, size_t& count) {
  // An answer without the expected list adds nothing and is no error, so the other source's rows
  // still get printed.
  std::optional<HeldValue> items = HeldMember(answer, answer.Root(), "data");
  if (source.under_obj_list) items = HeldMember(answer, items, "objList");
  if (!items) return;
  // Rows are shorter than the items they come from: room for the items' text is enough.
  rows.reserve(rows.size() + (items->end - items->begin));
  // Has to follow the reserve, which may have moved the buffer.
  base::AdviseLargePages(rows.data(), rows.capacity());
  // The key pairs laid out flat: row key k has its first choice in slot 2k and its second in 2k +
  // 1. For kCustom, objname (k = 3) looks for schemetable_name in slot 6 and objname in slot 7.
  std::string_view names[12];
  std::optional<HeldValue> found[12];
  for (size_t k = 0; k < 6; ++k) {
    names[2 * k] = source.keys[k][0];
    names[2 * k + 1] = source.keys[k][1];
  }
  for (HeldValue item : answer.Items(*items)) {
    if (answer.KindOf(item) != HeldKind::kObject) continue;
    answer.FindAll(item, names, found);
    rows.append(count++ > 0 ? ",{" : "{");
    for (size_t k = 0; k < 6; ++k) {
      std::optional<HeldValue> value = found[2 * k];
      // With two keys, a first choice that is null, "" or "<nil>" gives way to the second, and
      // when that holds nothing either the row prints null. With a single key the value is copied
      // as it stands, so "" stays "".
      if (!source.keys[k][1].empty()) {
        if (!HeldPresent(answer, value)) value = found[2 * k + 1];
        if (!HeldPresent(answer, value)) value.reset();
      }
      if (k > 0) rows.push_back(',');
      rows.push_back('"');
      rows.append(kRowKeys[k]);
      rows.append("\":");
      if (value) {
        answer.Append(rows, *value);
      } else {
        rows.append("null");
      }
    }
    rows.push_back('}');
  }
}

// kBoth, kStandard and kCustom choose among the two RowSource lists; kTrigger and kRecycle have
// endpoints of their own and print what they receive without reshaping it.
enum class Filter { kBoth, kStandard, kCustom, kTrigger, kRecycle };

// Matches the whole word with regard to case, so "Custom" is refused. The empty word is what
// ObjectGet passes when no filter was typed.
Filter ParseFilter(const std::string& word) {
  static const std::pair<std::string_view, Filter> kFilters[] = {
      {"", Filter::kBoth},           {"chat", Filter::kBoth},          {"standard", Filter::kStandard},
      {"custom", Filter::kCustom},   {"trigger", Filter::kTrigger},    {"deleted", Filter::kRecycle},
      {"recycle", Filter::kRecycle}, {"recycle-bin", Filter::kRecycle}};
  for (const auto& [name, filter] : kFilters) {
    if (name == word) return filter;
  }
  // An unknown word used to print null, which reads as an empty tenant.
  throw Error(fmt::format("unsupported object filter: {}", word));
}

// Needs at least three words, which ObjectCreate has checked. With four, the third is the API name
// and the fourth the description. With three, the third is the description and the name comes from
// the label: "Sales Order" gives "sales_order_custom_object".
std::string ApiNameAndDescription(const std::vector<std::string>& rest, std::string& description) {
  if (rest.size() >= 4) {
    description = rest[3];
    return rest[2];
  }
  description = rest[2];
  return LabelToSlug(rest[1]) + "_custom_object";
}

json CreateBody(const std::vector<std::string>& rest, const std::string& accessable,
                const std::vector<std::string>& profiles) {
  std::string description;
  // Also fills `description`, so it has to run before the remark below is put together.
  std::string api_name = ApiNameAndDescription(rest, description);
  json obj = {
      {"label", rest[1]},
      {"schemetableName", api_name},
      {"dataType", "V"},
      {"showFormat", "{yyyy}{mm}{dd}{000}"},
      {"beginIndex", "0"},
      {"isquickcreated", "false"},
      {"islbs", "false"},
      {"isreportcreated", "false"},
      {"remark", fmt::format("用于管理与「{}」相关的业务数据 {}", rest[1], base::TrimSpace(description))}};
  // Left out altogether when the flag was not given, rather than sent blank.
  if (!accessable.empty()) obj["accessable"] = accessable;
  json permissions = json::array();
  // The order of `profiles` matters: the first one gets all six permission flags set, the later
  // ones only the first four. No profiles give an empty list.
  for (size_t i = 0; i < profiles.size(); ++i) {
    permissions.push_back(
        {{"profileid", profiles[i]}, {"permission", i == 0 ? "1,1,1,1,1,1" : "1,1,1,1,0,0"}});
  }
  return {{"iscreatperm", "true"}, {"nameLabel", api_name}, {"profileFieldArr", permissions}, {"obj", obj}};
}

// Deletes logically; the physical deletion of an object already deleted this way is ObjectPurge.
void ObjectDelete(const std::vector<std::string>& args, std::ostream& out, const std::string& cwd) {
  constexpr const char* kUsage = "vellora delete object <projectPath> <objid>";
  // A destructive request never carries an empty id.
  if (args.size() < 2 || base::TrimSpace(args[1]).empty()) throw Error(kUsage);
  PostSetup(out, ProjectPath(args, cwd), "/api/customObject/deleteLogic", json{{"objid", args[1]}});
}

}  // namespace

// Keeps ASCII letters and digits and joins the runs between them with one "_": " Order #12 (new) "
// becomes "order_12_new". The bytes of other UTF-8 characters count as gaps, so a label made of
// those alone falls back to "custom_object".
std::string LabelToSlug(std::string_view label) {
  std::string lower = base::ToLower(base::TrimSpace(label));
  std::string slug;
  // A gap is remembered and written only once another kept character follows, so the slug neither
  // begins nor ends with "_".
  bool gap = false;
  for (char c : lower) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      if (gap && !slug.empty()) slug += '_';
      gap = false;
      slug += c;
    } else {
      gap = true;
    }
  }
  return slug.empty() ? "custom_object" : slug;
}

// Words it does not know are passed over, and when the approval is given more than once the last
// one counts.
DestructiveFlags ParseDestructiveFlags(const std::vector<std::string>& words) {
  DestructiveFlags flags;
  constexpr std::string_view kInline = "--approval=";
  for (size_t i = 0; i < words.size(); ++i) {
    std::string word = base::TrimSpace(words[i]);
    if (word == "--execute") {
      flags.execute = true;
    } else if (word == "--approval") {
      // Takes the next word whatever it is: "--approval --execute" makes "--execute" the approval
      // and leaves execute false. As the last word, --approval changes nothing.
      if (i + 1 < words.size()) flags.approval = base::TrimSpace(words[++i]);
    } else if (word.starts_with(kInline)) {
      flags.approval = base::TrimSpace(std::string_view(word).substr(kInline.size()));
    }
  }
  return flags;
}

std::vector<std::string> LoadProfileIDs(const std::string& project, const config::Config& cfg) {
  json answer = AnswerOf(project, cfg, kNewPage, json{{"id", ""}});
  std::vector<std::string> ids;
  const json* list = DataMember(answer, "objList");
  if (list == nullptr || !list->is_array()) return ids;
  for (const json& item : *list) {
    std::string text = jsonx::TextOf(item, "id", kAnyText);
    if (!text.empty()) ids.push_back(std::move(text));
  }
  return ids;
}

void ObjectGet(const std::vector<std::string>& args, std::ostream& out, const std::string& cwd) {
  const std::string project = ProjectPath(args, cwd);
  // Read before the configuration, so an unknown filter fails without a request.
  Filter filter = ParseFilter(args.size() >= 2 ? args[1] : "");
  config::Config cfg = config::Load(TypedProjectPath(args, cwd));
  if (filter == Filter::kRecycle) {
    // The recycle bin answer is printed whole, envelope included, unlike the lists below.
    jsonx::Document answer =
        HeldAnswerOf(project, cfg, "/api/customObject/queryDeletedObjList", json::object());
    answer.Print(out, answer.Root(), jsonx::kLine);
    return console::CheckWritten(out);
  }
  // The rows are printed only when every request has succeeded; each answer is let go once its
  // rows are written down.
  std::string rows = "[";
  // Shared by the sources, so the commas stay right when standard and custom rows go into one
  // list.
  size_t count = 0;
  if (filter == Filter::kTrigger) {
    jsonx::Document answer = HeldAnswerOf(project, cfg, "/api/trigger/newobjtrigger", json::object());
    std::optional<HeldValue> targets =
        HeldMember(answer, HeldMember(answer, answer.Root(), "data"), "targetObjList");
    // Trigger targets are copied as received, not reshaped to the six row keys; elements that are
    // not objects are dropped.
    for (HeldValue item : targets ? answer.Items(*targets) : std::vector<HeldValue>()) {
      if (answer.KindOf(item) == HeldKind::kObject) AppendItem(rows, count, answer, item);
    }
  }
  for (const RowSource* source : {&kStandard, &kCustom}) {
    bool wanted = filter == Filter::kBoth || (filter == Filter::kStandard && source == &kStandard) ||
                  (filter == Filter::kCustom && source == &kCustom);
    // The answer is a temporary that lives until this statement ends, which is enough because
    // CollectRows copies its text into `rows`.
    if (wanted) CollectRows(*source, HeldAnswerOf(project, cfg, source->path, json::object()), rows, count);
  }
  // The rows are already in the compact form.
  if (count == 0) {
    // Replaces the lone "[", so a list without rows prints null and not [].
    rows = "null";
  } else {
    rows.push_back(']');
  }
  out << rows << '\n';
  console::CheckWritten(out);
}

void ObjectCreate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  const std::string& cwd) {
  // Takes the flag out first, so the count and the positions used below concern the plain words
  // only.
  shortcuts::ObjectAccessableArgs parsed = shortcuts::ExtractObjectCreateAccessableFlag(args);
  if (parsed.rest.size() < 3) {
    throw Error(
        "vellora create object <projectPath> <label> [nameLabel] <businessDescription> [--accessable "
        "<0|1|2>]");
  }
  const std::string project = ProjectPath(parsed.rest, cwd);
  config::Config cfg = config::Load(TypedProjectPath(parsed.rest, cwd));
  // LoadProfileIDs makes a request of its own here; if that fails, nothing has been created and
  // the progress line has not been printed.
  json body = CreateBody(parsed.rest, parsed.value, LoadProfileIDs(project, cfg));
  // Goes to `err`, so `out` carries nothing but the answer.
  err << "Creating, please wait...\n";
  PostClass(out, project, cfg, "setup", kSaveButton, body);
}

void ObjectUpdate(const std::vector<std::string>& args, std::ostream& out, const std::string& cwd) {
  if (args.size() < 2) throw Error("vellora update object <projectPath> <encodedCustomObjectJSON>");
  json object = jsonx::ParseEncodedObject(args[1], "vellora update object", cwd);
  std::string id =
      FirstAnyString({ValueAt(object, "objid"), ValueAt(object, "objId"), ValueAt(object, "id")});
  // Checked before the configuration is loaded, so an object without an id causes no request.
  if (id.empty()) throw Error("vellora update object requires objid, objId, or id");
  const std::string project = ProjectPath(args, cwd);
  config::Config cfg = config::Load(project);
  // The answer is dropped; the call matters for its failure, which stops the save. The object is
  // then saved as given, at the same endpoint that create uses.
  AnswerOf(project, cfg, "/api/customObject/editPage", json{{"objid", id}});
  PostClass(out, project, cfg, "setup", kSaveButton, object);
}

void ObjectPurge(const std::vector<std::string>& args, std::ostream& out, const std::string& cwd) {
  if (args.size() < 2) {
    throw Error(
        fmt::format("vellora purge object <projectPath> <objid> [--execute --approval {}]", kPurgePhrase));
  }
  std::string id = base::TrimSpace(args[1]);
  if (id.empty()) throw Error("vellora purge object: objid is required");
  // The size check above makes begin() + 2 valid; with exactly two words it is the end and the
  // flags keep their defaults.
  DestructiveFlags flags = ParseDestructiveFlags(std::vector<std::string>(args.begin() + 2, args.end()));
  // Without --execute the plan is printed and the function returns before a configuration is
  // loaded or a request made, even when an approval was given.
  if (!flags.execute) {
    json plan = {{"approvalRequired", kPurgePhrase},
                 {"dryRun", true},
                 {"endpoint", kPurgePath},
                 {"executeFlag", "--execute"},
                 {"objid", id},
                 {"operation", "customObjectPhysicalDelete"},
                 {"requestBodyPreview", {{"objid", id}}},
                 {"warning",
                  "This physically deletes a logically deleted custom object through setup-svc and cannot be "
                  "rolled back by deleteLogicCancel."}};
    jsonx::Print(out, plan, jsonx::kLine);
    return console::CheckWritten(out);
  }
  // Compared exactly and with regard to case; ParseDestructiveFlags has already trimmed the blanks
  // around it.
  if (flags.approval != kPurgePhrase) {
    throw Error(
        fmt::format("vellora purge object requires --approval {} when --execute is used", kPurgePhrase));
  }
  PostSetup(out, ProjectPath(args, cwd), kPurgePath, json{{"objid", id}});
}

void HandleObject(const cli::Invocation& inv) {
  // Kept out of the table because it also needs `err`, which the handlers' common signature lacks.
  if (inv.verb == "create") return ObjectCreate(inv.rest, inv.out, inv.err, inv.cwd);
  using CommandFn = void (*)(const std::vector<std::string>&, std::ostream&, const std::string&);
  constexpr cli::BasicRow<CommandFn> kCommands[] = {{"get", "", ObjectGet},
                                                    {"update", "", ObjectUpdate},
                                                    {"delete", "", ObjectDelete},
                                                    {"purge", "", ObjectPurge}};
  if (const auto* row = cli::Find(kCommands, inv.verb, "")) return row->handler(inv.rest, inv.out, inv.cwd);
  cli::UnsupportedAction("object", inv.verb);
}

void HandleBrief(const cli::Invocation& inv) {
  if (inv.verb != "get") cli::UnsupportedAction("brief", inv.verb);
  const std::string project = ProjectPath(inv.rest, inv.cwd);
  config::Config cfg = config::Load(TypedProjectPath(inv.rest, inv.cwd));
  jsonx::Document answer = HeldAnswerOf(project, cfg, kNewPage, json{{"id", ""}});
  std::optional<HeldValue> list = HeldMember(answer, HeldMember(answer, answer.Root(), "data"), "objList");
  // Without a data.objList the whole answer is printed, so an unexpected reply is still shown to
  // the user.
  answer.Print(inv.out, list.value_or(answer.Root()), jsonx::kLine);
  console::CheckWritten(inv.out);
}

void HandleFieldsGet(const cli::Invocation& inv) {
  if (inv.rest.size() < 2) throw Error("vellora get fields <projectPath> <prefix>");
  PostSetup(inv.out, ProjectPath(inv.rest, inv.cwd), "/api/fieldSetup/queryField",
            json{{"prefix", inv.rest[1]}});
}

}  // namespace vellora::modules
