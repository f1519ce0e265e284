#include "base/secrets.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

namespace vellora::base {
namespace {

// Registers the given values afresh and forgets them at the end of the test.
class Registered {
 public:
  explicit Registered(std::initializer_list<std::string_view> values) {
    ForgetSecrets();
    for (std::string_view v : values) RegisterSecret(v);
  }
  ~Registered() { ForgetSecrets(); }
};

// `text` through a SecretFilter, cut before each offset of `cuts`.
std::string Filtered(std::string_view text, const std::vector<size_t>& cuts = {}) {
  std::string out;
  SecretFilter filter([&](std::string_view piece) { out.append(piece); });
  size_t at = 0;
  for (size_t cut : cuts) {
    filter.Write(text.substr(at, cut - at));
    at = cut;
  }
  filter.Write(text.substr(at));
  filter.Finish();
  return out;
}

// The plain reading of the rule: leftmost first, the longest value at one place first.
std::string Reference(std::string_view text, std::vector<std::string> values) {
  std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  std::string out;
  for (size_t i = 0; i < text.size();) {
    bool hit = false;
    for (const std::string& v : values) {
      if (text.substr(i, v.size()) == v) {
        out += kSecretMarker;
        i += v.size();
        hit = true;
        break;
      }
    }
    if (!hit) out.push_back(text[i++]);
  }
  return out;
}

TEST(SecretsTest, ValuesAreReplacedWherever) {
  Registered secrets{"tok-123456", "tok-123456-long", "hunter22", "  padded-secret  ", "short"};
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"alone", "tok-123456", "<redacted>"},
      {"inside a word", "xtok-123456y", "x<redacted>y"},
      {"longest at one place", "tok-123456-long!", "<redacted>!"},
      {"twice and adjacent", "hunter22hunter22", "<redacted><redacted>"},
      {"trimmed when registered", "a padded-secret b", "a <redacted> b"},
      {"below the floor stays", "short shorts", "short shorts"},
      {"a beginning at the end stays", "tok-12345", "tok-12345"},
      {"in a JSON text, escaped", R"({"v":"tok-123456"})", R"({"v":"<redacted>"})"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Filtered(c.text), c.want) << c.name;
    EXPECT_EQ(RedactRegisteredSecrets(c.text), c.want) << c.name;
    // However the text is cut, the outcome is the same.
    for (size_t cut = 0; cut <= c.text.size(); ++cut)
      EXPECT_EQ(Filtered(c.text, {cut}), c.want) << c.name << " cut " << cut;
  }
}

TEST(SecretsTest, EscapedFormsAreRegisteredToo) {
  Registered secrets{"p<a&s\"s/w+rd", "line\nbreak"};
  EXPECT_EQ(RedactRegisteredSecrets(R"("p\u003ca\u0026s\"s/w+rd")"), "\"<redacted>\"");
  EXPECT_EQ(RedactRegisteredSecrets(R"("p<a&s\"s/w+rd")"), "\"<redacted>\"");
  EXPECT_EQ(RedactRegisteredSecrets("x=p%3Ca%26s%22s%2Fw%2Brd&y"), "x=<redacted>&y");
  EXPECT_EQ(RedactRegisteredSecrets(R"({"a":"line\nbreak"})"), R"({"a":"<redacted>"})");
}

TEST(SecretsTest, NothingRegisteredPassesEveryPieceAsItIs) {
  Registered none{};
  std::vector<std::string> pieces;
  SecretFilter filter([&](std::string_view piece) { pieces.emplace_back(piece); });
  filter.Write("abc");
  filter.Write("def");
  filter.Finish();
  EXPECT_EQ(pieces, (std::vector<std::string>{"abc", "def"}));
}

TEST(SecretsTest, AValueLearnedMidStreamCountsFromTheNextWrite) {
  Registered none{};
  std::string out;
  SecretFilter filter([&](std::string_view piece) { out.append(piece); });
  filter.Write("before secret-value ");
  RegisterSecret("secret-value");
  filter.Write("after secret-value");
  filter.Finish();
  EXPECT_EQ(out, "before secret-value after <redacted>");
  ForgetSecrets();
}

// Random texts full of near misses, cut at random places, against the plain reading.
TEST(SecretsTest, MatchesThePlainReadingOnRandomTexts) {
  std::mt19937 rng(20261216);
  const std::string alphabet = "abc-";
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> values;
    const int count = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < count; ++i) {
      std::string v;
      const size_t length = kShortestSecret + rng() % 6;
      for (size_t j = 0; j < length; ++j) v.push_back(alphabet[rng() % alphabet.size()]);
      values.push_back(v);
    }
    ForgetSecrets();
    for (const auto& v : values) RegisterSecret(v);
    std::string text;
    while (text.size() < 1000) {
      if (rng() % 3 == 0) {
        text += values[rng() % values.size()];
      } else {
        text.push_back(alphabet[rng() % alphabet.size()]);
      }
    }
    std::vector<size_t> cuts;
    for (size_t at = rng() % 20; at < text.size(); at += 1 + rng() % 20) cuts.push_back(at);
    const std::string want = Reference(text, values);
    ASSERT_EQ(Filtered(text, cuts), want) << "round " << round << " text " << text;
    ASSERT_EQ(RedactRegisteredSecrets(text), want) << "round " << round;
  }
  ForgetSecrets();
}

TEST(SecretsTest, AddressCredentials) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> found;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {"user and password",
       "http://admin:hunter2@host:8080/x",
       {"admin:hunter2", "hunter2"},
       {"admin", "host:8080"}},
      {"long user name alone", "https://svc-account@host/x", {"svc-account"}, {"host"}},
      {"percent-encoded password", "ftp://u:p%40ssw0rd@h/", {"p%40ssw0rd", "p@ssw0rd"}, {}},
      {"inside a sentence", "see \"http://robot:s3cr3t-pw@h\" now", {"s3cr3t-pw"}, {"see"}},
      {"an @ in the path is no user", "http://host/a@b-c-d-e", {}, {"b-c-d-e"}},
      {"no scheme", "admin:hunter2@host", {}, {"hunter2"}},
  };
  for (const Case& c : cases) {
    ForgetSecrets();
    RegisterAddressCredentials(c.text);
    for (const auto& f : c.found) EXPECT_EQ(RedactRegisteredSecrets(f), kSecretMarker) << c.name << ": " << f;
    for (const auto& k : c.kept) EXPECT_EQ(RedactRegisteredSecrets(k), k) << c.name << ": " << k;
  }
  ForgetSecrets();
}

TEST(SecretsTest, SecretNamedValuesAtAnyDepth) {
  ForgetSecrets();
  const nlohmann::json config = nlohmann::json::parse(R"({
    "use": "dev",
    "dev": {"accessToken": "at-000001", "secretKey": 12345678, "username": "someone-long",
            "auth": {"password": "pw-000002"}, "pluginToken": {"value": "pt-000003", "list": ["pt-000004"]},
            "metadataService": {"url": "http://robot:mds-pass-5@127.0.0.1:8087"},
            "placeholder": {"password": "VELLORA_PASSWORD"}}})");
  RegisterSecretsIn(config);
  for (std::string_view secret :
       {"at-000001", "12345678", "pw-000002", "pt-000003", "pt-000004", "mds-pass-5"})
    EXPECT_EQ(RedactRegisteredSecrets(secret), kSecretMarker) << secret;
  for (std::string_view plain : {"someone-long", "VELLORA_PASSWORD", "127.0.0.1:8087"})
    EXPECT_EQ(RedactRegisteredSecrets(plain), plain) << plain;
  ForgetSecrets();
}

}  // namespace
}  // namespace vellora::base
