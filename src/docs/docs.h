// The offline documentation built into the program: vellora doc [list | <module> [kind]].
//
// The pages live in a tree of their own (the embedded folder "docs/"): areas below its root,
// modules below the areas. A module is a folder that directly holds a ".md" file; its path is the
// folder's path below the root ("platform/fields"), its short name the last segment, and each
// ".md" file is one page whose kind is the file name without ".md".
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/assets.h"
#include "cli/invocation.h"

namespace vellora::docs {

// A read-only tree of pages: files with paths relative to the tree's root, sorted in ascending
// byte order of the path.
using Tree = std::span<const assets::File>;

// The pages built into the program (or the tree of a ScopedTreeOverride).
Tree Shipped();

// Test seam: for its lifetime, Shipped() returns `tree`, which must outlive it. Not for
// production code.
class ScopedTreeOverride {
 public:
  explicit ScopedTreeOverride(Tree tree);
  ~ScopedTreeOverride();
  ScopedTreeOverride(const ScopedTreeOverride&) = delete;
  ScopedTreeOverride& operator=(const ScopedTreeOverride&) = delete;

 private:
  Tree tree_;
  const Tree* previous_;
};

// Prints the module index or one page on `inv.out`; the words after "doc" (`inv.AfterVerb()`)
// name what to print. Throws vellora::Error, having printed nothing, when the words are not a
// doc command or name no page.
void Handle(const cli::Invocation& inv);

// What Handle would throw for `words` (the words after "doc"), or "" when it would print the index
// or a page. Prints nothing.
std::string Refusal(const std::vector<std::string>& words);

// The index: a header and one aligned line per module in walk order.
void PrintIndex(std::ostream& out, Tree tree = Shipped());

// One page, rewritten as `Read` returns it, with its trailing line breaks replaced by one "\n".
void Print(std::string_view module, std::string_view kind, std::ostream& out, Tree tree = Shipped());

// The text of page `kind` ("" means devguide) of the module that `module` names, with the
// layout paths rewritten (and the page-component wording for that module). Throws the
// resolution's error or "doc <module> does not support <kind>".
std::string Read(std::string_view module, std::string_view kind, Tree tree = Shipped());

// The module path that a module word names: a module path or short name (case ignored), a name
// or alias of the Domain catalog, or a fixed alias. Throws when the word is not a safe relative
// path, names no module, or names more than one.
std::string NormalizeModule(std::string_view word, Tree tree = Shipped());

// The kind word trimmed and lower-cased; "" becomes "devguide".
std::string NormalizeKind(std::string_view word);

// The module paths below `folder` ("" is the root) in ascending byte order of each level: a
// sub-folder directly holding a ".md" file is a module and is not searched further. Files
// directly in `folder` are ignored. Throws when `folder` is not a folder of the tree.
std::vector<std::string> ModulesUnder(std::string_view folder, Tree tree = Shipped());

// `text` with the project layout paths of older layouts spelled in the current layout
// ("plugins/" -> "frontend/pagecomponents/", `classes/` -> `backend/classes/` ...).
std::string CanonicalizeLayoutPaths(std::string text);

}  // namespace vellora::docs
