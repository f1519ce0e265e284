/*
 * Wording and name matching for the Reader template in the header, kept out of line because none
 * of it depends on the record type. The Reader moves a Place down with EnterMember and EnterItem
 * and puts the saved one back after each value. When a value does not fit, the Throw functions
 * turn that Place and the chosen Naming into a vellora::Error and never return.
 */
#include "jsonx/record_codec.h"

#include <fmt/format.h>

#include "base/error.h"
#include "base/gotext.h"
#include "base/unicode.h"

namespace vellora::jsonx::record_codec_internal {
namespace {

std::string_view WantedWord(Naming naming, Wanted wanted) {
  switch (wanted) {
    case Wanted::kString:
      return "a string";
    case Wanted::kBoolean:
      return "a boolean";
    case Wanted::kWhole:
      return "a whole number";
    case Wanted::kRecord:
      return naming == Naming::kPath ? "an object" : "a JSON object";
    case Wanted::kStrings:
      return naming == Naming::kRecordMembers ? "a list of strings" : "an array";
    case Wanted::kRecords:
      return naming == Naming::kRecordMembers ? "a list of JSON objects" : "an array";
  }
  return "";
}

std::string_view FoundWord(Naming naming, Found found) {
  switch (found) {
    case Found::kString:
      return "a string";
    case Found::kBoolean:
      return "a boolean";
    case Found::kArray:
      return "an array";
    case Found::kInteger:
      return "a number";
    case Found::kFraction:
      return naming == Naming::kPath ? "a fractional number" : "a number";
    case Found::kBigInteger:
      return "a number";
    case Found::kNull:
      return naming == Naming::kPath ? "null" : "a JSON object";
    case Found::kObject:
      return naming == Naming::kPath ? "an object" : "a JSON object";
  }
  return "";
}

// The place as messages name it; "" for the top when it has no name.
std::string Where(const ReadRules& rules, const Place& place) {
  // Under kPath an empty path means the top value. The other namings join the innermost record's
  // type to the whole path from the top: member "b" of an Inner held in member "a" gives
  // "Inner.a.b".
  if (rules.naming == Naming::kPath) return place.path.empty() ? std::string(rules.top) : place.path;
  if (place.record.empty()) return "";
  return fmt::format("{}.{}", place.record, place.path);
}

[[noreturn]] void Throw(const ReadRules& rules, const Place& place, std::string_view what) {
  const std::string where = Where(rules, place);
  if (where.empty()) throw Error(std::string(what));
  throw Error(fmt::format("{}: {}", where, what));
}

}  // namespace

void ThrowMismatch(const ReadRules& rules, const Place& place, Wanted wanted, Found found) {
  Throw(
      rules, place,
      fmt::format("expected {}, found {}", WantedWord(rules.naming, wanted), FoundWord(rules.naming, found)));
}

// Outside kPath the Reader has already refused values that are not numbers, so `number` holds
// digits to print. Under kPath a text arrives here too, as kFractional, and falls through to the
// ordinary mismatch: 2^63 gives "number out of range", 2.5 gives "found a fractional number".
void ThrowNotWhole(const ReadRules& rules, const Place& place, Found found, WholeKind kind,
                   std::string_view number) {
  if (rules.naming != Naming::kPath)
    Throw(rules, place, fmt::format("expected a whole number, found the number {}", number));
  if (kind == WholeKind::kOutOfRange) Throw(rules, place, "number out of range");
  ThrowMismatch(rules, place, Wanted::kWhole, found);
}

void ThrowUnknownKey(std::string_view key) { throw Error("unknown field " + base::Quote(key)); }

// Replaces the record but extends the path, so the caller must save the Place first and restore it
// afterwards.
void EnterMember(Place& place, std::string_view record, std::string_view key) {
  place.record = record;
  if (!place.path.empty()) place.path += '.';
  place.path += key;
}

void EnterItem(const ReadRules& rules, Place& place, size_t index) {
  // Other namings leave positions out, so an error in any item names just the list's member.
  if (rules.naming == Naming::kPath) place.path += fmt::format("[{}]", index);
}

bool SameWithoutCase(std::string_view a, std::string_view b) { return base::EqualFold(a, b); }

size_t MemberFor(const std::vector<std::string_view>& names, std::string_view key) {
  // The exact pass must finish before the case-blind one starts: with names "ID" and "id", the key
  // "id" gives 1, where a single combined pass would stop at 0.
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == key) return i;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    if (base::EqualFold(names[i], key)) return i;
  }
  return names.size();
}

}  // namespace vellora::jsonx::record_codec_internal
