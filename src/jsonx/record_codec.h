// One codec for the records that list their members once. A record is a struct with
//
//   static constexpr std::string_view kTypeName = "ResourceChange";  // named in messages
//   template <class V, class Self>
//   static void Visit(V& v, Self& r) {
//     v("kind", r.kind);
//     v("name", r.name, jsonx::kOmitEmpty);  // flags of jsonx/record_flags.h
//   }
//
// listing its members in the order they are written. A member is a std::string, a bool, an
// int64_t, a record, or a list of texts or records: std::vector<T> (always written as a list) or
// std::optional<std::vector<T>> (std::nullopt written null). A Visit may call another record's
// Visit to put that record's members at its own level.
//
// Reading: a key fills the member spelt the same or, failing that, the first member equal to it
// without regard to letter case; keys that fill no member are skipped; null leaves a text,
// boolean, integer or record as it was and empties a list (with KeyMatch::kEachMember it leaves
// a list as it was too); an integer member takes only a number whose value is a whole 64-bit
// integer (3 and 3.0, not 3.5, 2^63 or the text "3"). The first value of the wrong JSON type
// fails with vellora::Error in the words of ReadRules::naming; the record is then partly filled
// and should be dropped. Which key wins when a document spells one member several ways is
// ReadRules::match. "Document order" below is the order of the value's members: ascending keys
// for nlohmann::json, as written for nlohmann::ordered_json.
//
// Writing: members in Visit order, empty kOmitEmpty members left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "jsonx/number.h"
#include "jsonx/record_flags.h"
#include "jsonx/writer.h"

namespace vellora::jsonx {

template <class R>
concept Record = requires {
  R::kTypeName;
};

// The words of a type mismatch. Each reader of a file or request keeps the words it has always
// printed, since the doctors and commands print them as they are.
enum class Naming : std::uint8_t {
  // "<Record>.<member>.<member>: expected a list of strings, found a number": the record whose
  // member holds the value, then the members from the top (list positions unnamed). Lists are
  // named by what they hold ("a list of JSON objects"), records "a JSON object", anything but a
  // text, number, boolean or list "a JSON object"; a number that is no whole 64-bit integer for an
  // integer member is "the number 2.5". At the top: "expected a JSON object, found an array".
  kRecordMembers,
  // As kRecordMembers, but every list is "an array".
  kRecordMembersArrays,
  // "domains[0].operations: expected an array, found an object": the members from the top with
  // list positions, ReadRules::top for the top value itself. Records are "an object", a number
  // with a fraction "a fractional number", null "null"; an integer member's number beyond 64 bits
  // fails as "<where>: number out of range".
  kPath,
};

// Which key fills a member when a document spells it more than one way.
enum class KeyMatch : std::uint8_t {
  // Each key in document order fills its member, so a later key overrides an earlier one; a
  // value of the wrong type fails even when a later key would override it.
  kEachKey,
  // Each member in Visit order reads the key spelt the same, else the first key (in document
  // order) equal to it without regard to case; the other spellings are never read. A null under
  // the exact spelling leaves the member as it was.
  kEachMember,
};

// Every option with its default.
struct ReadRules {
  KeyMatch match = KeyMatch::kEachKey;
  Naming naming = Naming::kRecordMembers;
  // With kEachKey, a key that fills no member fails with `unknown field "<key>"` instead of
  // being skipped.
  bool strict = false;
  // With kPath, the name of the top value in a message about the top value itself.
  std::string_view top = {};
};

namespace record_codec_internal {

// What a member takes, for messages.
enum class Wanted : std::uint8_t { kString, kBoolean, kWhole, kRecord, kStrings, kRecords };

// What a value is, for messages.
enum class Found : std::uint8_t {
  kNull,
  kString,
  kBoolean,
  kInteger,
  kFraction,
  kBigInteger,
  kArray,
  kObject
};

template <class J>
Found FoundOf(const J& v) {
  if (v.is_null()) return Found::kNull;
  if (v.is_string()) return Found::kString;
  if (v.is_boolean()) return Found::kBoolean;
  if (v.is_number_float()) return Found::kFraction;
  if (v.is_number()) return Found::kInteger;
  if (v.is_array()) return Found::kArray;
  if (v.is_object()) return Found::kObject;
  return Found::kBigInteger;  // an integer beyond 64 bits, held by its digits (base/bigint.h)
}

// Where the reader stands: the record whose member is read ("" at the top) and the path to the
// member from the top, as ReadRules::naming spells it.
struct Place {
  std::string_view record;
  std::string path;
};

[[noreturn]] void ThrowMismatch(const ReadRules& rules, const Place& place, Wanted wanted, Found found);
// `number` is the value as written when it is a number.
[[noreturn]] void ThrowNotWhole(const ReadRules& rules, const Place& place, Found found, WholeKind kind,
                                std::string_view number);
[[noreturn]] void ThrowUnknownKey(std::string_view key);
void EnterMember(Place& place, std::string_view record, std::string_view key);
void EnterItem(const ReadRules& rules, Place& place, size_t index);
bool SameWithoutCase(std::string_view a, std::string_view b);
// The member `key` fills: the one spelt the same, else the first equal to it without regard to
// case; names.size() for none.
size_t MemberFor(const std::vector<std::string_view>& names, std::string_view key);

template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<std::vector<T>> : std::true_type {};

template <class T>
constexpr Wanted ListWanted() {
  if constexpr (std::is_same_v<T, std::string>) {
    return Wanted::kStrings;
  } else {
    static_assert(Record<T>, "a list holds texts or records");
    return Wanted::kRecords;
  }
}

// Collects a record's member names in Visit order.
struct MemberNames {
  std::vector<std::string_view> names;
  template <class T>
  void operator()(std::string_view key, const T&, unsigned = 0) {
    names.push_back(key);
  }
};

template <class J>
class Reader {
 public:
  explicit Reader(const ReadRules& rules) : rules_(rules) {}

  void Read(const J& v, std::string& out) {
    if (v.is_null()) return;
    if (!v.is_string()) Fail(Wanted::kString, v);
    out = v.template get<std::string>();
  }

  void Read(const J& v, bool& out) {
    if (v.is_null()) return;
    if (!v.is_boolean()) Fail(Wanted::kBoolean, v);
    out = v.template get<bool>();
  }

  void Read(const J& v, std::int64_t& out) {
    if (v.is_null()) return;
    if (rules_.naming != Naming::kPath && !v.is_number()) Fail(Wanted::kWhole, v);
    Whole whole;
    if constexpr (std::is_same_v<J, nlohmann::json>) {
      whole = WholeNumber(v);
    } else {
      whole = WholeNumber(nlohmann::json(v));
    }
    if (whole.kind != WholeKind::kWhole)
      ThrowNotWhole(rules_, place_, FoundOf(v), whole.kind, v.is_number() ? Marshal(v) : std::string());
    out = whole.value;
  }

  template <class T>
  void Read(const J& v, std::vector<T>& out) {
    if (v.is_null()) {
      out.clear();
      return;
    }
    if (!v.is_array()) Fail(ListWanted<T>(), v);
    out.assign(v.size(), T{});
    for (size_t i = 0; i < v.size(); ++i) {
      const Place saved = place_;
      EnterItem(rules_, place_, i);
      Read(v[i], out[i]);
      place_ = saved;
    }
  }

  template <class T>
  void Read(const J& v, std::optional<std::vector<T>>& out) {
    if (v.is_null()) {
      out.reset();
      return;
    }
    Read(v, out.emplace());
  }

  template <Record R>
  void Read(const J& v, R& out) {
    if (v.is_null()) return;
    if (!v.is_object()) Fail(Wanted::kRecord, v);
    if (rules_.match == KeyMatch::kEachKey) {
      ReadEachKey(v, out);
    } else {
      EachMember read{*this, v, R::kTypeName};
      R::Visit(read, out);
    }
  }

 private:
  // Reads `value` into the member at position `target` of a Visit.
  struct OneMember {
    Reader& reader;
    size_t target;
    const J& value;
    std::string_view record;
    size_t at = 0;
    template <class T>
    void operator()(std::string_view key, T& member, unsigned flags = 0) {
      if (at++ == target) reader.ReadMember(record, key, value, member, flags);
    }
  };

  // Reads each member from the key kEachMember gives it.
  struct EachMember {
    Reader& reader;
    const J& object;
    std::string_view record;
    template <class T>
    void operator()(std::string_view key, T& member, unsigned = 0) {
      const J* value = KeyFor(object, key);
      if (value != nullptr && !value->is_null()) reader.ReadMember(record, key, *value, member, 0);
    }
  };

  static const J* KeyFor(const J& object, std::string_view key) {
    if (auto it = object.find(std::string(key)); it != object.end()) return &*it;
    for (auto it = object.begin(); it != object.end(); ++it) {
      if (SameWithoutCase(it.key(), key)) return &*it;
    }
    return nullptr;
  }

  template <Record R>
  void ReadEachKey(const J& object, R& record) {
    MemberNames names;
    R::Visit(names, std::as_const(record));
    for (auto it = object.begin(); it != object.end(); ++it) {
      const size_t member = MemberFor(names.names, it.key());
      if (member == names.names.size()) {
        if (rules_.strict) ThrowUnknownKey(it.key());
        continue;
      }
      OneMember read{*this, member, it.value(), R::kTypeName};
      R::Visit(read, record);
    }
  }

  template <class T>
  void ReadMember(std::string_view record, std::string_view key, const J& value, T& member, unsigned flags) {
    const Place saved = place_;
    EnterMember(place_, record, key);
    if constexpr (IsList<T>::value) {
      if ((flags & kAppend) != 0) {
        T items;
        Read(value, items);
        member.insert(member.end(), std::make_move_iterator(items.begin()),
                      std::make_move_iterator(items.end()));
      } else {
        Read(value, member);
      }
    } else {
      Read(value, member);
    }
    place_ = saved;
  }

  [[noreturn]] void Fail(Wanted wanted, const J& v) { ThrowMismatch(rules_, place_, wanted, FoundOf(v)); }

  const ReadRules& rules_;
  Place place_;
};

class Writer {
 public:
  static nlohmann::ordered_json Value(const std::string& s) { return s; }
  static nlohmann::ordered_json Value(bool b) { return b; }
  static nlohmann::ordered_json Value(std::int64_t n) { return n; }

  template <class T>
  static nlohmann::ordered_json Value(const std::vector<T>& list) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const T& item : list) out.push_back(Value(item));
    return out;
  }

  template <class T>
  static nlohmann::ordered_json Value(const std::optional<std::vector<T>>& list) {
    if (!list) return nullptr;
    return Value(*list);
  }

  template <Record R>
  static nlohmann::ordered_json Value(const R& record) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    Members write{out};
    R::Visit(write, record);
    return out;
  }

 private:
  static bool IsEmpty(const std::string& s) { return s.empty(); }
  static bool IsEmpty(bool b) { return !b; }
  static bool IsEmpty(std::int64_t n) { return n == 0; }
  template <class T>
  static bool IsEmpty(const std::vector<T>& list) {
    return list.empty();
  }
  template <class T>
  static bool IsEmpty(const std::optional<std::vector<T>>& list) {
    return !list || list->empty();
  }

  struct Members {
    nlohmann::ordered_json& out;
    template <class T>
    void operator()(std::string_view key, const T& member, unsigned flags = 0) {
      if constexpr (!Record<T>) {
        if ((flags & kOmitEmpty) != 0 && IsEmpty(member)) return;
      }
      out[std::string(key)] = Value(member);
    }
  };
};

}  // namespace record_codec_internal

// Fills `record` from `value` (normally an object; null changes nothing) as the module comment
// and `rules` say. Throws vellora::Error for the first value of the wrong type (and, when strict,
// the first unknown key).
template <class J, Record R>
void DecodeRecord(const J& value, R& record, const ReadRules& rules = {}) {
  record_codec_internal::Reader<J> reader(rules);
  reader.Read(value, record);
}

// The record as JSON, members in Visit order.
template <Record R>
nlohmann::ordered_json EncodeRecord(const R& record) {
  return record_codec_internal::Writer::Value(record);
}

}  // namespace vellora::jsonx
