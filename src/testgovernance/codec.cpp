#include "testgovernance/codec.h"

#include <fmt/format.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/unicode.h"
#include "jsonx/number.h"
#include "jsonx/writer.h"

namespace vellora::testgovernance {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

template <class T>
concept Record = requires {
  T::kTypeName;
};

// Where the decoder stands, for its messages: the record whose member is being read and the
// member names from the outermost record down (list positions are not named).
struct Context {
  std::string_view record;
  std::vector<std::string_view> members;
};

// What a member of type T must hold, as the decoder's messages say it.
template <class T>
std::string_view Expected() {
  if constexpr (std::is_same_v<T, std::string>) {
    return "a string";
  } else if constexpr (std::is_same_v<T, bool>) {
    return "a boolean";
  } else if constexpr (std::is_same_v<T, int64_t>) {
    return "a whole number";
  } else if constexpr (std::is_same_v<T, StringList>) {
    return "a list of strings";
  } else if constexpr (Record<T>) {
    return "a JSON object";
  } else {
    return "a list of JSON objects";
  }
}

std::string_view KindOf(const Json& v) {
  if (v.is_string()) return "a string";
  if (v.is_number()) return "a number";
  if (v.is_boolean()) return "a boolean";
  if (v.is_array()) return "an array";
  return "a JSON object";
}

[[noreturn]] void TypeError(const Context& ctx, std::string_view found, std::string_view expected) {
  if (ctx.record.empty() && ctx.members.empty())
    throw Error(fmt::format("expected {}, found {}", expected, found));
  throw Error(
      fmt::format("{}.{}: expected {}, found {}", ctx.record, fmt::join(ctx.members, "."), expected, found));
}

template <Record R>
void DecodeObject(const Json& obj, R& record, Context& ctx);
template <Record R>
void DecodeInto(const Json& v, R& out, Context& ctx);

void DecodeInto(const Json& v, std::string& out, Context& ctx) {
  if (v.is_null()) return;
  if (!v.is_string()) TypeError(ctx, KindOf(v), Expected<std::string>());
  out = v.get<std::string>();
}

void DecodeInto(const Json& v, bool& out, Context& ctx) {
  if (v.is_null()) return;
  if (!v.is_boolean()) TypeError(ctx, KindOf(v), Expected<bool>());
  out = v.get<bool>();
}

// A number reaches an integer member when its value is whole and in range: 3 and 3.0 do, 3.5,
// 1e+21 and 2^63 do not.
void DecodeInto(const Json& v, int64_t& out, Context& ctx) {
  if (v.is_null()) return;
  if (!v.is_number()) TypeError(ctx, KindOf(v), Expected<int64_t>());
  const jsonx::Whole whole = jsonx::WholeNumber(v);
  if (whole.kind != jsonx::WholeKind::kWhole)
    TypeError(ctx, "the number " + jsonx::Marshal(v), Expected<int64_t>());
  out = whole.value;
}

template <class T>
void DecodeInto(const Json& v, std::optional<std::vector<T>>& out, Context& ctx) {
  if (v.is_null()) {
    out.reset();
    return;
  }
  if (!v.is_array()) TypeError(ctx, KindOf(v), Expected<std::optional<std::vector<T>>>());
  out.emplace(v.size());
  for (size_t i = 0; i < v.size(); ++i) DecodeInto(v[i], (*out)[i], ctx);
}

template <Record R>
void DecodeInto(const Json& v, R& out, Context& ctx) {
  if (v.is_null()) return;
  if (!v.is_object()) TypeError(ctx, KindOf(v), Expected<R>());
  DecodeObject(v, out, ctx);
}

// Collects the member names of a record in order.
struct Names {
  std::vector<std::string_view> names;
  template <class T>
  void operator()(std::string_view key, const T&, bool = false) {
    names.push_back(key);
  }
};

// Decodes one value into the member at position `target`.
struct MemberDecoder {
  size_t target;
  const Json& value;
  Context& ctx;
  size_t at = 0;
  template <class T>
  void operator()(std::string_view, T& member, bool = false) {
    if (at++ == target) DecodeInto(value, member, ctx);
  }
};

// The member a key fills: the one spelt the same, else the first that differs only in case.
std::optional<size_t> MemberFor(const std::vector<std::string_view>& names, const std::string& key) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == key) return i;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    if (base::EqualFold(names[i], key)) return i;
  }
  return std::nullopt;
}

template <Record R>
void DecodeObject(const Json& obj, R& record, Context& ctx) {
  Names names;
  R::Visit(names, std::as_const(record));
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    std::optional<size_t> member = MemberFor(names.names, it.key());
    if (!member) continue;
    const Context saved = ctx;
    ctx.record = R::kTypeName;
    ctx.members.push_back(names.names[*member]);
    MemberDecoder decode{*member, it.value(), ctx};
    R::Visit(decode, record);
    ctx = saved;
  }
}

OrderedJson EncodeValue(const std::string& s) { return s; }
OrderedJson EncodeValue(bool b) { return b; }
OrderedJson EncodeValue(int64_t n) { return n; }

template <Record R>
OrderedJson EncodeValue(const R& record);

template <class T>
OrderedJson EncodeValue(const std::optional<std::vector<T>>& list) {
  if (!list) return nullptr;
  OrderedJson out = OrderedJson::array();
  for (const T& item : *list) out.push_back(EncodeValue(item));
  return out;
}

bool IsEmpty(const std::string& s) { return s.empty(); }
bool IsEmpty(bool b) { return !b; }
bool IsEmpty(int64_t n) { return n == 0; }
template <class T>
bool IsEmpty(const std::optional<std::vector<T>>& list) {
  return !list || list->empty();
}

struct Encoder {
  OrderedJson& out;
  template <class T>
  void operator()(std::string_view key, const T& member, bool omit_empty = false) {
    if constexpr (!Record<T>) {
      if (omit_empty && IsEmpty(member)) return;
    }
    out[std::string(key)] = EncodeValue(member);
  }
};

template <Record R>
OrderedJson EncodeValue(const R& record) {
  OrderedJson out = OrderedJson::object();
  Encoder encode{out};
  R::Visit(encode, record);
  return out;
}

}  // namespace

template <class R>
void Decode(const nlohmann::json& value, R& record) {
  Context ctx;
  DecodeInto(value, record, ctx);
}

template <class R>
nlohmann::ordered_json Encode(const R& record) {
  return EncodeValue(record);
}

std::string CompactLine(const nlohmann::ordered_json& value) {
  return jsonx::Marshal(value, {.trailing_newline = true});
}

#define VELLORA_TESTGOVERNANCE_RECORD(R)                           \
  template void Decode<R>(const nlohmann::json& value, R& record); \
  template nlohmann::ordered_json Encode<R>(const R& record);

VELLORA_TESTGOVERNANCE_RECORD(ResourceChange)
VELLORA_TESTGOVERNANCE_RECORD(ChangeRequest)
VELLORA_TESTGOVERNANCE_RECORD(Recommendation)
VELLORA_TESTGOVERNANCE_RECORD(DecisionRequest)
VELLORA_TESTGOVERNANCE_RECORD(HumanDecision)
VELLORA_TESTGOVERNANCE_RECORD(DecisionResult)
VELLORA_TESTGOVERNANCE_RECORD(ScenarioResult)
VELLORA_TESTGOVERNANCE_RECORD(RunRequest)
VELLORA_TESTGOVERNANCE_RECORD(RunManifest)
VELLORA_TESTGOVERNANCE_RECORD(RunResult)
VELLORA_TESTGOVERNANCE_RECORD(ImpactEntry)
VELLORA_TESTGOVERNANCE_RECORD(ImpactMap)
VELLORA_TESTGOVERNANCE_RECORD(ScenarioEntry)
VELLORA_TESTGOVERNANCE_RECORD(ScenarioIndex)

#undef VELLORA_TESTGOVERNANCE_RECORD

}  // namespace vellora::testgovernance
