// The texts of the information commands that live as files under assets/version/.
#pragma once

#include <string_view>

namespace vellora::version {

// The usage text before the Domain discovery block (banner and core commands, through the empty
// line after them) and after it (the data-extension commands and the closing notes).
inline constexpr std::string_view kUsageHeadAsset = "version/usage_head.txt";
inline constexpr std::string_view kUsageTailAsset = "version/usage_tail.txt";
// The changelog's entries, one line each: the recent block and the earlier block.
inline constexpr std::string_view kChangelogRecentAsset = "version/changelog_recent.txt";
inline constexpr std::string_view kChangelogEarlierAsset = "version/changelog_earlier.txt";

// The bytes of the built-in file at `path`. Throws vellora::Error when the program was built
// without it.
std::string_view BuiltInText(std::string_view path);

}  // namespace vellora::version
