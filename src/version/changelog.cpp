#include "version/changelog.h"

#include <string_view>

#include "version/text_assets.h"

namespace vellora::version {
namespace {

// One write per line, line break included, so that a console writer never sees a split line.
void WriteLines(std::ostream& err, std::string_view text) {
  while (!text.empty()) {
    size_t end = text.find('\n');
    end = end == std::string_view::npos ? text.size() : end + 1;
    err << text.substr(0, end);
    text.remove_prefix(end);
  }
}

}  // namespace

void WriteChangelog(std::ostream& err) {
  WriteLines(err, BuiltInText(kChangelogRecentAsset));
  err << '\n';
  err << "Vellora Kiv skill CLI\n";
  WriteLines(err, BuiltInText(kChangelogEarlierAsset));
  err << '\n';
}

}  // namespace vellora::version
