#include "version/help.h"

#include <exception>
#include <string_view>

#include "base/error.h"
#include "domaincatalog/domaincatalog.h"
#include "version/text_assets.h"

namespace vellora::version {

int Help(std::ostream& out, std::ostream& err) {
  out << BuiltInText(kUsageHeadAsset);
  try {
    domaincatalog::WriteHelp(out);
  } catch (const Error& e) {
    err << "vellora: cannot load Domain catalog: " << e.what() << '\n';
    return 1;
  }
  out << BuiltInText(kUsageTailAsset);
  return 0;
}

}  // namespace vellora::version
