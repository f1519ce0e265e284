/*
 * Reads a list page and gives the ids of the rows that show a record's identity. ExactMatches
 * folds the identity texts into required cell texts, then walks the dataRow rows: RowId takes an
 * id from the row's markup in a way that depends on the resource key, and the row's cells are
 * folded for comparison. A row counts only if it has an id and shows every required text.
 */
#include <set>

#include "base/error.h"
#include "base/unicode.h"
#include "base/url.h"
#include "meridaneaction/html.h"
#include "meridaneaction/patterns.h"
#include "meridaneaction/publish.h"

namespace vellora::meridaneaction {
namespace {

using Piece = re2::StringPiece;

std::string_view View(const Piece& p) { return {p.data(), p.size()}; }

// Group 1 of the first match of `re` in `text`, or nothing.
bool FirstGroup(std::string_view text, const RE2& re, std::string* group) {
  return RE2::PartialMatch(Piece(text.data(), text.size()), re, group);
}

// The id of the first link of class xxx: "" when that link has no id attribute.
std::string LinkId(std::string_view row) {
  Piece input(row.data(), row.size());
  Piece attributes;
  while (RE2::FindAndConsume(&input, patterns::Link(), &attributes)) {
    auto attrs = ParseAttributes(View(attributes));
    for (const std::string& word : base::Fields(attrs["class"])) {
      if (word == "xxx") return attrs["id"];
    }
  }
  return "";
}

// The row is decoded before the search because markup spells the separator "&amp;", and the
// pattern wants "?" or "&" right before the name. For example "?m=detail&amp;resourceId=a%2Fb"
// decodes to "?m=detail&resourceId=a%2Fb", and unescaping the group gives "a/b".
std::string StaticResourceId(std::string_view row) {
  std::string raw;
  if (!FirstGroup(DecodeEntities(row), patterns::StaticResourceId(), &raw)) return "";
  try {
    return base::QueryUnescape(DecodeEntities(raw));
  } catch (const Error&) {
    return "";  // a malformed escape names no record
  }
}

std::string RowId(std::string_view resource_key, std::string_view row) {
  if (resource_key == "customComponent") {
    std::string id;
    return FirstGroup(row, patterns::CustomComponentId(), &id) ? DecodeEntities(id) : "";
  }
  if (resource_key == "staticResource") return StaticResourceId(row);
  return LinkId(row);
}

// The identity texts a row's cells must show, folded.
std::vector<std::string> Required(std::string_view resource_key, const PublishIdentity& identity) {
  std::vector<std::string> out;
  for (const std::string* text : {&identity.APIName, &identity.RecordName, &identity.RecordLabel}) {
    if (!text->empty()) out.push_back(base::Fold(base::TrimSpace(*text)));
  }
  if (resource_key == "staticResource" && !identity.ContentType.empty()) {
    out.push_back(base::Fold(base::TrimSpace(identity.ContentType)));
  }
  return out;
}

}  // namespace

std::vector<std::string> ExactMatches(std::string_view resource_key, std::string_view page_html,
                                      const PublishIdentity& identity) {
  const std::vector<std::string> required = Required(resource_key, identity);
  std::vector<std::string> ids;
  std::set<std::string> seen;
  Piece page(page_html.data(), page_html.size());
  Piece row;
  while (RE2::FindAndConsume(&page, patterns::ListRow(), &row)) {
    std::string id = RowId(resource_key, View(row));
    // Ids enter `seen` only after a match, so a row that failed does not hide a later one with the
    // same id. An id listed twice is given once, since callers take more than one id as ambiguous.
    if (id.empty() || seen.count(id) != 0) continue;
    std::set<std::string> cells;
    Piece rest = row;
    Piece cell;
    while (RE2::FindAndConsume(&rest, patterns::Cell(), &cell))
      cells.insert(base::Fold(NormalizedText(View(cell))));
    bool matches = true;
    // A text must equal a whole cell, in any column: "Order" does not match a cell "Order Item".
    for (const std::string& text : required) matches = matches && cells.count(text) != 0;
    if (!matches) continue;
    seen.insert(id);
    ids.push_back(std::move(id));
  }
  return ids;
}

}  // namespace vellora::meridaneaction
