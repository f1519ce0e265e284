#include "base/tabwriter.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vellora::base {
namespace {

// The whole of `text` aligned as TabWriter writes it.
std::string TabAlign(std::string_view text) {
  std::ostringstream out;
  TabWriter writer(out);
  writer.Write(text);
  writer.Flush();
  return out.str();
}

TEST(TabWriterTest, AlignsColumnBlocksLikeGo) {
  struct Case {
    std::string_view name, input, want;
  };
  const Case cases[] = {
      {"two columns", "a\tb\tc\naa\tbbb\tc\n", "a   b    c\naa  bbb  c\n"},
      {"trailing tab pads the cell", "a\tb\t\n", "a  b  \n"},
      {"line without tabs ends the block", "a\tb\nlong\tx\nno tabs\nccc\td\n",
       "a     b\nlong  x\nno tabs\nccc  d\n"},
      {"shorter line ends an inner block", "a\tb\tc\naaa\tbbbb\nx\ty\tz\n",
       "a    b  c\naaa  bbbb\nx    y  z\n"},
      {"longer line opens its own block", "k\tv\nkey\tvalue\textra\nk2\tv2\n",
       "k    v\nkey  value  extra\nk2   v2\n"},
      {"line without trailing tab splits a column",
       "a\tb\taligned\t\naa\tbb\taligned\t\naaa\tbbb\tunaligned\naaaa\tbbbb\taligned\t\n",
       "a     b     aligned  \naa    bb    aligned  \naaa   bbb   unaligned\naaaa  bbbb  aligned  \n"},
      {"empty cells", "\ta\nbb\tc\n", "    a\nbb  c\n"},
      {"widths count runes", "\u00E9\tx\nabc\ty\n\u540D\u524D\t1\n",
       "\u00E9    x\nabc  y\n\u540D\u524D   1\n"},
      {"malformed byte counts one", "\xC3\tx\nab\ty\n", "\xC3   x\nab  y\n"},
      {"unfinished last line", "a\tb\nccc\td", "a    b\nccc  d"},
      {"form feed ends the line and flushes", "a\tb\fccc\td\n", "a  b\nccc  d\n"},
      {"vertical tab cuts cells", "a\vb\nccc\vd\n", "a    b\nccc  d\n"},
      {"escaped text is one cell without its escapes",
       "\xFF"
       "a\tb\xFF\tc\nxx\ty\n",
       "\xFF"
       "a\tb\xFF  c\nxx   y\n"},
      {"empty", "", ""},
      {"blank lines", "\n\n", "\n\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(TabAlign(c.input), c.want) << c.name;
}

TEST(TabWriterTest, WritesLinesOnlyWhenTheyCanNoLongerChange) {
  std::ostringstream out;
  TabWriter writer(out);
  writer << "a\t"
         << "b\nccc";
  writer.Write("\td\n");
  EXPECT_EQ(out.str(), "") << "a later line may still widen the column";
  writer.Write("plain\nx\ty");
  EXPECT_EQ(out.str(), "a    b\nccc  d\nplain\n");
  writer.Flush();
  EXPECT_EQ(out.str(), "a    b\nccc  d\nplain\nx  y");
  writer.Flush();
  EXPECT_EQ(out.str(), "a    b\nccc  d\nplain\nx  y") << "a second Flush writes nothing";
}

}  // namespace
}  // namespace vellora::base
