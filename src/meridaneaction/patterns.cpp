/*
 * Holds the expressions that cut pages into rows, cells, links and attributes. Each accessor
 * builds a function-local static RE2 once, with the options of ByteOptions, and passes it through
 * Checked, so a caller gets a usable expression or an Error.
 */
#include "meridaneaction/patterns.h"

#include "base/byte_regex.h"
#include "base/error.h"

namespace vellora::meridaneaction::patterns {

RE2::Options ByteOptions() { return base::ByteRegexOptions(); }

// RE2 reports a bad pattern through ok() instead of throwing, so the test runs on every access and
// each use of a bad pattern throws.
const RE2& Checked(const RE2& re) {
  if (!re.ok()) throw Error("invalid pattern " + re.pattern() + ": " + re.error());
  return re;
}

// Each pattern is compiled on first use and kept for the process: no work before main.

const RE2& ListRow() {
  static const RE2 kRe(R"re((?is)<tr\b[^>]*\bclass=["'][^"']*\bdataRow\b[^"']*["'][^>]*>(.*?)</tr>)re",
                       ByteOptions());
  return Checked(kRe);
}

const RE2& Cell() {
  static const RE2 kRe(R"re((?is)<td\b[^>]*>(.*?)</td>)re", ByteOptions());
  return Checked(kRe);
}

const RE2& Link() {
  static const RE2 kRe(R"re((?is)<a\b([^>]*)>(.*?)</a>)re", ByteOptions());
  return Checked(kRe);
}

const RE2& Attribute() {
  // Either kind of quote ends a value, so title="it's" is read as "it".
  static const RE2 kRe(R"re((?is)([a-zA-Z_:][-a-zA-Z0-9_:.]*)\s*=\s*["']([^"']*)["'])re", ByteOptions());
  return Checked(kRe);
}

const RE2& Tag() {
  static const RE2 kRe(R"re((?is)<[^>]+>)re", ByteOptions());
  return Checked(kRe);
}

const RE2& CustomComponentId() {
  static const RE2 kRe(R"re((?is)submitLink\(\s*['"]([^'"]+)['"]\s*,\s*['"]queryById['"])re", ByteOptions());
  return Checked(kRe);
}

const RE2& StaticResourceId() {
  static const RE2 kRe(R"re((?is)[?&]resourceId=([^&"']+))re", ByteOptions());
  return Checked(kRe);
}

const RE2& FormField() {
  static const RE2 kRe(R"re((?is)<(?:input|textarea)\b([^>]*)>)re", ByteOptions());
  return Checked(kRe);
}

}  // namespace vellora::meridaneaction::patterns
