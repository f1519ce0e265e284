#include "livereplay/planning/json_stream.h"

#include <nlohmann/json.hpp>
#include <string>

#include "jsonx/writer.h"

namespace vellora::livereplay {

void JSONStream::Next() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (!level.empty) out_.put(',');
  level.empty = false;
  out_.put('\n');
  out_ << std::string(levels_.size() * 2, ' ');
}

void JSONStream::Open(char bracket) {
  Next();
  out_.put(bracket);
  levels_.push_back({bracket == '{' ? '}' : ']'});
}

void JSONStream::Key(std::string_view key) {
  Next();
  jsonx::Print(out_, nlohmann::ordered_json(key), jsonx::WriteOptions{2, true, false});
  out_ << ": ";
  after_key_ = true;
}

void JSONStream::Value(const nlohmann::ordered_json& value) {
  Next();
  jsonx::Print(out_, value, jsonx::WriteOptions{2, true, false, depth()});
  if (levels_.empty()) out_.put('\n');
}

void JSONStream::Text(std::string_view text) {
  Next();
  out_ << text;
  if (levels_.empty()) out_.put('\n');
}

void JSONStream::Close() {
  const Level level = levels_.back();
  levels_.pop_back();
  if (!level.empty) {
    out_.put('\n');
    out_ << std::string(levels_.size() * 2, ' ');
  }
  out_.put(level.close);
  if (levels_.empty()) out_.put('\n');
}

}  // namespace vellora::livereplay
