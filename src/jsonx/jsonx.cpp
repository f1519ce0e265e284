#include "jsonx/jsonx.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <type_traits>

#include "base/ascii.h"
#include "base/bigint.h"
#include "base/error.h"
#include "base/files.h"
#include "base/unicode.h"
#include "base/url.h"
#include "base/words.h"
#include "jsonx/direct_reader.h"
#include "jsonx/scanner.h"
#include "jsonx/writer.h"
#include "secrets/secrets.h"

namespace vellora::jsonx {
namespace {

// Replaces each byte that starts no valid UTF-8 sequence with U+FFFD: inside texts the reader
// takes them so (outside texts such bytes never pass the validity check).
std::string ToValidUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 16);
  AppendValidUtf8(out, s);
  return out;
}

// Rewrites escaped UTF-16 surrogates that are not part of a pair as "\ufffd", which is what the
// reader makes of them; the JSON library refuses them. `s` is valid JSON.
std::string ReplaceLoneSurrogates(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool in_string = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (!in_string) {
      in_string = c == '"';
      out.push_back(c);
      continue;
    }
    if (c == '"') {
      in_string = false;
      out.push_back(c);
      continue;
    }
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    int unit = EscapedUnit(s, i);
    if (unit < 0) {  // a two-character escape
      out.append(s.substr(i, 2));
      ++i;
      continue;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      int low = EscapedUnit(s, i + 6);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        out.append(s.substr(i, 12));
        i += 11;
        continue;
      }
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      out.append("\\ufffd");
    } else {
      out.append(s.substr(i, 6));
    }
    i += 5;
  }
  return out;
}

// True when `text`, a JSON number, is written as an integer (no fraction, no exponent).
bool IsIntegerText(std::string_view text) { return text.find_first_of(".eE") == std::string_view::npos; }

// Builds the value as nlohmann's own DOM builder does, keeping what that builder would lose:
// integers beyond 64 bits keep their digits (base/bigint.h) and "-0" keeps its sign. Errors are
// recorded rather than thrown, so that the caller words them.
class Reader {
 public:
  using Json = nlohmann::json;

  explicit Reader(Json& root) : dom_(root, /*allow_exceptions_=*/false) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(Json::number_integer_t v) {
    // The library reads any integer with a minus sign through this call and every other one
    // as unsigned, so a zero here was written "-0", which reads as the double -0.
    if (v == 0) return dom_.number_float(-0.0, "-0");
    return dom_.number_integer(v);
  }
  bool number_unsigned(Json::number_unsigned_t v) { return dom_.number_unsigned(v); }
  bool number_float(Json::number_float_t v, const Json::string_t& text) {
    // An integer the library could not hold in 64 bits arrives here as a rounded double.
    if (IsIntegerText(text)) {
      Json::binary_t digits(Json::binary_t::container_type(text.begin(), text.end()),
                            base::kBigIntegerSubtype);
      return dom_.binary(digits);
    }
    return dom_.number_float(v, text);
  }
  bool string(Json::string_t& v) { return dom_.string(v); }
  bool binary(Json::binary_t& v) { return dom_.binary(v); }
  bool start_object(std::size_t n) { return dom_.start_object(n); }
  bool key(Json::string_t& k) { return dom_.key(k); }
  bool end_object() { return dom_.end_object(); }
  bool start_array(std::size_t n) { return dom_.start_array(n); }
  bool end_array() { return dom_.end_array(); }
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& e) {
    // 406: a number beyond the range of a double.
    failure_ = e.id == 406 ? fmt::format("number out of range: {}", token)
                           : fmt::format("unreadable JSON at offset {}", position);
    return false;
  }

  const std::string& failure() const { return failure_; }

 private:
  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  std::string failure_;
};

// The value of `text`, valid JSON in valid UTF-8; "" in `failure` when it could be read.
nlohmann::json ReadValue(std::string_view text, std::string& failure) {
  nlohmann::json value;
  Reader reader(value);
  nlohmann::json::sax_parse(text, &reader);
  failure = reader.failure();
  return value;
}

}  // namespace

nlohmann::json Parse(std::string_view text) { return ParseLeavingOut(text, {}); }

nlohmann::json ParseLeavingOut(std::string_view text, std::span<const std::string_view> left_out) {
  // A text carrying a command-line word's bad bytes is left to the general path, which refuses it
  // with the reader's reasons.
  if (!base::HasForeignWords() || !base::CarriesForeignWord(text)) {
    nlohmann::json direct;
    if (ReadDirect(text, direct, left_out)) return direct;
  }  // what the one-pass reader built of a text it declined is released before the general path
  nlohmann::json value = ParseGeneral(text);
  if (value.is_object()) {
    for (std::string_view key : left_out) value.erase(std::string(key));
  }
  return value;
}

namespace {

// `value` with every text and member name through the server-text door, at any depth.
void ThroughServerDoor(nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::string:
      value = secrets::ServerText(std::move(value.get_ref<std::string&>()));
      break;
    case nlohmann::json::value_t::array:
      for (nlohmann::json& item : value) ThroughServerDoor(item);
      break;
    case nlohmann::json::value_t::object: {
      bool renamed = false;
      for (auto it = value.begin(); it != value.end(); ++it) {
        ThroughServerDoor(it.value());
        renamed = renamed || secrets::ServerText(std::string_view(it.key())) != it.key();
      }
      if (!renamed) break;
      nlohmann::json object = nlohmann::json::object();
      for (auto it = value.begin(); it != value.end(); ++it) object[secrets::ServerText(std::string_view(it.key()))] = std::move(it.value());
      value = std::move(object);
      break;
    }
    default:
      break;
  }
}

}  // namespace

nlohmann::json ParseHeldText(std::string_view text) {
  nlohmann::json value = Parse(text);
  ThroughServerDoor(value);
  return value;
}

nlohmann::json ParseArgument(std::string_view text) {
  // The reader's own reasons come first: a text that is no JSON at all says so.
  if (!base::ValidUTF8(text)) {
    std::string reason = CheckValid(text, kMaxDepth);
    throw Error(reason.empty() ? std::string(kInvalidUtf8Text) : reason);
  }
  return Parse(text);
}

nlohmann::ordered_json ParseInDocumentOrder(std::string_view text) {
  std::string reason = CheckValid(text);
  if (!reason.empty()) throw Error(reason);
  try {
    return nlohmann::ordered_json::parse(text);
  } catch (const nlohmann::json::exception&) {
    // The library refuses what the validity check lets through (invalid UTF-8, lone surrogates):
    // the repairing reader takes it, at the price of the member order.
    return nlohmann::ordered_json::parse(Marshal(Parse(text)));
  }
}

nlohmann::json ParseGeneral(std::string_view text) {
  std::string reason = CheckValid(text, kMaxDepth);
  if (!reason.empty()) throw Error(reason);
  const bool valid_utf8 = base::ValidUTF8(text);
  // A command-line word read as JSON is no file to repair: its bad bytes would become U+FFFD and
  // name another resource.
  if (!valid_utf8 && base::CarriesForeignWord(text)) throw Error(std::string(kInvalidUtf8Text));
  std::string fixed = valid_utf8 ? std::string() : ToValidUtf8(text);
  std::string_view valid = fixed.empty() ? text : std::string_view(fixed);
  std::string failure;
  nlohmann::json value = ReadValue(valid, failure);
  if (failure.empty()) return value;
  // Lone escaped surrogates pass the validity check but not the library: read them as U+FFFD
  // (the part read before the library stopped is released first).
  value = nullptr;
  value = ReadValue(ReplaceLoneSurrogates(valid), failure);
  if (!failure.empty()) throw Error(failure);
  return value;
}

namespace {

// The object in a file's `content`; null gives an empty object.
nlohmann::json ObjectOf(std::string_view content) {
  nlohmann::json value = Parse(content);
  if (value.is_null()) return nlohmann::json::object();
  if (!value.is_object()) throw Error(NotAnObjectText(value));
  return value;
}

// ObjectOf for the text of a command argument.
nlohmann::json ArgumentObjectOf(std::string_view content) {
  nlohmann::json value = ParseArgument(content);
  if (value.is_null()) return nlohmann::json::object();
  if (!value.is_object()) throw Error(NotAnObjectText(value));
  return value;
}

}  // namespace

nlohmann::json ParseEncodedObject(std::string_view text, std::string_view label, const std::string& cwd) {
  if (text.empty()) throw Error(fmt::format("{}: encodedBodyJson is required", label));
  std::string trimmed = base::TrimSpace(text);
  if (!trimmed.empty() && trimmed[0] == '@')
    return ArgumentObjectOf(base::ReadFile(base::ResolveTyped(trimmed.substr(1), cwd)));
  std::string decoded;
  try {
    decoded = base::PathUnescape(trimmed);
  } catch (const Error&) {
    RethrowWrapped(fmt::format("{}: encodedBodyJson is not valid URI-encoded JSON: ", label));
  }
  nlohmann::json value;
  try {
    value = ParseArgument(decoded);
    if (!value.is_object() && !value.is_null()) throw Error(NotAnObjectText(value));
  } catch (const Error&) {
    RethrowWrapped(fmt::format("{}: encodedBodyJson is not valid JSON: ", label));
  }
  if (value.is_null()) throw Error(fmt::format("{}: request body must be a JSON object", label));
  return value;
}

nlohmann::json ReadObjectFile(const std::string& path) {
  return ObjectOf(base::ReadFile(path, base::kSmallFileLimit));
}

void WriteObjectFile(const std::string& path, const nlohmann::json& object) {
  WriteFile(path, object, {.mode = FileMode::kPublic, .atomic = false});
}

void WriteObjectFileAtomic(const std::string& path, const nlohmann::json& object) {
  // A user's file that is replaced keeps its mode; a new one is owner-only.
  WriteFile(path, object,
            {.mode = FileMode::kKeepExistingOwnerOnly,
             .temp_pattern = ".vellora-config-*"});
}

std::string NotAnObjectText(const nlohmann::json& v) {
  const char* kind = v.is_array()     ? "an array"
                     : v.is_string()  ? "a string"
                     : v.is_boolean() ? "a boolean"
                                      : "a number";
  return fmt::format("expected a JSON object, found {}", kind);
}

void AppendMember(nlohmann::ordered_json& record, std::string key, nlohmann::ordered_json value) {
  if (record.is_null()) record = nlohmann::ordered_json::object();
  using Members = nlohmann::ordered_json::object_t;
  static_cast<Members::Container&>(record.get_ref<Members&>()).emplace_back(std::move(key), std::move(value));
}

namespace {

// One conversion for both directions: the two JSON types differ only in how objects keep keys.
template <class To, class From>
To Converted(const From& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::object: {
      To object = To::object();
      for (const auto& [key, member] : value.items()) {
        // A map's keys are distinct: the record takes them in order without looking.
        if constexpr (std::is_same_v<To, nlohmann::ordered_json>) {
          AppendMember(object, key, Converted<To>(member));
        } else {
          object[key] = Converted<To>(member);
        }
      }
      return object;
    }
    case nlohmann::json::value_t::array: {
      To list = To::array();
      for (const auto& item : value) list.push_back(Converted<To>(item));
      return list;
    }
    case nlohmann::json::value_t::string:
      return value.template get_ref<const std::string&>();
    case nlohmann::json::value_t::boolean:
      return value.template get<bool>();
    case nlohmann::json::value_t::number_integer:
      return value.template get<std::int64_t>();
    case nlohmann::json::value_t::number_unsigned:
      return value.template get<std::uint64_t>();
    case nlohmann::json::value_t::number_float:
      return value.template get<double>();
    case nlohmann::json::value_t::binary: {
      const auto& bytes = value.get_binary();
      return bytes.has_subtype() ? To::binary(bytes, bytes.subtype()) : To::binary(bytes);
    }
    default:
      return nullptr;
  }
}

}  // namespace

nlohmann::ordered_json ToOrdered(const nlohmann::json& value) {
  return Converted<nlohmann::ordered_json>(value);
}

nlohmann::json ToMap(const nlohmann::ordered_json& value) { return Converted<nlohmann::json>(value); }

}  // namespace vellora::jsonx
