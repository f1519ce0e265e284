// Low-code metadata shortcuts: a verb and an object word that read or change one kind of tenant
// metadata through MetadataService.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::vador {

// True when the pair (both trimmed) is a low-code shortcut: the object word is a shortcut object
// word and the verb a shortcut verb; the verb "capabilities" counts only for the object words of
// the search-layouts and roles domains. Reads and writes nothing.
bool IsLowCodeShortcut(std::string_view verb, std::string_view object_word);

// Runs one shortcut through MetadataService (reads print the service's JSON on `out`, writes
// file plans). `args` are the words after the object word. Throws vellora::Error on failure.
void HandleLowCodeShortcut(const std::string& verb, const std::string& object_word,
                           const std::vector<std::string>& args, std::ostream& out, const std::string& cwd);

}  // namespace vellora::vador
