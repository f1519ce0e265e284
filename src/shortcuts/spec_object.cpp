// Object plan specs: the --accessable option of object creation, positional and document specs,
// and the normalisation every object spec goes through before it is filed.
#include <fmt/format.h>

#include "base/error.h"
#include "base/unicode.h"
#include "metadata/values.h"
#include "shortcuts/spec.h"
#include "shortcuts/vocabulary.h"

namespace vellora::shortcuts {
namespace {

constexpr std::string_view kObjectWord = "object";
constexpr std::string_view kAccessableOption = "--accessable";

// The tenant's own prefix, which the service adds to every custom object by itself.
constexpr std::string_view kBuiltInPrefix = "qoz";

// Covers the CJK Unified Ideographs block and Extension A. Chinese punctuation and the later
// extension blocks do not count.
bool IsChinese(char32_t r) { return (r >= 0x4E00 && r <= 0x9FFF) || (r >= 0x3400 && r <= 0x4DBF); }

bool HasChinese(std::string_view text) {
  while (!text.empty()) {
    base::DecodedRune decoded = base::DecodeRune(text);
    if (IsChinese(decoded.rune)) return true;
    text.remove_prefix(decoded.size);
  }
  return false;
}

// `text` without its first `runes` runes.
std::string_view DropRunes(std::string_view text, size_t runes) {
  for (; runes > 0 && !text.empty(); --runes) text.remove_prefix(base::DecodeRune(text).size);
  return text;
}

// Inner underscores stay: "__ab_c_" becomes "ab_c". A text of underscores only becomes empty,
// which the prefix loop relies on to skip it.
std::string TrimUnderscores(std::string_view text) {
  size_t first = text.find_first_not_of('_');
  if (first == std::string_view::npos) return "";
  return std::string(text.substr(first, text.find_last_not_of('_') - first + 1));
}

void SetDescription(nlohmann::json& spec, const std::string& description) {
  spec["description"] = description;
  spec["remark"] = description;
}

void SetAPIName(nlohmann::json& spec, const std::string& name) {
  for (const char* key : {"apiName", "name", "schemetableName"}) spec[key] = name;
}

}  // namespace

// Compares text, not numbers, so "01" is refused just as an empty value is.
std::string NormalizeObjectCreateAccessable(std::string_view value) {
  std::string trimmed = base::TrimSpace(value);
  if (trimmed != "0" && trimmed != "1" && trimmed != "2") {
    throw Error(
        "vellora create object --accessable only supports 0 (private), 1 (public read), or 2 (public "
        "read/write)");
  }
  return trimmed;
}

// Accepts the value as the next word or after "=": Order --accessable 2 order_x leaves Order and
// order_x in rest, with value "2". Every occurrence is checked, so a bad earlier value throws even
// when a later one would win.
ObjectAccessableArgs ExtractObjectCreateAccessableFlag(const std::vector<std::string>& args) {
  ObjectAccessableArgs parsed;
  const std::string inline_prefix = std::string(kAccessableOption) + "=";
  for (size_t i = 0; i < args.size(); ++i) {
    std::string word = base::TrimSpace(args[i]);
    if (word == kAccessableOption) {
      if (i + 1 >= args.size()) throw Error("vellora create object --accessable requires one of 0, 1, or 2");
      parsed.value = NormalizeObjectCreateAccessable(args[++i]);
    } else if (word.rfind(inline_prefix, 0) == 0) {
      parsed.value = NormalizeObjectCreateAccessable(std::string_view(word).substr(inline_prefix.size()));
    } else {
      parsed.rest.push_back(args[i]);
    }
  }
  return parsed;
}

// Order matters, because NormalizeObjectAPIName stops at the first prefix that matches.
std::vector<std::string> ImplicitObjectAPIPrefixes(const nlohmann::json& spec) {
  std::vector<std::string> prefixes = {std::string(kBuiltInPrefix)};
  for (const char* key : {"implicitApiPrefix", "customerPrefix", "projectPrefix", "tenantPrefix"}) {
    std::string prefix = metadata::FirstShortcutValue(spec, {key});
    if (!prefix.empty()) prefixes.push_back(std::move(prefix));
  }
  return prefixes;
}

std::string NormalizeObjectAPIName(std::string_view name, const nlohmann::json& spec) {
  std::string trimmed = base::TrimSpace(name);
  // Either a keep flag or an explicit prefix in the document ends the work here, with the name
  // only trimmed.
  if (metadata::ShortcutBool(spec, {"preserveApiPrefix", "keepApiPrefix"})) return trimmed;
  if (!metadata::FirstShortcutValue(spec, {"apiPrefix", "namespacePrefix", "packagePrefix"}).empty())
    return trimmed;
  std::string lowered = base::ToLower(trimmed);
  for (const std::string& prefix : ImplicitObjectAPIPrefixes(spec)) {
    // Case and outer underscores of a prefix do not matter: "_ABC_" and "abc" both look for
    // "abc_".
    std::string head = TrimUnderscores(base::ToLower(prefix));
    if (head.empty()) continue;
    head += "_";
    // The size test keeps a name that is nothing but the prefix, so "qoz_" is not emptied.
    // "QOZ_Order" matches "qoz_" and becomes "Order". Only one prefix goes: "qoz_qoz_a" becomes
    // "qoz_a".
    if (lowered.rfind(head, 0) == 0 && lowered.size() > head.size()) {
      // Lower-casing keeps the number of runes, so the rest keeps the name's own letter case.
      return base::TrimSpace(DropRunes(trimmed, base::RuneCount(head)));
    }
  }
  return trimmed;
}

void NormalizeObjectShortcutSpec(nlohmann::json& spec) {
  if (!spec.is_object()) return;
  std::string name = metadata::FirstShortcutValue(spec, {"apiName", "name", "schemetableName"});
  if (!name.empty()) SetAPIName(spec, NormalizeObjectAPIName(name, spec));
  std::string label = metadata::FirstShortcutValue(spec, {"label", "displayName"});
  std::string description = metadata::FirstShortcutValue(spec, {"description", "remark"});
  // A description without Chinese characters is replaced, not just a missing one: label "订单" with
  // "Orders" gives "用于管理订单业务数据。" in both keys. Without a label nothing is generated.
  if (!label.empty() && !HasChinese(description)) SetDescription(spec, "用于管理" + label + "业务数据。");
}

nlohmann::json ObjectShortcutSpec(std::string_view verb, const std::vector<std::string>& args) {
  if (base::TrimSpace(verb) != "create") {
    return {{"id", args.empty() ? "" : base::TrimSpace(args[0])}};
  }
  nlohmann::json spec = {{"label", args.empty() ? "" : base::TrimSpace(args[0])}};
  // The count decides what argument 2 means: with two words it is the description, with three or
  // more it is the API name and the description comes third.
  if (args.size() == 2) {
    // A label and a description: the description is kept exactly as typed.
    if (!args[1].empty()) SetDescription(spec, args[1]);
  } else if (args.size() >= 3) {
    if (!IsBlankShortcutArg(args[1])) SetAPIName(spec, base::TrimSpace(args[1]));
    if (!IsBlankShortcutArg(args[2])) SetDescription(spec, base::TrimSpace(args[2]));
  }
  NormalizeObjectShortcutSpec(spec);
  return spec;
}

Plan ObjectPlanSpec(const SpecInput& input) {
  std::string operation = ShortcutOperation(input.verb, kObjectWord);
  std::string label = fmt::format("vellora {} {}", input.verb, kObjectWord);
  std::vector<std::string> args = input.args;
  std::string accessable;
  // The option is taken out before argument 1 is judged, so a document is still recognised when
  // the option precedes it. For other operations the words stay untouched.
  if (operation == "create") {
    ObjectAccessableArgs parsed = ExtractObjectCreateAccessableFlag(args);
    args = std::move(parsed.rest);
    accessable = std::move(parsed.value);
  }
  nlohmann::json spec;
  if (!args.empty() && LooksLikeShortcutJSONArg(args[0])) {
    spec = ReadShortcutSpec(args[0], label, input.cwd);
    NormalizeObjectShortcutSpec(spec);
  } else {
    // ObjectShortcutSpec has already normalised a create spec. Doing it again here could strip a
    // second prefix, turning "qoz_qoz_a" into "a".
    spec = ObjectShortcutSpec(input.verb, args);
  }
  // Set last, so the option overrides an accessable value in the document; without the option the
  // document's value stands.
  if (!accessable.empty()) spec["accessable"] = accessable;
  return {std::move(spec), std::move(operation)};
}

}  // namespace vellora::shortcuts
