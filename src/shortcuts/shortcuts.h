// Low-code metadata shortcuts: a verb and an object word that read or change one kind of tenant
// metadata through MetadataService. Reads print the service's answer; writes are filed as
// MetadataService plans that the user applies later.
#pragma once

#include <string>
#include <string_view>

#include "cli/invocation.h"

namespace vellora::shortcuts {

// True when the pair (both trimmed) is a low-code shortcut: the object word is a shortcut object
// word and the verb a shortcut verb; the verb "capabilities" counts only for the object words of
// the search-layouts and roles domains. Reads and writes nothing.
bool IsLowCodeShortcut(std::string_view verb, std::string_view object_word);

// Runs the shortcut `inv.verb` on the object word `inv.target` (both as typed) through
// MetadataService; `inv.rest` are the words after the object word, an optional project path
// first. Reads print the service's JSON on `inv.out`; writes file a plan and print it. The
// MetadataService address prompt, when one is needed, goes to `inv.err`. Throws vellora::Error:
// "unsupported low-code metadata shortcut resource: <word>" for an object word that is no
// shortcut word, "vellora <verb> <word> has no MetadataService read adapter" for a read verb
// that no adapter serves, and every error of the adapter, the spec builder or the plan verb.
// Nothing is sent when a spec cannot be built.
void HandleLowCodeShortcut(const cli::Invocation& inv);

// The page-layout kind of `word` (trimmed, compared exactly, letter case included): "pc", "row",
// "hover", "mobile", "dynamic", "dynamic-action", "dynamic-main-condition" or
// "dynamic-second-condition"; "" when the word names no kind. Shared by the shortcut reads, the
// page-layout plan specs and the module page-layout commands.
std::string NormalizePageLayoutKind(std::string_view word);

}  // namespace vellora::shortcuts
