// One read of each file per command. A command reads the manifest and the evidence files of a
// tree through several views (the evidence scan, the gap report's facts and codes, the bundle's
// digests, the tree identity that every stamp and comparison asks for), and a command that runs
// several stages (the preflight, the completion audit) asks for the same files again. While a
// CommandReads lives on this thread (the stage dispatcher opens one around each command,
// livereplay/stage_call.h), each file is opened once: its bytes are kept within a budget, its
// digest once a view asks for it, and what a view derives from them (a parsed manifest, a report's answers) is
// remembered under the view's key. Nothing is kept from one command to the next: the next
// command reads every file afresh, whatever its size and time. A write through the tree's
// writer forgets what the command has read, so a file it wrote is read again as written.
// With no CommandReads open, every call reads and computes afresh, as the kept form would answer.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/files.h"

namespace vellora::livereplay::contract {

// The bytes a command keeps of the files it read, in all. A command that takes one view of each
// file (a scan, a planning report, the audit of a tree that passes) reads each once whatever it
// keeps, so it keeps little: its memory is that of the file at hand, not of the tree. A file beyond
// it keeps its size and digest (taken while it is read), and a second view of it reads it again.
inline constexpr int64_t kKeptTextBytes = int64_t{2} << 20;
// What a command that takes several views of every file keeps (the preflight runs the gap report,
// the audit and the source checklist over the same tree): a tree of the contract's size whole.
inline constexpr int64_t kKeptTreeTextBytes = int64_t{16} << 20;

class CommandReads {
 public:
  CommandReads();
  ~CommandReads();
  CommandReads(const CommandReads&) = delete;
  CommandReads& operator=(const CommandReads&) = delete;

  // Whether a command's reads are kept on this thread.
  static bool Open();
  // Forgets the read of the file at `path` and every answer of the open command (the command
  // changed the file); nothing when none is open.
  static void Forget(const std::string& path);
  // Lets the open command keep up to `bytes` of file text (kKeptTreeTextBytes for a command that
  // reads the tree through several views); nothing when none is open.
  static void KeepUpTo(int64_t bytes);

 private:
  bool owner_ = false;
};

// A file as the command read it (base::ReadFileOrError).
struct FileRead {
  std::shared_ptr<const std::string> text;  // the bytes; null when the file could not be read
  std::optional<base::PathError> error;     // why it could not be read
  int64_t bytes = 0;
  std::string sha256;  // DigestOnce: "sha256:" and the hex SHA-256 of the bytes, as the bundle records files
};

// The file at `path` (a relative path from the process's folder), read once per command; no
// digest is made. What base::ReadFile throws besides a PathError passes.
FileRead ReadFileOnce(const std::string& path);

// The file as ReadFileOnce reads it, with its digest, made once per command from the command's
// read of it (a file beyond the budget is digested while it is first read; one whose bytes were
// not kept is read again only for a caller that wants them again).
FileRead DigestOnce(const std::string& path);

// Its digest and size, from the command's read of it: the bytes (text) only when they were kept
// or had to be read now, so a file digested before is never read again for this.
FileRead DigestOnlyOnce(const std::string& path);

// Its bytes, or its PathError thrown as base::ReadFile throws it.
std::shared_ptr<const std::string> ReadTextOnce(const std::string& path);

// As base::ReadFileIfExists: null when nothing is at `path`, its bytes, or its error thrown.
std::shared_ptr<const std::string> ReadTextIfExistsOnce(const std::string& path);

// The slot of `key` in the open command's answers, nullptr when none is open.
std::any* RememberedSlot(const std::string& key);

// `compute()`, remembered under `key` while a command is open. The key must name the view and
// everything its answer depends on besides the files' bytes. What `compute` throws is not kept.
template <class Value>
Value Remembered(const std::string& key, const std::function<Value()>& compute) {
  if (std::any* slot = RememberedSlot(key); slot == nullptr || slot->has_value())
    return slot == nullptr ? compute() : std::any_cast<const Value&>(*slot);
  Value value = compute();
  // Looked up again: what `compute` did may have forgotten the command's answers.
  if (std::any* slot = RememberedSlot(key)) *slot = value;
  return value;
}

}  // namespace vellora::livereplay::contract
