// Every view that shows server text, over the realistic shapes that cost most, through the entry
// points the previous release has too (so this file builds against it unchanged and the figures
// stand side by side): the message door (`view:0`), the registrar log view (`view:1`), `get config`
// on a text setting (`view:2`), and the server-text door as pulled files pass it, with three issued
// values registered (`view:3`). Shapes, 4 MiB each:
//   - `shape:0` an HTML page dense with character references (names, numbers, hex), a credential
//     pair in one line of eight;
//   - `shape:1` an answer whose members hold JSON texts (a list of records, each with a payload that
//     is a JSON text with name/value pairs and an escaped address);
//   - `shape:2` redirect-loop lines whose address is encoded again at every hop (eight levels), as
//     a proxy's log prints them.
// Aim: each view within 1.3 times the previous release on every shape.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "config/config.h"
#include "modules/config_commands.h"
#include "modules/log_redaction.h"
#include "secrets/secrets.h"

namespace vellora::bench {
namespace {

constexpr size_t kBytes = 4u << 20;

std::string HtmlPage() {
  std::string page = "<html><body><table>\n";
  for (int i = 0; page.size() < kBytes; ++i) {
    page += "<tr><td>Caf&eacute; &amp; Cr&egrave;me &#8212; &#x4E2D;&#25991; &lt;b&gt;row " + std::to_string(i) +
            "&lt;/b&gt; &quot;quoted&quot; &#39;single&#39; &nbsp;&copy;2026</td></tr>\n";
    if (i % 8 == 0) page += "<tr><td>password=&quot;Pw-" + std::to_string(i) + "-Heron&quot; &amp;token=tk" +
                            std::to_string(i) + "</td></tr>\n";
  }
  return page + "</table></body></html>\n";
}

std::string HeldJsonAnswer() {
  nlohmann::json items = nlohmann::json::array();
  std::string size_of;
  for (int i = 0; size_of.size() < kBytes; ++i) {
    const nlohmann::json payload = {
        {"env", {{{"name", "LOG_LEVEL"}, {"value", "info"}}, {{"name", "DB_HOST"}, {"value", "db.internal"}}}},
        {"callback", "https://app.example.com/orders/" + std::to_string(i) + "?page=2&sort=asc"},
        {"note", "record " + std::to_string(i) + " kept \"as is\" with a tab\there"}};
    items.push_back({{"id", i}, {"payload", payload.dump()}});
    size_of.append(items.back().dump());
  }
  return nlohmann::json{{"items", items}}.dump();
}

std::string RedirectLoop() {
  std::string log;
  for (int i = 0; log.size() < kBytes; ++i) {
    std::string address = "https://app.example.com/cb?state=s" + std::to_string(i);
    for (int level = 0; level < 8; ++level) {
      std::string encoded;
      for (char c : address) {
        if (c == ':' || c == '/' || c == '?' || c == '=' || c == '&' || c == '%') {
          static constexpr char kHex[] = "0123456789ABCDEF";
          encoded += '%';
          encoded += kHex[static_cast<unsigned char>(c) >> 4];
          encoded += kHex[static_cast<unsigned char>(c) & 15];
        } else {
          encoded += c;
        }
      }
      address = "https://login.example.com/authorize?next=" + encoded;
    }
    log += "2026-03-04T10:22:31Z 302 GET " + address + " -> redirect loop detected\n";
  }
  return log;
}

const std::string& Shape(int64_t shape) {
  static const std::string kShapes[] = {HtmlPage(), HeldJsonAnswer(), RedirectLoop()};
  return kShapes[shape];
}

void BM_Views(benchmark::State& state) {
  const std::string& text = Shape(state.range(1));
  secrets::Forget();
  if (state.range(0) == 3) {
    for (const char* value : {"tk_7Lq9Wm2Zr4Tp8Vn3", "ghs_Lq9Wm2Zr7Tp4Vn8Wq3", "AcTok-Kestrel-5531"})
      secrets::Register(value, secrets::Kind::kIssued);
  }
  const config::Config setting(nlohmann::json{{"platformMode", "meridane"}, {"note", text}});
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0:
        benchmark::DoNotOptimize(secrets::Message(text));
        break;
      case 1:
        benchmark::DoNotOptimize(modules::RedactApiRegistrarLogString(text));
        break;
      case 2:
        benchmark::DoNotOptimize(modules::RedactConfigForDisplay(setting));
        break;
      default:
        benchmark::DoNotOptimize(secrets::ServerText(text));
        break;
    }
  }
  secrets::Forget();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_Views)
    ->ArgNames({"view", "shape"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vellora::bench
