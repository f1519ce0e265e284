/*
 * Checks the functions that read the application's HTML: decoding character references, reading a
 * tag's attributes, reducing markup to text, hiding credentials, and finding the ids of the
 * records that match an identity. They take strings and return values, so no server is needed, and
 * most checks are tables of input and expected result. Registered secrets are the exception: they
 * are state outside the functions and change what decoding returns, so the test that registers one
 * also clears it.
 */
#include "meridaneaction/html.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meridaneaction/client.h"
#include "meridaneaction/publish.h"
#include "secrets/secrets.h"

namespace vellora::test {
namespace {

using meridaneaction::PublishIdentity;

// A value a page spells with references is in clear once decoded: the decoded text passes the
// server-text door.
TEST(DecodeEntities, AValueSpelledWithReferencesIsHidden) {
  // Starts from an empty register, so that a value left by other code can't change the result.
  secrets::Forget();
  secrets::Register("BND-9f/Qz+Lm=Wx", secrets::Kind::kIssued);
  // The input does not contain the registered value literally: &#66; stands for B, &#x2F; for /
  // and &#61; for =. Hiding before decoding would therefore miss it. The &amp; after it lies
  // outside the value and decodes as usual.
  EXPECT_EQ(meridaneaction::DecodeEntities("id=&#66;ND-9f&#x2F;Qz+Lm&#61;Wx&amp;x=1"), "id=<redacted>&x=1");
  // The register outlives this test, and a value left in it could be hidden in the output of later
  // ones.
  secrets::Forget();
}

TEST(DecodeEntities, NamedNumericAndLegacy) {
  // A numeric reference that names no valid character (zero, a surrogate, anything above 0x10FFFF,
  // or a number too big to hold) becomes one U+FFFD each, hence four of them. A reference without
  // digits or with an unknown name stays as it was written. Percent escapes are left alone, since
  // they belong to a later step.
  const std::pair<const char*, const char*> cases[] = {
      {"a &amp; b", "a & b"},
      {"&lt;td&gt;", "<td>"},
      {"&quot;x&quot; &apos;y&#39;", "\"x\" 'y'"},
      {"&NotEqualTilde;", "\xE2\x89\x82\xCC\xB8"},  // two code points
      {"&copy2024",
       "\xC2\xA9"
       "2024"},  // legacy name without ";"
      {"&notit;",
       "\xC2\xAC"
       "it;"},  // the longest legacy prefix
      {"&amp", "&"},
      {"&#x2F;&#X41&#65;", "/AA"},
      {"&#128;", "\xE2\x82\xAC"},  // windows-1252 reading of 0x80
      {"&#0;&#xD800;&#x110000;&#99999999999;", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"&#; &#x; &; & &unknown; &zz", "&#; &#x; &; & &unknown; &zz"},
      {"12%2B3&amp;amp;", "12%2B3&amp;"},  // one pass only
      {"&", "&"},
      {"tail&", "tail&"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(meridaneaction::DecodeEntities(in), want) << in;
}

TEST(ParseAttributes, NamesLowerCasedValuesDecodedLaterWins) {
  // Blanks around the equals sign are accepted, as data-x shows, and the second id replaces the
  // first.
  auto attrs = meridaneaction::ParseAttributes(
      R"( CLASS="xxx  big" id='a&amp;b' data-x = "1" id="c" bare=v title="")");
  // The inner run of blanks is kept; attribute values are not collapsed the way page text is.
  EXPECT_EQ(attrs["class"], "xxx  big");
  EXPECT_EQ(attrs["id"], "c");
  EXPECT_EQ(attrs["data-x"], "1");
  EXPECT_EQ(attrs.count("bare"), 0u) << "unquoted values are not seen";
  // An empty quoted value still counts as present, unlike the unquoted one above.
  EXPECT_EQ(attrs.count("title"), 1u);
}

TEST(NormalizedText, TagsBecomeSpacesAndBlanksCollapse) {
  // Tags have to go before references are decoded: if x&lt;y became x<y first, the new < would
  // look like the start of a tag. The &nbsp; counts as a blank and collapses with its neighbours.
  EXPECT_EQ(meridaneaction::NormalizedText("<td>\n  Acme&nbsp;<b>Corp</b>\t</td><td>x&lt;y</td>"),
            "Acme Corp x<y");
  EXPECT_EQ(meridaneaction::NormalizedText("<br/>"), "");
}

TEST(SanitizeResponseContent, HidesCredentialValues) {
  // Names match in any letter case and keep their spelling, and a value ends at &, a blank, a
  // quote or <. In an input tag, name and value may come in either order. In JSON an escaped quote
  // belongs to the value, so T\"4 is hidden whole, a number turns into a quoted marker so that the
  // text still parses, and null stays. A credential name that is itself a value, as in
  // "name":"password", hides nothing.
  const std::pair<const char*, const char*> cases[] = {
      {"binding=abc&x=1", "binding=[REDACTED]&x=1"},
      {"?accessToken=t1 next", "?accessToken=[REDACTED] next"},
      {"href='/a?BINDING=abc'", "href='/a?BINDING=[REDACTED]'"},
      {"myToken=zz<", "myToken=[REDACTED]<"},
      // One table of credential names for every view: a name holding "password" is one, but a
      // hint, which people read.
      {"passwordHint=remember", "passwordHint=remember"},
      {"passwordHash=h1&x=1", "passwordHash=[REDACTED]&x=1"},
      {"pluginTokenId=7&b=1", "pluginTokenId=[REDACTED]&b=1"},
      {R"(<input name="password" value="pw1">)", R"(<input name="password" value="[REDACTED]">)"},
      {R"(<input type=hidden name='binding' id=b value='B1'/>)",
       R"(<input type=hidden name='binding' id=b value='[REDACTED]'/>)"},
      {R"(<input name="passwordHint" value="my pet">)", R"(<input name="passwordHint" value="my pet">)"},
      {R"(<input name="username" value="amy">)", R"(<input name="username" value="amy">)"},
      // Escapes the server wrote count as what they stand for.
      {R"({"msg":"login failed: password="Db-Heron-4471" x"})", R"({"msg":"login failed: password="[REDACTED]" x"})"},
      {R"(<input value="B2" name="binding">)", R"(<input value="[REDACTED]" name="binding">)"},
      {R"({"binding":"B3","token": "T\"4","ok":"k","password":12345})",
       R"({"binding":"[REDACTED]","token": "[REDACTED]","ok":"k","password":"[REDACTED]"})"},
      {R"({"pluginToken":null,"name":"password"})", R"({"pluginToken":null,"name":"password"})"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(meridaneaction::SanitizeResponseContent(in), want) << in;
}

// The attributes are passed as raw text, so that a case can vary the quotes, the letter case and
// the class words of the row.
std::string Row(const std::string& cells, const std::string& attrs = R"(class="dataRow")") {
  return "<tr " + attrs + ">" + cells + "</tr>\n";
}

TEST(ExactMatches, RowsCountOnlyWhenEveryIdentityTextIsACell) {
  struct Case {
    const char* name;
    std::string key;
    std::string page;
    PublishIdentity identity;
    std::vector<std::string> want;
  };
  const PublishIdentity cls{"Invoice Helper", "InvoiceHelper", "", ""};
  // A cell with the link that yields the id C1 where links of class xxx carry it; the cases add
  // the identity cells.
  const std::string link = R"(<td><a class="xxx" id="C1" href="#">edit</a></td>)";
  // A row counts when each non-blank identity text equals a whole cell, after trimming and case
  // folding. The id then comes from the first xxx link alone, so C9 is not taken when that link
  // has no id. For customComponent it comes from the submitLink call, and for staticResource from
  // resourceId, where references are decoded before URL escapes: a+b&#37;21 becomes a+b%21 and
  // then "a b!". The fourth identity text, the type, is compared for staticResource but not for
  // trigger.
  const Case cases[] = {
      {"case and blanks",
       "classes",
       Row(link + "<td>  invoicehelper </td><td>INVOICE <b>helper</b></td>"),
       cls,
       {"C1"}},
      {"a longer cell is not enough",
       "classes",
       Row(link + "<td>InvoiceHelper2</td><td>Invoice Helper</td>"),
       cls,
       {}},
      {"Unicode folding",
       "classes",
       Row(link + "<td>\xC3\x84RGER</td>"),
       {"", "\xC3\xA4rger", "", ""},
       {"C1"}},
      {"not a dataRow",
       "classes",
       Row(link + "<td>InvoiceHelper</td><td>Invoice Helper</td>", R"(class="dataRows")"),
       cls,
       {}},
      {"dataRow among words, single quotes",
       "classes",
       Row(link + "<td>InvoiceHelper</td><td>Invoice Helper</td>", R"(id=r CLASS='odd dataRow')"),
       cls,
       {"C1"}},
      {"first xxx link without id",
       "classes",
       Row(R"(<td><a href="/a" id="A0">a</a><a class="big xxx">x</a><a class="xxx" id="C9">y</a></td>)"
           "<td>InvoiceHelper</td><td>Invoice Helper</td>"),
       cls,
       {}},
      {"xxx must be a word",
       "classes",
       Row(R"(<td><a class="xxxy" id="C8">a</a><a class=" xxx " id="C2">b</a></td>)"
           "<td>InvoiceHelper</td><td>Invoice Helper</td>"),
       cls,
       {"C2"}},
      {"ids once, in page order",
       "classes",
       Row(R"(<td><a class="xxx" id="C7">e</a></td><td>InvoiceHelper</td><td>Invoice Helper</td>)") +
           Row(link + "<td>InvoiceHelper</td><td>Invoice Helper</td>") +
           Row(R"(<td><a class="xxx" id="C7">e</a></td><td>InvoiceHelper</td><td>Invoice Helper</td>)"),
       cls,
       {"C7", "C1"}},
      {"custom component: a call with encoded quotes is not one",
       "customComponent",
       Row(R"h(<td onclick="submitLink( 'cc&amp;1' , &quot;queryById&quot;)">x</td><td>Card</td>)h"
           R"h(<td><a onclick="submitLink('cc2','queryById')">y</a></td>)h"),
       {"", "card", "", ""},
       {"cc2"}},
      {"custom component, quoted id",
       "customComponent",
       Row(R"h(<td><a onclick="submitLink( 'cc&amp;1' , 'queryById')">x</a></td><td>Card</td>)h"),
       {"", "card", "", ""},
       {"cc&1"}},
      {"static resource id decoded",
       "staticResource",
       Row(R"(<td><a href="/staticResource.action?m=detail&amp;resourceId=12%2B3&amp;x=1">logo</a></td>)"
           "<td>logo</td><td>PNG</td>"),
       {"", "logo", "", "png"},
       {"12+3"}},
      {"static resource plus and entity",
       "staticResource",
       Row(R"(<td><a href="?resourceId=a+b&#37;21">l</a></td><td>logo</td><td>png</td>)"),
       {"", "logo", "", "png"},
       {"a b!"}},
      {"static resource needs the type",
       "staticResource",
       Row(R"(<td><a href="?resourceId=5">l</a></td><td>logo</td><td>js</td>)"),
       {"", "logo", "", "png"},
       {}},
      {"static resource bad escape",
       "staticResource",
       Row(R"(<td><a href="?resourceId=5%zz">l</a></td><td>logo</td><td>png</td>)"),
       {"", "logo", "", "png"},
       {}},
      {"type ignored elsewhere", "trigger", Row(link + "<td>T</td>"), {"T", "", "", "png"}, {"C1"}},
  };
  for (const Case& c : cases) {
    // Whole vectors are compared, so the order of the ids and the dropping of repeats are checked
    // as well.
    EXPECT_EQ(meridaneaction::ExactMatches(c.key, c.page, c.identity), c.want) << c.name;
  }
}

}  // namespace
}  // namespace vellora::test
