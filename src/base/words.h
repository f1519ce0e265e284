// The command-line words that are not valid UTF-8, learned once per command line by the front
// door. Text that would carry the bytes of such a word into a request or a created file's name is
// refused with the command's own error before anything is sent or written; a writer that replaced
// the bytes with U+FFFD would name another resource (another user, another record).
//
// Only a word's own bytes count: text that a project file or an answer brought in keeps its
// reading, however it is encoded, and a word that is only opened as a local path may hold any
// bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellora::base {

// Forgets the words of an earlier command line and learns those of `words` that are not valid
// UTF-8; `verb` and `target` (the first two words) name the command in refusals.
void LearnCommandWords(const std::vector<std::string>& words);

// True when some word was learned: the checks below cost nothing otherwise.
bool HasForeignWords();

// True when `text` holds bytes that are not valid UTF-8 and among them the bad bytes of a learned
// word (a run of bytes that starts no valid encoding, as the word holds it).
bool CarriesForeignWord(std::string_view text);

// The refusal of `text` that carries a learned word: "vellora <verb> <target>: <word> is not
// valid UTF-8", the word quoted as base::Quote writes it (the first learned word `text` carries,
// or the first learned word when it carries none).
std::string ForeignWordRefusal(std::string_view text);

// Throws vellora::Error(ForeignWordRefusal(text)) when CarriesForeignWord(text).
void CheckForeignWord(std::string_view text);

}  // namespace vellora::base
