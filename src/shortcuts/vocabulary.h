// The words of the low-code shortcuts: which object words name which MetadataService domain,
// which verbs make a shortcut, which resources are read by a direct list query, and how the
// words after the object word split into a project path and the arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellora::shortcuts {

// The list endpoint and filter key of a resource whose reads have no adapter of their own.
struct DirectQueryShortcut {
  std::string_view path;           // under /metadata/v1
  std::string_view listParameter;  // the query key that carries a list filter
};

// The MetadataService domain of `object_word` matched exactly as given (no trimming, letter case
// counts); "" when the word is no shortcut object word.
std::string_view ShortcutObjectDomain(std::string_view object_word);

// The MetadataService domains the shortcut object words name, each once, in ascending order.
std::vector<std::string_view> ShortcutDomains();

// True when `verb`, matched exactly, is one of the shortcut verbs ("capabilities" is not).
bool IsShortcutVerb(std::string_view verb);

// The seven read verbs, space-separated as a routing row lists words: the one place they are
// named, for IsShortcutReadVerb and the shortcut dispatch rows that serve reads.
inline constexpr std::string_view kShortcutReadVerbs =
    "get detail getList newInfo editInfo validDelete runtime";

// True when `verb`, matched exactly, is one of kShortcutReadVerbs.
bool IsShortcutReadVerb(std::string_view verb);

// The direct-query row of `object_word` matched exactly; nullptr when it has none.
const DirectQueryShortcut* FindDirectQueryShortcut(std::string_view object_word);

// True when `text` is empty after trimming white space: a blank argument.
bool IsBlankShortcutArg(std::string_view text);

// True when `arg`, trimmed, begins with "@" or "{" or contains "%7B" or "%7b": a JSON object
// argument (file reference, inline or percent-encoded JSON) rather than a plain value. Unlike the
// provider selection's test, a leading "[" does not count.
bool LooksLikeShortcutJSONArg(std::string_view arg);

// The words after the object word, split into the project path and the remaining arguments.
struct Args {
  std::string projectPath;
  std::vector<std::string> rest;
};

// No words, or a blank first word (which is dropped): the project is `cwd`. A first word that
// looks like JSON: the project is `cwd` and every word remains. Otherwise the first word, trimmed,
// is the project path (whether or not it names a project) and the words after it remain.
Args ShortcutProjectPath(const std::vector<std::string>& args, const std::string& cwd);

}  // namespace vellora::shortcuts
