// The cost of the two doors where texts are hostile or awkward for them, each against the same
// work on an ordinary text in the same run (run them interleaved: --benchmark_enable_random_interleaving).
//   - BM_PatternSet: the secret patterns (the message door's second step) over 1 MB of "xtoken:"
//     repeated (a lead word glued to a letter at every seventh byte, shape 1), against 1 MB of prose
//     (shape 0). Aim: within 1.5 times the prose. The other shapes are the ones a search from every
//     lead word, or a search again inside a refused match, would make quadratic: at 4 MiB each must
//     take about four times its 1 MiB. Addresses with user information (shapes 12, 13) too.
//   - BM_AddressStarts: the patterns (mode 0) and the learning of address credentials (mode 1)
//     over "a://b:" repeated, 16 KiB to 1 MiB. Aim: linear.
//   - BM_RegisteredRun: one registered value written back to back (1, 4 and 16 MiB) through the
//     server-text door whole (mode 0), streamed in 64 KiB pieces (mode 1), and the message door
//     (mode 2). Aim: 16 MiB within about sixteen times 1 MiB.
//   - BM_MessageDoor: the message door over prose (shape 0) and a page dense with spelt names
//     (shape 1), 1, 4 and 16 MiB. Aim: linear.
//   - BM_AmpersandText: texts with many "&" through both doors, with issued values registered and
//     a chosen password holding "&", "<" and quotes (`password:1`) or without it: query strings
//     (shape 1, no "&" begins a reference), an HTML page dense with character references (shape
//     2), against prose without any (shape 0), 1, 4 and 16 MiB. Aim: linear, near main's cost.
//   - BM_EscapeDenseAnswer: a 33 MB answer of Java sources inside JSON strings (a backslash every
//     few bytes) through the server-text door and printed, with no, 3 or 300 issued credentials.
//     Aim: 3 and 300 within 1.3 times none.
//   - BM_HeldText: text held in text through the server-text door with 3 issued credentials, 1, 4
//     and 16 MiB: the escape-dense answer held once more as JSON text (shape 0, every quoted text
//     read again one level down), and words percent-encoded twice (shape 1). Aim: linear.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <ostream>
#include <streambuf>
#include <string>

#include "jsonx/jsonx.h"
#include "jsonx/writer.h"
#include "secrets/patterns.h"
#include "secrets/secrets.h"

namespace vellora::bench {
namespace {

std::string Repeated(std::string_view piece, size_t bytes) {
  std::string text;
  text.reserve(bytes + piece.size());
  while (text.size() < bytes) text += piece;
  return text;
}

// Texts the pattern set reads, by shape: prose, and texts dense with what its search looks at.
struct PatternShape {
  const char* label;
  std::string_view piece;  // repeated to the size
};
constexpr PatternShape kPatternShapes[] = {
    {"prose", "The quick brown fox keeps the records of every account in plain words, 42 of them. "},
    {"xtoken", "xtoken:"},                // a lead word glued to a letter before it
    {"tokens", "token"},                  // a lead word repeated without a separator
    {"password=", "password="},           // one query pair whose value runs to the end
    {"quotes", "\"token\":\"'\"'"},        // JSON pairs and quotes, one after the other
    {"escapes", "\\u0074oken\\u003a%3D"},  // a lead word and separators spelled as escapes
    {"backslashes", "\\\\\\\\"},         // escaped backslashes only
    {"token: x", "token: x "},            // a name and a value every nine bytes, each replaced
    {"a://b:", "a://b:"},                 // address starts without an "@"
    {"Bearer ", "Bearer "},               // scheme words run together
    {"near misses", "passwort: tokenize, secretary keyboard=monkey "},  // names that are none
    {"spelt names", "pass\\u0077ord=&quot;x&lt;token&gt;y\\n"},   // names and quotes spelt as escapes
    {"a://u:p@h ", "a://u:p@h "},        // addresses each with user information, each replaced
    {"a://b@", "a://b@"},                // one address whose user information holds every other "://"
};

void BM_PatternSet(benchmark::State& state) {
  const PatternShape& shape = kPatternShapes[state.range(0)];
  state.SetLabel(shape.label);
  const std::string text = Repeated(shape.piece, static_cast<size_t>(state.range(1)) << 20);
  for (auto _ : state) benchmark::DoNotOptimize(secrets::RedactPatterns(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// Each shape at 1 and 4 MiB: the time must grow with the size, not faster.
BENCHMARK(BM_PatternSet)
    ->ArgNames({"shape", "MiB"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, {1, 4, 16}})
    ->Unit(benchmark::kMillisecond);

// Address starts without an "@" ("a://b:" over and over), in KiB: the text a search from every
// "://" to the next blank would read again and again. Mode 0: the patterns; mode 1: learning the
// credentials of a configuration value holding it (what `get config` does first).
void BM_AddressStarts(benchmark::State& state) {
  const std::string text = Repeated("a://b:", static_cast<size_t>(state.range(1)) << 10);
  for (auto _ : state) {
    if (state.range(0) == 0) {
      benchmark::DoNotOptimize(secrets::RedactPatterns(text));
    } else {
      secrets::RegisterAddressCredentials(text);
    }
  }
  secrets::Forget();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_AddressStarts)
    ->ArgNames({"mode", "KiB"})
    ->ArgsProduct({{0, 1}, {16, 64, 256, 1024}})
    ->Unit(benchmark::kMillisecond);

void BM_RegisteredRun(benchmark::State& state) {
  const std::string value = "eyJhbGciOiJIUzI1NiJ9.run-of-one-value";
  const std::string text = Repeated(value, static_cast<size_t>(state.range(1)) << 20);
  secrets::Forget();
  secrets::Register(value, secrets::Kind::kIssued);
  benchmark::DoNotOptimize(secrets::ServerText(std::string("x")));  // builds the automaton outside the timing
  for (auto _ : state) {
    size_t out = 0;
    if (state.range(0) == 0) {
      out = secrets::ServerText(std::string_view(text)).size();
    } else if (state.range(0) == 1) {
      secrets::ServerTextFilter filter([&](std::string_view piece) { out += piece.size(); });
      for (size_t at = 0; at < text.size(); at += 64 << 10) filter.Write(std::string_view(text).substr(at, 64 << 10));
      filter.Finish();
    } else {
      out = secrets::Message(text).size();
    }
    benchmark::DoNotOptimize(out);
  }
  secrets::Forget();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_RegisteredRun)
    ->ArgNames({"mode", "MiB"})
    ->ArgsProduct({{0, 1, 2}, {1, 4, 16}})
    ->Unit(benchmark::kMillisecond);

void BM_MessageDoor(benchmark::State& state) {
  constexpr std::string_view kPage =
      "<tr><td>pass\\u0077ord=&quot;x1&quot;</td><td>&lt;token&gt;t2&lt;/token&gt;</td><td>Authorization: "
      "Bearer b3</td><td>api_key=k4&amp;n=5</td></tr>\n";
  const std::string text = Repeated(state.range(0) == 0 ? kPatternShapes[0].piece : kPage,
                                    static_cast<size_t>(state.range(1)) << 20);
  for (auto _ : state) benchmark::DoNotOptimize(secrets::Message(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_MessageDoor)
    ->ArgNames({"shape", "MiB"})
    ->ArgsProduct({{0, 1}, {1, 4, 16}})
    ->Unit(benchmark::kMillisecond);

// Texts with many "&": prose without one, query strings (no "&" begins a reference), and an HTML
// page whose quotes, apostrophes, angle brackets and ampersands are character references, named
// and numeric.
constexpr std::string_view kAmpersandShapes[] = {
    kPatternShapes[0].piece,
    "GET /api/v1/records?page=3&size=50&sort=name&order=asc&fields=id,name&q=acme%20corp&lang=de HTTP/1.1\n",
    "<tr><td>O&#39;Brien &amp; Sons</td><td>&lt;b&gt;&quot;Acme&quot;&lt;/b&gt;</td><td>it&#x27;s 5 &gt; 4"
    "</td><td>&#8364; 12&nbsp;000</td></tr>\n",
};

void BM_AmpersandText(benchmark::State& state) {
  const std::string text =
      Repeated(kAmpersandShapes[state.range(0)], static_cast<size_t>(state.range(3)) << 20);
  secrets::Forget();
  for (std::string_view issued : {"eyJhbGciOiJIUzI1NiJ9.access-token-of-the-bench", "AcTok-Kestrel-5531"})
    secrets::Register(issued, secrets::Kind::kIssued);
  if (state.range(2) == 1) secrets::Register("Pw&<Lynx'42\">x", secrets::Kind::kChosen);
  benchmark::DoNotOptimize(secrets::ServerText(std::string("x")));  // builds the automata outside the timing
  benchmark::DoNotOptimize(secrets::Message("x"));
  for (auto _ : state) {
    if (state.range(1) == 0) {
      benchmark::DoNotOptimize(secrets::ServerText(std::string_view(text)));
    } else {
      benchmark::DoNotOptimize(secrets::Message(text));
    }
  }
  secrets::Forget();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_AmpersandText)
    ->ArgNames({"shape", "door", "password", "MiB"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1}, {1, 4, 16}})
    ->Unit(benchmark::kMillisecond);

// Java sources as a server sends them inside JSON strings: every line break, tab, quote and
// backslash escaped.
std::string EscapeDenseAnswer(size_t bytes) {
  const std::string source =
      "package com.example.crm;\n\nimport java.util.List;\n\n/**\n * Checks an account's \"status\" "
      "before it is saved.\n */\npublic class AccountCheck {\n\tprivate static final String PATTERN = "
      "\"^[A-Z]\\\\w+$\";\n\n\tpublic boolean check(String name, List<String> tags) {\n\t\tif (name == "
      "null) {\n\t\t\treturn false;\n\t\t}\n\t\tString path = \"a/b/c\\\\d\";\n\t\treturn "
      "name.matches(PATTERN) && !tags.contains(\"blocked\");\n\t}\n}\n";
  std::string escaped;
  vellora::jsonx::AppendText(escaped, source, false);
  std::string answer = R"({"result":true,"data":[)";
  for (int i = 0; answer.size() < bytes; ++i) {
    if (i > 0) answer += ",";
    answer += fmt::format(R"({{"path":"classes/AccountCheck{}.java","source":{}}})", i, escaped);
  }
  return answer + "]}";
}

class NullBuffer : public std::streambuf {
 protected:
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

void BM_EscapeDenseAnswer(benchmark::State& state) {
  static const std::string answer = EscapeDenseAnswer(33u << 20);
  const auto credentials = static_cast<int>(state.range(0));
  secrets::Forget();
  for (int i = 0; i < credentials; ++i)
    secrets::Register(fmt::format("eyJhbGciOiJIUzI1NiJ9.tok{:04d}-of-the-bench", i), secrets::Kind::kIssued);
  benchmark::DoNotOptimize(secrets::ServerText(std::string("x")));  // builds the automaton outside the timing
  NullBuffer null;
  std::ostream out(&null);
  for (auto _ : state) {
    std::string body = answer;  // the transport hands the door a body of its own
    body = secrets::ServerText(std::move(body));
    jsonx::Print(out, jsonx::Parse(body));
  }
  secrets::Forget();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(answer.size()));
}

BENCHMARK(BM_EscapeDenseAnswer)
    ->ArgName("credentials")
    ->Arg(0)
    ->Arg(3)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond);

void BM_HeldText(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(1)) << 20;
  std::string text;
  if (state.range(0) == 0) {
    text = nlohmann::json({{"data", EscapeDenseAnswer(bytes)}}).dump();
  } else {
    text = Repeated("GET /cb?next=https%253A%252F%252Fh%252Fx%253Ft%253Dv%2526u%253D1 HTTP/1.1\n", bytes);
  }
  secrets::Forget();
  for (int i = 0; i < 3; ++i)
    secrets::Register(fmt::format("eyJhbGciOiJIUzI1NiJ9.tok{:04d}-of-the-bench", i), secrets::Kind::kIssued);
  benchmark::DoNotOptimize(secrets::ServerText(std::string("x")));  // builds the automaton outside the timing
  for (auto _ : state) benchmark::DoNotOptimize(secrets::ServerText(std::string_view(text)));
  secrets::Forget();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_HeldText)
    ->ArgNames({"shape", "MiB"})
    ->ArgsProduct({{0, 1}, {1, 4, 16}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vellora::bench
