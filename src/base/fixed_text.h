// Text of at most N bytes held inside the object, for the fields of large constant tables. A
// table of string_views is a table of addresses: in a position-independent program the loader
// rewrites every page of it at each start, whether the command reads the table or not. A table of
// FixedText holds no address, stays in read-only data and costs nothing until it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vellora::base {

template <std::size_t N>
class FixedText {
  static_assert(N <= 255, "the length is kept in one byte");

 public:
  // From a string literal only, while the table is compiled; one longer than N does not compile.
  template <std::size_t M>
  consteval FixedText(const char (&text)[M]) : size_(static_cast<std::uint8_t>(M - 1)) {
    static_assert(M >= 1 && M - 1 <= N, "text longer than its table field: widen the field");
    if constexpr (M - 1 <= N)
      for (std::size_t i = 0; i + 1 < M; ++i) text_[i] = text[i];
  }

  constexpr std::string_view view() const { return {text_, size_}; }
  constexpr operator std::string_view() const { return view(); }
  constexpr bool empty() const { return size_ == 0; }
  constexpr std::size_t size() const { return size_; }

  friend constexpr bool operator==(const FixedText& a, std::string_view b) { return a.view() == b; }
  // Printed as its text, on any stream that prints a string_view.
  template <class Stream>
  friend auto operator<<(Stream& out, const FixedText& t) -> decltype(out << std::string_view()) {
    return out << t.view();
  }

 private:
  char text_[N] = {};
  std::uint8_t size_ = 0;
};

}  // namespace vellora::base
