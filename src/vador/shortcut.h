// Low-code metadata shortcuts: a verb and an object word that read or change one kind of tenant
// metadata through MetadataService.
#pragma once

#include <string_view>

#include "command/invocation.h"

namespace vellora::vador {

// True when the pair (both trimmed) is a low-code shortcut: the object word is a shortcut object
// word and the verb a shortcut verb; the verb "capabilities" counts only for the object words of
// the search-layouts and roles domains. Reads and writes nothing.
bool IsLowCodeShortcut(std::string_view verb, std::string_view object_word);

// Runs the shortcut `inv.verb` on the object word `inv.target` through MetadataService (reads
// print the service's JSON on `inv.out`, writes file plans). `inv.rest` are the words after the
// object word. Throws vellora::Error on failure.
void HandleLowCodeShortcut(const command::Invocation& inv);

}  // namespace vellora::vador
