/*
 * Cuts failed evidence lines into views, finds the repair queue keys their issues ask for, and
 * counts them by family, queue and operation. A line goes through ReadCompletionFailedEvidence,
 * which fills its keys from the shared key table, and then into one or more tallies, which store
 * only views and key numbers. The sets and maps keyed by views share one pattern: the entries lie
 * in a vector, a position table finds them by hash, and a new entry must be appended at exactly
 * the position just filed. Groups puts the queue lists in order, so it runs after the last Add and
 * before Queues.
 */
#include "livereplay/completion/failed_evidence_lines.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "base/unicode.h"
#include "livereplay/contract/layout.h"
#include "livereplay/evidence/sections.h"

namespace vellora::livereplay::completion {
namespace {

// Used both to recognise an evidence file and to cut its ending off, so the two cannot disagree.
constexpr std::string_view kEvidenceFileEnding = ".json";

// Equal hashes are never taken as equal texts here: each lookup also compares the entries, so a
// collision costs time, not correctness.
uint64_t HashOf(std::string_view text) { return std::hash<std::string_view>()(text); }

// Mixes the two sides differently, so that swapping them, as in domain "a" with operation "b" and
// the reverse, normally gives another hash.
uint64_t HashOf(uint64_t a, uint64_t b) { return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2)); }

bool NamesEvidenceFile(std::string_view text) {
  // The size test must come first: for a text shorter than the ending the subtraction would wrap
  // and substr would throw.
  return text.size() >= kEvidenceFileEnding.size() &&
         text.substr(text.size() - kEvidenceFileEnding.size()) == kEvidenceFileEnding;
}

bool IsIdentityEvidenceSection(const std::string& section) {
  // Fetched on the first call and kept for the life of the process.
  static const contract::StringList kIdentity = evidence::IdentitySections();
  return std::find(kIdentity.begin(), kIdentity.end(), section) != kIdentity.end();
}

// The first 16 bytes of `text` as two numbers that order as the bytes do, short texts padded with
// zero bytes: texts whose numbers differ order as their numbers.
std::pair<uint64_t, uint64_t> LeadingBytes(std::string_view text) {
  unsigned char bytes[16] = {};
  std::memcpy(bytes, text.data(), std::min<size_t>(text.size(), sizeof bytes));
  uint64_t high = 0;
  uint64_t low = 0;
  // The first byte ends up most significant: "ab" gives a high number starting 0x6162 and "b" one
  // starting 0x62, so "ab" comes first as it does in text order. The bytes are unsigned, so those
  // from 0x80 up sort after ASCII.
  for (int i = 0; i < 8; ++i) {
    high = (high << 8) | bytes[i];
    low = (low << 8) | bytes[8 + i];
  }
  return {high, low};
}

}  // namespace

CompletionPositionTable::CompletionPositionTable(size_t expected) {
  // The size stays a power of two, since slots are found by masking with size - 1, and at least
  // twice `expected`, so that many entries fit without growing: 8 gives 16 slots, 9 gives 32.
  size_t size = 16;
  while (size < 2 * expected) size *= 2;
  slots_.resize(size);
}

void CompletionPositionTable::Grow() {
  // The new, doubled vector is made under the name `old` and swapped in, after which `old` holds
  // the filed slots and slots_ is all free.
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  const size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.position == kFree) continue;
    // The stored hash is enough to place an entry again, with no call to the caller's comparison,
    // because filed entries are already distinct. A hash of 21 moves from slot 5 of 16 to slot 21
    // of 32. The number filed does not change.
    size_t at = slot.hash & mask;
    while (slots_[at].position != kFree) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

CompletionRepairQueueKeyTable::Range CompletionRepairQueueKeyTable::For(std::string_view path,
                                                                        std::string_view family,
                                                                        std::string_view issue) {
  // The keys depend only on the file's type and the issue's family: found once per pair.
  const std::string_view name = CompletionEvidenceFileName(path);
  // The position the pair will have in known_ if it is new. FindOrAdd files it at once, so the
  // push_back below must happen before the next lookup.
  const auto fresh = static_cast<uint32_t>(known_.size());
  const uint32_t at = known_table_.FindOrAdd(HashOf(HashOf(name), HashOf(family)), fresh, [&](uint32_t i) {
    return known_[i].name == name && known_[i].family == family;
  });
  if (at != fresh) return known_[at].ids;
  // The range opens at the present end of known_ids_ and closes after the keys are added: with 4
  // numbers there and 2 keys found, it is [4, 6). A name that normalises to nothing leaves an
  // empty range, which is remembered like any other.
  Range ids{static_cast<uint32_t>(known_ids_.size())};
  const std::string type = contract::NormalizeArtifactType(name);
  if (!type.empty()) {
    for (auto& [keyType, section] : CompletionRepairQueueKeysOf(type, issue))
      known_ids_.push_back(Id(std::move(keyType), std::move(section)));
  }
  ids.end = static_cast<uint32_t>(known_ids_.size());
  known_.push_back({name, family, ids});
  return ids;
}

uint32_t CompletionRepairQueueKeyTable::Id(std::string type, std::string section) {
  // The map key is a copy of both strings, which leaves them whole for the queue name and the
  // moves below. The number is the key's index in keys_, so keys_ may only grow at its end.
  auto [it, added] = ids_.try_emplace({type, section}, static_cast<uint32_t>(keys_.size()));
  if (added) {
    const bool named = !base::TrimSpaceView(type).empty() && !base::TrimSpaceView(section).empty();
    std::string queue = named ? type + "/" + section : "";
    keys_.push_back({std::move(type), std::move(section), std::move(queue)});
  }
  return it->second;
}

// Splits at the first ": " and the head at its first "/": "sales/orders: diff failed: out/a.json"
// gives domain "sales", operation "orders", issue "diff failed: out/a.json" and path "out/a.json".
// Without ": " the whole line is the issue; with a head that has no "/", the head is dropped from
// the issue and both names stay empty.
CompletionFailedEvidenceLine CutCompletionFailedEvidence(std::string_view text) {
  CompletionFailedEvidenceLine line;
  line.text = base::TrimSpaceView(text);
  line.issue = line.text;
  if (const size_t colon = line.text.find(": "); colon != std::string_view::npos) {
    const std::string_view head = base::TrimSpaceView(line.text.substr(0, colon));
    line.issue = base::TrimSpaceView(line.text.substr(colon + 2));
    if (const size_t slash = head.find('/'); slash != std::string_view::npos) {
      line.domain = base::TrimSpaceView(head.substr(0, slash));
      line.operation = base::TrimSpaceView(head.substr(slash + 1));
    }
  }
  line.family = import::EvidenceImportIssueFamilyView(line.issue);
  line.path = CompletionFailedEvidenceArtifactPathView(line.issue);
  // Hashed after trimming, so lines that differ only in outer blanks count as the same text.
  line.textHash = HashOf(line.text);
  line.pairHash = HashOf(HashOf(line.domain), HashOf(line.operation));
  return line;
}

CompletionFailedEvidenceLine ReadCompletionFailedEvidence(std::string_view text,
                                                          CompletionRepairQueueKeyTable& keys) {
  CompletionFailedEvidenceLine line = CutCompletionFailedEvidence(text);
  // An issue that names no evidence file keeps the default range, which is empty, so the tally
  // counts no queue for it.
  if (!line.path.empty()) line.keys = keys.For(line.path, line.family, line.issue);
  return line;
}

std::string_view CompletionFailedEvidenceArtifactPathView(std::string_view issue) {
  std::string_view rest = base::TrimSpaceView(issue);
  // The parts after each ":" from the last to the first; the whole text is the first part.
  while (true) {
    // Searching from the end finds the last part that names a file: in "failed: a.json: not found"
    // the part "not found" is passed over and "a.json" returned. Each round cuts off the colon it
    // used, so the loop ends.
    const size_t colon = rest.rfind(':');
    const std::string_view part =
        base::TrimSpaceView(colon == std::string_view::npos ? rest : rest.substr(colon + 1));
    if (NamesEvidenceFile(part)) return part;
    if (colon == std::string_view::npos) return "";
    rest = rest.substr(0, colon);
  }
}

std::string_view CompletionEvidenceFileName(std::string_view path) {
  // Either slash counts as a separator: "out\run/a.json" gives "a". A name without the ending is
  // returned as it is.
  const size_t separator = path.find_last_of("/\\");
  if (separator != std::string_view::npos) path.remove_prefix(separator + 1);
  if (NamesEvidenceFile(path)) path.remove_suffix(kEvidenceFileEnding.size());
  return path;
}

std::vector<std::pair<std::string, std::string>> CompletionRepairQueueKeysOf(const std::string& type,
                                                                             std::string_view issue) {
  std::vector<std::pair<std::string, std::string>> keys;
  // A normalized diff has no capture source: a queue of its sections would hold none. The diff
  // stage writes it (the next commands run it), and a dirty one is mended by capturing a snapshot
  // it compared again (the audit's plans lead with those).
  if (type == "normalized-diff") return keys;
  for (const std::string& raw : import::CompletionFailedEvidenceSections(type, issue)) {
    std::string section = base::TrimSpace(raw);
    // Identity sections get no repair queue of their own, so they are left out along with blank
    // ones.
    if (section.empty() || IsIdentityEvidenceSection(section)) continue;
    keys.emplace_back(type, std::move(section));
  }
  return keys;
}

// Holds a reference to the key table, which must outlive the tally and be the one the lines were
// read with, since the lines carry only its numbers. `expected` sizes the groups alone.
CompletionFailedEvidenceTally::CompletionFailedEvidenceTally(const CompletionRepairQueueKeyTable& keys,
                                                             size_t expected)
    : keys_(keys), group_table_(expected) {
  groups_.reserve(expected);
}

void CompletionFailedEvidenceTally::Add(const CompletionFailedEvidenceLine& line) {
  ++total_;
  // Tries the family of the line before first and hashes only on a change; the bounds test covers
  // the first line, when no family is filed yet.
  if (last_family_ >= families_.size() || families_[last_family_].first != line.family) {
    const auto fresh = static_cast<uint32_t>(families_.size());
    last_family_ = family_table_.FindOrAdd(HashOf(line.family), fresh,
                                           [&](uint32_t i) { return families_[i].first == line.family; });
    if (last_family_ == fresh) families_.emplace_back(line.family, 0);
  }
  ++families_[last_family_].second;

  // A queue counts files, not lines: two lines whose issues ask for the same key about the same
  // path add 1, not 2.
  for (const uint32_t id : keys_.ids(line.keys)) {
    const auto fresh = static_cast<uint32_t>(seen_.size());
    const uint32_t at = seen_table_.FindOrAdd(HashOf(id, HashOf(line.path)), fresh, [&](uint32_t i) {
      return seen_[i].first == id && seen_[i].second == line.path;
    });
    if (at != fresh) continue;
    seen_.emplace_back(id, line.path);
    // Key numbers come from a table other tallies may share, so the first one met here can be
    // high; the gap is filled with zeros, which QueueFiles skips.
    if (queue_files_.size() <= id) queue_files_.resize(id + 1);
    ++queue_files_[id];
  }

  // Lines without a domain or an operation still count in the total, the families and the queue
  // files, but belong to no group.
  if (line.domain.empty() || line.operation.empty()) return;
  const auto fresh = static_cast<uint32_t>(groups_.size());
  const uint32_t at = group_table_.FindOrAdd(line.pairHash, fresh, [&](uint32_t i) {
    return groups_[i].domain == line.domain && groups_[i].operation == line.operation;
  });
  if (at == fresh) groups_.push_back({line.domain, line.operation});
  CompletionFailedEvidenceGroup& group = groups_[at];
  ++group.count;
  for (const uint32_t id : keys_.ids(line.keys)) {
    if (keys_.key(id).queue.empty()) continue;
    if (group.queues == CompletionFailedEvidenceGroup::kNoQueues) {
      // The group keeps an index, not a pointer, because queue_lists_ may move its lists as it
      // grows.
      group.queues = static_cast<uint32_t>(queue_lists_.size());
      queue_lists_.emplace_back();
    }
    std::vector<uint32_t>& queues = queue_lists_[group.queues];
    // Compares key numbers, not queue names; names that coincide are merged later in Groups.
    if (std::find(queues.begin(), queues.end(), id) == queues.end()) queues.push_back(id);
  }
}

std::map<std::string, int64_t> CompletionFailedEvidenceTally::Families() const {
  std::map<std::string, int64_t> out;
  for (const auto& [family, count] : families_) out.emplace(family, count);
  return out;
}

// Qualified from livereplay: clang-format reads a line that starts with "import" as a module import.
livereplay::import::RepairPairCounts CompletionFailedEvidenceTally::QueueFiles() const {
  livereplay::import::RepairPairCounts out;
  for (uint32_t id = 0; id < queue_files_.size(); ++id) {
    if (queue_files_[id] > 0)
      out.emplace(std::pair(keys_.key(id).type, keys_.key(id).section), queue_files_[id]);
  }
  return out;
}

// Sorts and thins the queue lists in place, which is why it is not const. The pointers returned
// lead into groups_, so an Add that makes that vector grow leaves them dangling.
std::vector<const CompletionFailedEvidenceGroup*> CompletionFailedEvidenceTally::Groups() {
  for (std::vector<uint32_t>& queues : queue_lists_) {
    auto name = [&](uint32_t id) -> const std::string& { return keys_.key(id).queue; };
    std::sort(queues.begin(), queues.end(), [&](uint32_t a, uint32_t b) { return name(a) < name(b); });
    // Two keys may spell one name ("a/b" + "c" and "a" + "b/c"): the name is listed once.
    queues.erase(
        std::unique(queues.begin(), queues.end(), [&](uint32_t a, uint32_t b) { return name(a) == name(b); }),
        queues.end());
  }
  // The list returned is made first, so that the room of the work lists below, made after it and
  // freed on return, goes to what the caller makes next.
  std::vector<const CompletionFailedEvidenceGroup*> out;
  out.reserve(groups_.size());

  // Sorted by numbers made ahead, as most comparisons end there: count and the domain's rank among
  // the domains, then the operation's leading bytes.
  std::vector<std::string_view> domains;
  CompletionPositionTable domain_table;
  std::vector<uint32_t> domain_of(groups_.size());
  for (size_t i = 0; i < groups_.size(); ++i) {
    const std::string_view domain = groups_[i].domain;
    const auto fresh = static_cast<uint32_t>(domains.size());
    domain_of[i] =
        domain_table.FindOrAdd(HashOf(domain), fresh, [&](uint32_t d) { return domains[d] == domain; });
    if (domain_of[i] == fresh) domains.push_back(domain);
  }
  std::vector<uint32_t> by_name(domains.size());
  for (uint32_t d = 0; d < by_name.size(); ++d) by_name[d] = d;
  std::sort(by_name.begin(), by_name.end(), [&](uint32_t a, uint32_t b) { return domains[a] < domains[b]; });
  // Turns the sorted order into a rank per domain: domains met as "ops", "api" give by_name {1, 0}
  // and rank {1, 0}, so "api" ranks first.
  std::vector<uint32_t> rank(domains.size());
  for (uint32_t r = 0; r < by_name.size(); ++r) rank[by_name[r]] = r;

  struct Order {
    uint64_t major;  // count descending, then domain rank
    uint64_t high;
    uint64_t low;
    const CompletionFailedEvidenceGroup* group;
  };
  std::vector<Order> orders;
  orders.reserve(groups_.size());
  for (size_t i = 0; i < groups_.size(); ++i) {
    const CompletionFailedEvidenceGroup& g = groups_[i];
    const auto [high, low] = LeadingBytes(g.operation);
    orders.push_back({(uint64_t{UINT32_MAX - g.count} << 32) | rank[domain_of[i]], high, low, &g});
  }
  std::sort(orders.begin(), orders.end(), [](const Order& a, const Order& b) {
    if (a.major != b.major) return a.major < b.major;
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    // Reached when the operations agree in their first 16 padded bytes. An equal major means the
    // same domain, and each pair has one group, so two different groups never tie and the order is
    // fixed.
    return a.group->operation < b.group->operation;
  });
  for (const Order& order : orders) out.push_back(order.group);
  return out;
}

namespace {

// Reserves space without adding entries, so positions still start at 0.
contract::StringList WithRoom(size_t size) {
  contract::StringList list;
  list.reserve(size);
  return list;
}

}  // namespace

// The list, which stays, is made before the table, which goes: what is freed then lies together
// with what the caller frees after it.
CompletionDistinctLines::CompletionDistinctLines(size_t expected)
    : texts_(WithRoom(expected)), table_(expected) {}

// Trims before hashing, so that a text added here matches the same text added from a line, whose
// hash was made from its trimmed form.
bool CompletionDistinctLines::Add(std::string_view text) {
  text = base::TrimSpaceView(text);
  return Add(text, HashOf(text));
}

// `hash` must be HashOf of this very text; any other value could let a repeat through. The table
// files the position first, and the text then has to be appended there.
bool CompletionDistinctLines::Add(std::string_view trimmed, uint64_t hash) {
  if (trimmed.empty()) return false;
  const auto fresh = static_cast<uint32_t>(texts_.size());
  if (table_.FindOrAdd(hash, fresh, [&](uint32_t i) { return texts_[i] == trimmed; }) != fresh) return false;
  texts_.emplace_back(trimmed);
  return true;
}

}  // namespace vellora::livereplay::completion
