// Golden files: whole outputs that must be byte-exact, kept under tests/<package>/testdata/ and
// compared byte for byte.
//
// With VELLORA_UPDATE_GOLDEN=1 in the environment, ExpectGolden writes the text it was given to
// the golden file instead of comparing (creating folders as needed) and the test passes; review
// the rewritten files with `git diff` before committing them.
#pragma once

#include <string>
#include <string_view>

namespace vellora::test {

// The environment variable that switches ExpectGolden from comparing to rewriting.
inline constexpr std::string_view kUpdateGoldenVariable = "VELLORA_UPDATE_GOLDEN";

// Adds a non-fatal gtest failure unless `text` equals the bytes of `golden_path` (relative to
// the source tree, e.g. "tests/version/testdata/usage.txt"). The failure message names the file,
// shows a line diff of the two (control bytes escaped, a missing final line break marked) and
// says how to rewrite the file. A missing file is a failure too, unless updating. Failures are
// reported at the caller's line (the builtins rather than std::source_location, which clang 14
// does not offer with this standard library).
void ExpectGolden(std::string_view text, std::string_view golden_path,
                  const char* caller_file = __builtin_FILE(), int caller_line = __builtin_LINE());

// The absolute path of `relative`, a path relative to the source tree.
std::string SourcePath(std::string_view relative);

// The line diff that ExpectGolden prints: "-" lines are in `want` only, "+" lines in `got` only,
// a few unchanged lines around each change, "@@ expected line N, got line M @@" before each run of changes.
// Returns "" when the two are equal. Exposed for its own tests.
std::string GoldenDiff(std::string_view want, std::string_view got);

}  // namespace vellora::test
