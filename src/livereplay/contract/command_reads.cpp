#include "livereplay/contract/command_reads.h"

#include <map>
#include <utility>

#include "base/crypto.h"
#include "base/files.h"
#include "base/paths.h"

namespace vellora::livereplay::contract {
namespace {

struct Reads {
  std::map<std::string, FileRead> files;  // by the absolute path read
  std::map<std::string, std::any> answers;
  int64_t keptBytes = 0;
  int64_t budget = kKeptTextBytes;
};

// Per thread, so that commands run side by side in one process never share a read.
thread_local Reads* open_reads = nullptr;

// Every spelling of a path finds its read: absolute and clean.
std::string Key(const std::string& path) {
  return base::IsAbsPath(path) ? base::CleanPath(path) : base::AbsPath(path, base::CurrentDir());
}

FileRead ReadNow(const std::string& path) {
  FileRead read;
  base::FileContent file = base::ReadFileOrError(path);
  if (file.error) {
    read.error = std::move(file.error);
    return read;
  }
  read.bytes = static_cast<int64_t>(file.content.size());
  read.text = std::make_shared<const std::string>(std::move(file.content));
  return read;
}

void Digest(FileRead& read) {
  if (read.text != nullptr && read.sha256.empty()) read.sha256 = "sha256:" + base::Sha256Hex(*read.text);
}

}  // namespace

CommandReads::CommandReads() {
  if (open_reads != nullptr) return;
  open_reads = new Reads();
  owner_ = true;
}

CommandReads::~CommandReads() {
  if (!owner_) return;
  delete open_reads;
  open_reads = nullptr;
}

bool CommandReads::Open() { return open_reads != nullptr; }

void CommandReads::Forget(const std::string& path) {
  if (open_reads == nullptr) return;
  if (auto found = open_reads->files.find(Key(path)); found != open_reads->files.end()) {
    if (found->second.text != nullptr) open_reads->keptBytes -= found->second.bytes;
    open_reads->files.erase(found);
  }
  open_reads->answers.clear();
}

void CommandReads::KeepUpTo(int64_t bytes) {
  if (open_reads != nullptr && bytes > open_reads->budget) open_reads->budget = bytes;
}

FileRead ReadFileOnce(const std::string& path) {
  if (open_reads == nullptr) return ReadNow(path);
  const std::string key = Key(path);
  auto found = open_reads->files.find(key);
  if (found != open_reads->files.end() && (found->second.text != nullptr || found->second.error))
    return found->second;
  FileRead read = ReadNow(path);
  if (found != open_reads->files.end()) return read;  // kept without its bytes: read again, as read before
  FileRead kept = read;
  // Beyond the budget a file keeps its size and digest only: the digest is taken now, while its
  // bytes are at hand, so that no view reads the file again for it.
  if (read.text != nullptr && open_reads->keptBytes + read.bytes > open_reads->budget) {
    Digest(read);
    kept.sha256 = read.sha256;
    kept.text = nullptr;
  } else {
    open_reads->keptBytes += read.bytes;
  }
  open_reads->files.emplace(key, std::move(kept));
  return read;
}

FileRead DigestOnce(const std::string& path) {
  if (open_reads == nullptr) {
    FileRead read = ReadNow(path);
    Digest(read);
    return read;
  }
  const std::string key = Key(path);
  auto found = open_reads->files.find(key);
  if (found == open_reads->files.end()) {
    // The first reading: a file beyond the budget was digested while it was read.
    FileRead read = ReadFileOnce(path);
    Digest(read);
    found = open_reads->files.find(key);
    if (found != open_reads->files.end() && !read.error) found->second.sha256 = read.sha256;
    return read;
  }
  FileRead& kept = found->second;
  if (kept.error) return kept;
  if (kept.text != nullptr) {
    Digest(kept);
    return kept;
  }
  // Its bytes were not kept and the caller wants them: read again, its digest kept once.
  FileRead read = ReadNow(path);
  Digest(read);
  if (kept.sha256.empty()) kept.sha256 = read.sha256;
  return read;
}

FileRead DigestOnlyOnce(const std::string& path) {
  if (open_reads != nullptr) {
    auto found = open_reads->files.find(Key(path));
    if (found != open_reads->files.end() && !found->second.sha256.empty()) return found->second;
  }
  return DigestOnce(path);
}

std::shared_ptr<const std::string> ReadTextOnce(const std::string& path) {
  FileRead read = ReadFileOnce(path);
  if (read.error) throw *read.error;
  return read.text;
}

std::shared_ptr<const std::string> ReadTextIfExistsOnce(const std::string& path) {
  FileRead read = ReadFileOnce(path);
  if (read.error && base::IsNotExist(*read.error)) return nullptr;
  if (read.error) throw *read.error;
  return read.text;
}

std::any* RememberedSlot(const std::string& key) {
  return open_reads == nullptr ? nullptr : &open_reads->answers[key];
}

}  // namespace vellora::livereplay::contract
