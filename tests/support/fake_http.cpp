/*
 * Takes apart HTTP requests for tests and builds the answers a fake server is to give. Queries and
 * form bodies share ParseFormText; for a multipart body, MultipartBoundary finds the boundary in
 * the content type and ParseMultipart splits the body with it, using the same header parameter
 * parser for both. Header names are matched without regard to case, while parameter and part names
 * must match exactly.
 */
#include "support/fake_http.h"

#include <algorithm>

#include "base/ascii.h"

namespace vellora::test {
namespace {

// Folds ASCII letters only and ignores the locale; other bytes stay as they are.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// Undoes form encoding: "a+b%2Fc" gives "a b/c". A percent sign without two hex digits after it is
// kept as text, so "50%" and "%zz" come through unchanged.
std::string DecodeFormComponent(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && base::HexValue(s[i + 1]) >= 0 &&
               base::HexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(base::HexValue(s[i + 1]) * 16 + base::HexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Parameters of a header value such as `form-data; name="a"; filename="b.zip"`, names
// lower-cased; quoted values lose their quotes and backslash escapes.
std::vector<std::pair<std::string, std::string>> HeaderParams(std::string_view value) {
  std::vector<std::pair<std::string, std::string>> out;
  // What stands before the first semicolon is the value itself, such as form-data, and is skipped.
  size_t i = value.find(';');
  while (i != std::string_view::npos && i < value.size()) {
    ++i;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    size_t eq = value.find('=', i);
    size_t semi = value.find(';', i);
    // A piece without "=" is no parameter. It is passed over, and when no semicolon follows, i
    // becomes npos and the loop ends.
    if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
      i = semi;
      continue;
    }
    std::string name(Trim(value.substr(i, eq - i)));
    std::transform(name.begin(), name.end(), name.begin(), Lower);
    size_t j = eq + 1;
    std::string v;
    if (j < value.size() && value[j] == '"') {
      ++j;
      while (j < value.size() && value[j] != '"') {
        if (value[j] == '\\' && j + 1 < value.size()) ++j;
        v += value[j++];
      }
      // Searched from the closing quote on, so a semicolon inside the quotes stays part of the
      // value.
      i = value.find(';', j);
    } else {
      size_t end = value.find(';', j);
      v = std::string(
          Trim(value.substr(j, end == std::string_view::npos ? std::string_view::npos : end - j)));
      i = end;
    }
    out.emplace_back(std::move(name), std::move(v));
  }
  return out;
}

}  // namespace

void HeaderList::Add(std::string name, std::string value) {
  entries_.emplace_back(std::move(name), std::move(value));
}

// Replaces every entry of that name, whatever its case, with one at the end of the list. The name
// may be moved only after Remove has used it.
void HeaderList::Set(std::string name, std::string value) {
  Remove(name);
  Add(std::move(name), std::move(value));
}

void HeaderList::Remove(std::string_view name) {
  std::erase_if(entries_, [&](const auto& e) { return EqualFold(e.first, name); });
}

bool HeaderList::Has(std::string_view name) const { return Lookup(name).has_value(); }

// Gives the first match in the order added; GetAll is for headers that repeat.
std::optional<std::string> HeaderList::Lookup(std::string_view name) const {
  for (const auto& [n, v] : entries_) {
    if (EqualFold(n, name)) return v;
  }
  return std::nullopt;
}

// A missing header and an empty one both give ""; Has or Lookup tells them apart.
std::string HeaderList::Get(std::string_view name) const { return Lookup(name).value_or(""); }

std::vector<std::string> HeaderList::GetAll(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [n, v] : entries_) {
    if (EqualFold(n, name)) out.push_back(v);
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> RecordedRequest::QueryParams() const {
  return ParseFormText(query);
}

// Compares decoded names and returns the first match. The query is parsed anew on each call.
std::optional<std::string> RecordedRequest::QueryParam(std::string_view name) const {
  for (auto& [n, v] : QueryParams()) {
    if (n == name) return v;
  }
  return std::nullopt;
}

// Parses the body whatever its content type, so the caller must know that it is a form.
std::vector<std::pair<std::string, std::string>> RecordedRequest::FormParams() const {
  return ParseFormText(body);
}

// The pointer refers into `parts`: it is valid only while the request lives and its parts are not
// changed. Null when no part has that name.
const MultipartPart* RecordedRequest::Part(std::string_view name) const {
  for (const auto& p : parts) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

std::string RecordedRequest::Summary() const {
  return method + " " + path + (query.empty() ? "" : "?" + query);
}

FakeResponse FakeResponse::Json(std::string body, int status) {
  FakeResponse r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

FakeResponse FakeResponse::Text(std::string body, int status) {
  // Starts from Json for the status and body, then replaces the content type.
  FakeResponse r = Json(std::move(body), status);
  r.content_type = "text/plain; charset=utf-8";
  return r;
}

FakeResponse FakeResponse::Redirect(std::string location, int status) {
  FakeResponse r;
  r.status = status;
  r.content_type = "";
  r.headers.Add("Location", std::move(location));
  return r;
}

FakeResponse FakeResponse::Drop() {
  FakeResponse r;
  r.drop = true;
  return r;
}

// The announced length is kept apart from the body's real size, so the two can disagree.
FakeResponse FakeResponse::CutShort(std::string body, size_t announced_length, int status) {
  FakeResponse r = Text(std::move(body), status);
  r.announced_length = announced_length;
  return r;
}

FakeResponse FakeResponse::Raw(std::string bytes) {
  FakeResponse r;
  r.raw = std::move(bytes);
  return r;
}

// Order and repeated names are kept, and empty items are skipped: "a=1&&b&a=2" gives (a, 1), (b,
// ""), (a, 2).
std::vector<std::pair<std::string, std::string>> ParseFormText(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  while (!text.empty()) {
    size_t amp = text.find('&');
    std::string_view item = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    if (item.empty()) continue;
    size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
      out.emplace_back(DecodeFormComponent(item), "");
    } else {
      // Split at the first "=" before decoding, so an encoded %3D or %26 stays data and "a=b=c"
      // gives the value "b=c".
      out.emplace_back(DecodeFormComponent(item.substr(0, eq)), DecodeFormComponent(item.substr(eq + 1)));
    }
  }
  return out;
}

// Matches "Boundary" too, because HeaderParams lower-cases the names.
std::string MultipartBoundary(std::string_view content_type) {
  for (auto& [n, v] : HeaderParams(content_type)) {
    if (n == "boundary") return v;
  }
  return "";
}

// Returns "" on success, otherwise what is wrong. Parts are appended as they are read, so those
// before the fault remain in `parts` after an error.
std::string ParseMultipart(std::string_view body, std::string_view boundary,
                           std::vector<MultipartPart>& parts) {
  if (boundary.empty()) return "no boundary";
  const std::string dash = "--" + std::string(boundary);
  const std::string delimiter = "\r\n" + dash;
  // The body starts with the first delimiter (a preamble before it is allowed and ignored).
  size_t pos;
  if (body.substr(0, dash.size()) == dash) {
    pos = dash.size();
  } else {
    size_t d = body.find(delimiter);
    if (d == std::string_view::npos) return "no opening boundary";
    pos = d + delimiter.size();
  }
  // At the top of each round pos is just past a boundary: two dashes there end the body, a line
  // break starts another part. With boundary "b", a body opening with "--b" starts at pos 3.
  for (;;) {
    if (body.substr(pos, 2) == "--") return "";  // closing delimiter
    if (body.substr(pos, 2) != "\r\n") return "boundary not followed by CRLF";
    pos += 2;
    size_t head_end = body.find("\r\n\r\n", pos);
    if (head_end == std::string_view::npos) return "part without end of headers";
    MultipartPart part;
    std::string_view head = body.substr(pos, head_end - pos);
    while (!head.empty()) {
      size_t eol = head.find("\r\n");
      std::string_view line = head.substr(0, eol);
      head = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 2);
      size_t colon = line.find(':');
      if (colon == std::string_view::npos) return "malformed part header";
      part.headers.Add(std::string(line.substr(0, colon)), std::string(Trim(line.substr(colon + 1))));
    }
    for (auto& [n, v] : HeaderParams(part.headers.Get("Content-Disposition"))) {
      if (n == "name") part.name = v;
      if (n == "filename") part.filename = v;
    }
    part.content_type = part.headers.Get("Content-Type");
    size_t content_start = head_end + 4;
    // The delimiter includes the line break before the dashes, so that break is not counted as
    // content, while one the content itself ends with is kept.
    size_t next = body.find(delimiter, content_start);
    if (next == std::string_view::npos) return "part without closing boundary";
    part.content = std::string(body.substr(content_start, next - content_start));
    parts.push_back(std::move(part));
    pos = next + delimiter.size();
  }
}

}  // namespace vellora::test
