/*
 * Reads the dry-run, execute and approval options in one pass over the arguments, starting from a
 * dry run with no approval; it does not check the phrase.
 */
#include "livereplay/contract/apply_options.h"

#include "base/unicode.h"

namespace vellora::livereplay::contract {

ApplyOptions ValidationRuleApplyOptions(const std::vector<std::string>& args) {
  constexpr std::string_view kApprovalEquals = "--approval=";
  ApplyOptions out;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string arg = base::TrimSpace(args[i]);
    if (arg == "--execute") {
      out.execute = true;
    } else if (arg == "--dry-run") {
      out.execute = false;
    } else if (arg == "--approval") {
      // Steps over the value as well, so "--approval --execute" stores "--execute" as the approval
      // and leaves a dry run.
      if (i + 1 < args.size()) out.approval = base::TrimSpace(args[++i]);
    } else if (arg.starts_with(kApprovalEquals)) {
      out.approval = base::TrimSpace(std::string_view(arg).substr(kApprovalEquals.size()));
    }
  }
  return out;
}

}  // namespace vellora::livereplay::contract
