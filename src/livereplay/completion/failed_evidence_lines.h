// The completion audit's failed evidence lines read once each: a line is cut into views (its
// parts, issue family and evidence file), the repair queue keys its issue asks for are looked up
// once per evidence file name and family, and the line is added to tallies that count what the
// failed evidence summary and the repair plans count. An audit of a large manifest tallies every
// line twice (for the whole audit and for its domain) without copying or re-cutting it. Pure:
// nothing here reads or writes a file or throws.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "livereplay/contract/catalog.h"
#include "livereplay/import/repair_queues.h"

namespace vellora::livereplay::completion {

// An open-addressing table of positions, for sets and maps keyed by views: the caller keeps the
// entries, hashes them and says which filed entry is the same as a new one.
class CompletionPositionTable {
 public:
  explicit CompletionPositionTable(size_t expected = 0);

  // Asks for the memory where `hash` is looked for, ahead of the look.
  void Prefetch(uint64_t hash) const {
    const auto h = static_cast<uint32_t>(hash ^ (hash >> 32));
    __builtin_prefetch(&slots_[h & (slots_.size() - 1)]);
  }

  // The position filed under `hash` whose entry `same(position)` accepts; else `fresh`, filed now.
  template <class Same>
  uint32_t FindOrAdd(uint64_t hash, uint32_t fresh, const Same& same) {
    if (2 * (filed_ + 1) > slots_.size()) Grow();
    const auto h = static_cast<uint32_t>(hash ^ (hash >> 32));
    const size_t mask = slots_.size() - 1;
    for (size_t at = h & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.position == kFree) {
        slot = {fresh, h};
        ++filed_;
        return fresh;
      }
      if (slot.hash == h && same(slot.position)) return slot.position;
    }
  }

 private:
  static constexpr uint32_t kFree = UINT32_MAX;
  struct Slot {
    uint32_t position = kFree;
    uint32_t hash = 0;
  };
  void Grow();

  std::vector<Slot> slots_;
  size_t filed_ = 0;
};

// The repair queue keys issues ask for, each filed once under a small number.
class CompletionRepairQueueKeyTable {
 public:
  struct Key {
    std::string type;
    std::string section;
    std::string queue;  // "type/section"; "" when either is blank
  };

  // Where the numbers of some keys lie: ids() at [first, end).
  struct Range {
    uint32_t first = 0;
    uint32_t end = 0;
  };

  // The numbers of CompletionRepairQueueKeys(issue), for an issue of `family` naming the evidence
  // file `path` (not blank). `path` and `family` must stay readable while this table is used.
  Range For(std::string_view path, std::string_view family, std::string_view issue);
  std::span<const uint32_t> ids(Range range) const {
    return std::span<const uint32_t>(known_ids_).subspan(range.first, range.end - range.first);
  }

  const Key& key(uint32_t id) const { return keys_[id]; }
  size_t size() const { return keys_.size(); }

 private:
  uint32_t Id(std::string type, std::string section);

  std::vector<Key> keys_;
  std::map<std::pair<std::string, std::string>, uint32_t> ids_;
  // The keys of each (evidence file name, family) met so far, their numbers in knownIds_.
  struct Known {
    std::string_view name;
    std::string_view family;
    Range ids;
  };
  std::vector<Known> known_;
  std::vector<uint32_t> known_ids_;
  CompletionPositionTable known_table_;
};

// A line cut as CompletionFailedEvidenceParts cuts it, as views into the line, with what its
// issue names.
struct CompletionFailedEvidenceLine {
  std::string_view text;  // the line trimmed
  std::string_view domain;
  std::string_view operation;
  std::string_view issue;
  std::string_view family;                    // EvidenceImportIssueFamily of the issue
  std::string_view path;                      // CompletionFailedEvidenceArtifactPath of the issue
  CompletionRepairQueueKeyTable::Range keys;  // the issue's repair queue keys
  // Hashes of the text and of the (domain, operation) pair, made once for every table the line
  // goes into.
  uint64_t textHash = 0;
  uint64_t pairHash = 0;
};

// The line cut into views; keys left empty.
CompletionFailedEvidenceLine CutCompletionFailedEvidence(std::string_view line);
// The line cut into views, its keys looked up in `keys`.
CompletionFailedEvidenceLine ReadCompletionFailedEvidence(std::string_view line,
                                                          CompletionRepairQueueKeyTable& keys);

// CompletionFailedEvidenceArtifactPath, as a view into `issue`.
std::string_view CompletionFailedEvidenceArtifactPathView(std::string_view issue);

// The last element of an evidence file's path without its ".json" ending.
std::string_view CompletionEvidenceFileName(std::string_view path);

// CompletionRepairQueueKeys for an issue whose evidence file is of `type` (normalised, not blank);
// none for a normalized diff, which has no capture source.
std::vector<std::pair<std::string, std::string>> CompletionRepairQueueKeysOf(const std::string& type,
                                                                             std::string_view issue);

// The lines of one (domain, operation) pair: their number, and where the tally lists the keys of
// the queues their issues ask for.
struct CompletionFailedEvidenceGroup {
  static constexpr uint32_t kNoQueues = UINT32_MAX;

  std::string_view domain;
  std::string_view operation;
  uint32_t count = 0;
  uint32_t queues = kNoQueues;
};

// What the failed evidence summary and the repair plan count of a set of lines, added one by one,
// each read with `keys`. The lines' texts must stay readable while the tally is used.
class CompletionFailedEvidenceTally {
 public:
  CompletionFailedEvidenceTally(const CompletionRepairQueueKeyTable& keys, size_t expected);

  void Add(const CompletionFailedEvidenceLine& line);
  // Asks for the memory that adding `line` looks at, ahead of the Add.
  void Prefetch(const CompletionFailedEvidenceLine& line) const { group_table_.Prefetch(line.pairHash); }

  // The lines added.
  int64_t total() const { return total_; }
  // The lines per issue family.
  std::map<std::string, int64_t> Families() const;
  // Per repair queue key asked for, the number of distinct evidence files that ask for it.
  import::RepairPairCounts QueueFiles() const;
  // The groups of the lines that name a domain and an operation, by count descending, then domain,
  // then operation; they point into this tally.
  std::vector<const CompletionFailedEvidenceGroup*> Groups();
  // The keys of the queues a group's issues ask for, one per queue name, by name (keys whose queue
  // name is "" left out); after Groups.
  std::span<const uint32_t> Queues(const CompletionFailedEvidenceGroup& group) const {
    if (group.queues == CompletionFailedEvidenceGroup::kNoQueues) return {};
    return queue_lists_[group.queues];
  }

  const CompletionRepairQueueKeyTable& keys() const { return keys_; }

 private:
  const CompletionRepairQueueKeyTable& keys_;
  int64_t total_ = 0;
  std::vector<std::pair<std::string_view, int64_t>> families_;
  CompletionPositionTable family_table_;
  size_t last_family_ = 0;  // most lines have the family of the line before
  std::vector<CompletionFailedEvidenceGroup> groups_;
  CompletionPositionTable group_table_;
  std::vector<std::vector<uint32_t>> queue_lists_;           // few groups' issues ask for queues
  std::vector<int64_t> queue_files_;                         // by key
  std::vector<std::pair<uint32_t, std::string_view>> seen_;  // (key, evidence file) counted
  CompletionPositionTable seen_table_;
};

// Lines trimmed, each text once, blank ones left out, in the order first added.
class CompletionDistinctLines {
 public:
  explicit CompletionDistinctLines(size_t expected);
  // Adds `text` (trimmed) unless it is blank or added before; true when added.
  bool Add(std::string_view text);
  // The same for the text of a line read.
  bool Add(const CompletionFailedEvidenceLine& line) { return Add(line.text, line.textHash); }
  // Asks for the memory that adding `line` looks at, ahead of the Add.
  void Prefetch(const CompletionFailedEvidenceLine& line) const { table_.Prefetch(line.textHash); }
  // The texts added; this list is left empty.
  contract::StringList Take() { return std::move(texts_); }

 private:
  bool Add(std::string_view trimmed, uint64_t hash);

  contract::StringList texts_;
  CompletionPositionTable table_;
};

}  // namespace vellora::livereplay::completion
