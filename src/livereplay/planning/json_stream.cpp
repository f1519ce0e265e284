#include "livereplay/planning/json_stream.h"

#include <nlohmann/json.hpp>
#include <string>

#include "jsonx/writer.h"

namespace vellora::livereplay::planning {
namespace {

// The buffer goes out in pieces of about this size.
constexpr size_t kStreamPiece = 64 * 1024;

}  // namespace

void JSONStream::End() {
  const bool ended = levels_.empty();
  if (ended) buffer_.push_back('\n');
  Flush(ended);
}

void JSONStream::Flush(bool ended) {
  if (!ended && buffer_.size() < kStreamPiece) return;
  out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  buffer_.clear();
}

void JSONStream::Next() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (!level.empty) buffer_.push_back(',');
  level.empty = false;
  buffer_.push_back('\n');
  buffer_.append(static_cast<size_t>(depth()) * 2, ' ');
}

void JSONStream::Open(char bracket) {
  Next();
  buffer_.push_back(bracket);
  levels_.push_back({bracket == '{' ? '}' : ']'});
}

void JSONStream::Key(std::string_view key) {
  Next();
  jsonx::AppendText(buffer_, key);
  buffer_.append(": ");
  after_key_ = true;
}

void JSONStream::Value(const nlohmann::ordered_json& value) {
  Next();
  jsonx::AppendJson(buffer_, value, jsonx::WriteOptions{2, true, false, depth()});
  End();
}

void JSONStream::Text(std::string_view text) {
  Next();
  buffer_.append(text);
  End();
}

void JSONStream::Close() {
  const Level level = levels_.back();
  levels_.pop_back();
  if (!level.empty) {
    buffer_.push_back('\n');
    buffer_.append(static_cast<size_t>(depth()) * 2, ' ');
  }
  buffer_.push_back(level.close);
  End();
}

void JSONStream::PutText(std::string_view key, std::string_view value) {
  Key(key);
  Next();
  jsonx::AppendText(buffer_, value);
}

void JSONStream::PutInt(std::string_view key, int64_t value) {
  Key(key);
  Next();
  buffer_.append(std::to_string(value));
}

void JSONStream::PutBool(std::string_view key, bool value) {
  Key(key);
  Next();
  buffer_.append(value ? "true" : "false");
}

void JSONStream::PutTexts(std::string_view key, const std::vector<std::string>& values) {
  Key(key);
  OpenList();
  for (const std::string& value : values) {
    Next();
    jsonx::AppendText(buffer_, value);
  }
  Close();
}

}  // namespace vellora::livereplay::planning
