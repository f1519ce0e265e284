#include <fmt/format.h>

#include "base/crypto.h"
#include "base/error.h"
#include "base/files.h"
#include "base/process.h"
#include "projectlayout/doctor.h"

namespace vellora::projectlayout {

std::string git(const std::string& root, const std::vector<std::string>& args,
                std::chrono::milliseconds timeout) {
  base::ProcessOptions options;
  options.argv = {"git", "-C", root};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  // A read-only check must not take Git's index lock from under a concurrent git command.
  options.env = {{"GIT_OPTIONAL_LOCKS", "0"}};
  options.timeout = timeout;
  base::ProcessResult result = base::RunProcess(options);
  if (result.timed_out)
    throw Error(fmt::format("git {}: timed out after {} ms", fmt::join(args, " "), timeout.count()));
  if (!result.Success()) throw Error(fmt::format("git {}: {}", fmt::join(args, " "), result.StatusText()));
  return std::move(result.out);
}

bool exists(const std::string& root, std::string_view rel) {
  try {
    return base::StatIfExists(SafePath(root, rel)).has_value();
  } catch (const std::exception&) {
    return false;
  }
}

std::string fileDigest(const std::string& path) { return base::Sha256File(path); }

}  // namespace vellora::projectlayout
