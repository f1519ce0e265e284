#include "support/cli.h"

#include <sstream>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/command.h"
#include "base/error.h"
#include "base/unicode.h"
#include "jsonx/jsonx.h"

namespace vellora::test {

CliResult RunCli(std::vector<std::string> words, std::string cwd) {
  std::ostringstream out, err;
  CliResult r;
  r.status = app::Run(words, out, err, cwd);
  // Moved out, not copied: a live replay worklist prints tens of megabytes.
  r.out = std::move(out).str();
  r.err = std::move(err).str();
  return r;
}

nlohmann::json ParseResult(std::string_view text) {
  // The tool's reader would repair bad bytes that the library's refuses: a result must hold none.
  if (!base::ValidUTF8(text)) return nlohmann::json(nlohmann::json::value_t::discarded);
  try {
    return jsonx::Parse(text);
  } catch (const Error&) {
    return nlohmann::json(nlohmann::json::value_t::discarded);
  }
}

std::ostream& operator<<(std::ostream& os, const CliResult& r) {
  return os << "status " << r.status << "\n--- stdout ---\n"
            << r.out << "\n--- stderr ---\n"
            << r.err << "\n---";
}

void PrintTo(const CliResult& r, std::ostream* os) { *os << r; }

}  // namespace vellora::test
