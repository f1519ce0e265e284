/*
 * Turns the words after "doc" into the module index or one page on a stream. PageWords settles
 * which of the two is meant, and Handle and Refusal both start from it, so they agree on what
 * counts as a command. For a page, Read resolves the module and kind, fetches the file and
 * rewrites its text. Print lets Read finish before it writes, so a failure there leaves the stream
 * untouched.
 */
#include "docs/docs.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/gotext.h"
#include "base/tabwriter.h"
#include "docs/internal.h"

namespace vellora::docs {
namespace {

constexpr std::string_view kUsage = "usage: vellora doc [list | <module> [introduction|devguide]]";

// The kind becomes a file name in PagePath, so a separator or a dot segment, as in
// "../fields/devguide", could name a page outside the module's folder.
bool IsUnsafeKind(std::string_view kind) {
  return kind.find_first_of("/\\") != std::string_view::npos || kind == "." || kind == "..";
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole word is returned.
std::string ShortName(std::string_view module) { return std::string(module.substr(module.rfind('/') + 1)); }

// The module and kind words after "doc"; none for the index. Throws the usage for words that are
// no doc command.
std::optional<std::pair<std::string, std::string>> PageWords(const std::vector<std::string>& words) {
  if (words.empty() || (words.size() == 1 && words[0] == "list")) return std::nullopt;
  if (words.size() > 2 || words[0] == "list") throw Error(std::string(kUsage));
  return std::pair(words[0], words.size() == 2 ? words[1] : "");
}

}  // namespace

void Handle(const cli::Invocation& inv) {
  const auto page = PageWords(inv.AfterVerb());
  if (!page) return PrintIndex(inv.out);
  Print(page->first, page->second, inv.out);
}

std::string Refusal(const std::vector<std::string>& words) {
  try {
    // The text is dropped; only the errors on the way to it matter.
    if (const auto page = PageWords(words)) Read(page->first, page->second);
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

void PrintIndex(std::ostream& out, Tree tree) {
  const std::vector<std::string> modules = ModulesUnder("", tree);
  base::TabWriter table(out);
  table << "MODULE\tPATH\tINTRODUCTION\tDEVGUIDE\n";
  for (const std::string& module : modules) {
    const std::string name = ShortName(module);
    table << fmt::format("{}\t{}\tvellora doc {} introduction\tvellora doc {} devguide\n", name, module, name,
                         name);
  }
  table.Flush();
}

std::string Read(std::string_view module_word, std::string_view kind_word, Tree tree) {
  const std::string module = NormalizeModule(module_word, tree);
  const std::string kind = NormalizeKind(kind_word);
  if (IsUnsafeKind(kind)) {
    throw Error(fmt::format("unsupported doc type {}; use introduction or devguide", base::Quote(kind)));
  }
  const auto page = assets::ReadIn(tree, internal::PagePath(module, kind));
  if (!page) {
    // An alias can name a module that NormalizeModule never looked up in the tree, so a missing
    // folder is told apart here from a missing page.
    if (!assets::IsDirIn(tree, module)) throw Error(fmt::format("unsupported doc module: {}", module));
    throw Error(fmt::format("doc {} does not support {}", module, kind));
  }
  std::string text = CanonicalizeLayoutPaths(std::string(*page));
  if (module == internal::kPageComponentModule) text = internal::PageComponentText(std::move(text));
  return text;
}

void Print(std::string_view module, std::string_view kind, std::ostream& out, Tree tree) {
  std::string text = Read(module, kind, tree);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  out << text << '\n';
}

}  // namespace vellora::docs
