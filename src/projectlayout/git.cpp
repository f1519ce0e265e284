#include <fmt/format.h>

#include <optional>
#include <set>

#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"
#include "base/process.h"
#include "projectlayout/doctor.h"

namespace vellora::projectlayout {

namespace {

// Runs `git -C <root> <args...>` with `input` on its standard input; throws as Git() does, but
// takes an exit status of 1 as an answer when `oneAnswers`.
base::ProcessResult RunGit(const std::string& root, const std::vector<std::string>& args,
                           std::chrono::milliseconds timeout, std::optional<std::string> input,
                           bool one_answers) {
  base::ProcessOptions options;
  options.argv = {"git", "-C", root};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  // A read-only check must not take Git's index lock from under a concurrent git command.
  options.env = {{"GIT_OPTIONAL_LOCKS", "0"}};
  options.timeout = timeout;
  options.input = std::move(input);
  base::ProcessResult result = base::RunProcess(options);
  if (result.timed_out)
    throw Error(fmt::format("git {}: timed out after {} ms", fmt::join(args, " "), timeout.count()));
  const bool answered = result.Success() || (one_answers && result.signal == 0 && result.exit_code == 1);
  if (!answered) throw Error(fmt::format("git {}: {}", fmt::join(args, " "), result.StatusText()));
  return result;
}

}  // namespace

std::string Git(const std::string& root, const std::vector<std::string>& args,
                std::chrono::milliseconds timeout) {
  return std::move(RunGit(root, args, timeout, std::nullopt, false).out);
}

std::set<std::string> GitIgnored(const std::string& root, const std::vector<std::string>& paths,
                                 std::chrono::milliseconds timeout) {
  std::set<std::string> ignored;
  if (paths.empty()) return ignored;
  std::string input;
  for (const std::string& path : paths) input.append(path).push_back('\0');
  // Exit status 1 says that none of the paths is ignored.
  const std::string out =
      RunGit(root, {"check-ignore", "--stdin", "-z"}, timeout, std::move(input), true).out;
  for (size_t start = 0; start < out.size();) {
    size_t end = out.find('\0', start);
    if (end == std::string::npos) end = out.size();
    if (end > start) ignored.insert(out.substr(start, end - start));
    start = end + 1;
  }
  return ignored;
}

bool Exists(const std::string& root, std::string_view rel) {
  try {
    return base::StatIfExists(SafePath(root, rel)).has_value();
  } catch (const Error&) {
    return false;
  }
}

std::string FileDigest(const std::string& path) { return base::Sha256File(path); }

}  // namespace vellora::projectlayout
