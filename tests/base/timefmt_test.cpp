#include "base/timefmt.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace vellora::base {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

system_clock::time_point At(sys_days day, nanoseconds since_midnight) {
  return system_clock::time_point(
      duration_cast<system_clock::duration>(day.time_since_epoch() + since_midnight));
}

TEST(TimeFmtTest, FormatsUTCLikeGo) {
  struct Case {
    std::string_view name;
    system_clock::time_point t;
    std::string_view rfc3339, nano;
  };
  const sys_days day = 2026y / December / 14;
  const nanoseconds clock = 8h + 55min + 34s;
  const Case cases[] = {
      {"whole seconds", At(day, clock), "2026-12-14T08:55:34Z", "2026-12-14T08:55:34Z"},
      {"half second", At(day, clock + 500ms), "2026-12-14T08:55:34Z", "2026-12-14T08:55:34.5Z"},
      {"nanoseconds", At(day, clock + 123456789ns), "2026-12-14T08:55:34Z", "2026-12-14T08:55:34.123456789Z"},
      {"microsecond", At(day, clock + 1us), "2026-12-14T08:55:34Z", "2026-12-14T08:55:34.000001Z"},
      {"epoch", system_clock::time_point{}, "1970-01-01T00:00:00Z", "1970-01-01T00:00:00Z"},
      {"before the epoch", system_clock::time_point{} - 1ns, "1969-12-31T23:59:59Z",
       "1969-12-31T23:59:59.999999999Z"},
      {"leap day", At(2024y / February / 29, 23h + 59min + 59s), "2024-02-29T23:59:59Z",
       "2024-02-29T23:59:59Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatRFC3339(c.t), c.rfc3339) << c.name;
    EXPECT_EQ(FormatRFC3339NanoForTesting(c.t), c.nano) << c.name;
  }
}

TEST(TimeFmtTest, ParsesOffsetsIntoUTC) {
  struct Case {
    std::string_view input, utc;  // utc as FormatRFC3339NanoForTesting writes it
  };
  const Case cases[] = {
      {"2026-12-14T08:55:34Z", "2026-12-14T08:55:34Z"},
      {"2026-12-14T10:55:34+02:00", "2026-12-14T08:55:34Z"},
      {"2026-12-14T03:25:34-05:30", "2026-12-14T08:55:34Z"},
      {"2026-12-14T23:30:00-24:00", "2026-12-15T23:30:00Z"},
      {"2026-12-14T08:55:34.5Z", "2026-12-14T08:55:34.5Z"},
      {"2026-12-14T08:55:34,25Z", "2026-12-14T08:55:34.25Z"},
      {"2026-12-14T08:55:34.1234567891Z", "2026-12-14T08:55:34.123456789Z"},
      {"2026-12-14T8:55:34Z", "2026-12-14T08:55:34Z"},
      {"2024-02-29T00:00:00+00:00", "2024-02-29T00:00:00Z"},
      {"2026-01-01T00:30:00+01:00", "2025-12-31T23:30:00Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatRFC3339NanoForTesting(ParseRFC3339(c.input).ToTimePoint()), c.utc) << c.input;
  }
  ParsedTime year_zero = ParseRFC3339("0000-01-01T00:00:00Z");
  EXPECT_EQ(year_zero.seconds.time_since_epoch().count(), -62167219200);
  EXPECT_THROW(year_zero.ToTimePoint(), Error);
}

TEST(TimeFmtTest, ParseErrorsCarryGoMessages) {
  const std::string as = R"( as "2006-01-02T15:04:05Z07:00": cannot parse )";
  const std::pair<std::string_view, std::string> cases[] = {
      {"", R"(parsing time "")" + as + R"("" as "2006")"},
      {"\u00E9", R"(parsing time "\xc3\xa9")" + as + R"("\xc3\xa9" as "2006")"},
      {"26-12-14T08:55:34Z",
       R"(parsing time "26-12-14T08:55:34Z")" + as + R"("26-12-14T08:55:34Z" as "2006")"},
      {"2026-1-14T08:55:34Z", R"(parsing time "2026-1-14T08:55:34Z")" + as + R"("1-14T08:55:34Z" as "01")"},
      {"2026-12-14 08:55:34Z", R"(parsing time "2026-12-14 08:55:34Z")" + as + R"(" 08:55:34Z" as "T")"},
      {"2026-12-14t08:55:34Z", R"(parsing time "2026-12-14t08:55:34Z")" + as + R"("t08:55:34Z" as "T")"},
      {"2026-12-14T08:55:34", R"(parsing time "2026-12-14T08:55:34")" + as + R"("" as "Z07:00")"},
      {"2026-12-14T08:55:34z", R"(parsing time "2026-12-14T08:55:34z")" + as + R"("z" as "Z07:00")"},
      {"2026-12-14T08:55:34.Z", R"(parsing time "2026-12-14T08:55:34.Z")" + as + R"(".Z" as "Z07:00")"},
      {"2026-12-14T08:55:34+0200",
       R"(parsing time "2026-12-14T08:55:34+0200")" + as + R"("+0200" as "Z07:00")"},
      {"2026-12-14T08:55:34 02:00",
       R"(parsing time "2026-12-14T08:55:34 02:00")" + as + R"(" 02:00" as "Z07:00")"},
      {"2026-12-14T08:55:34Z ", R"(parsing time "2026-12-14T08:55:34Z ": extra text: " ")"},
      {"2026-12-14T08:55:34+02:00:00", R"(parsing time "2026-12-14T08:55:34+02:00:00": extra text: ":00")"},
      {"2026-13-01T00:00:00Z", R"(parsing time "2026-13-01T00:00:00Z": month out of range)"},
      {"2026-00-01T00:00:00Z", R"(parsing time "2026-00-01T00:00:00Z": month out of range)"},
      {"2026-02-29T00:00:00Z", R"(parsing time "2026-02-29T00:00:00Z": day out of range)"},
      {"2026-04-31T00:00:00Z", R"(parsing time "2026-04-31T00:00:00Z": day out of range)"},
      {"2026-12-14T24:00:00Z", R"(parsing time "2026-12-14T24:00:00Z": hour out of range)"},
      {"2026-12-14T08:60:00Z", R"(parsing time "2026-12-14T08:60:00Z": minute out of range)"},
      {"2026-12-14T08:55:60Z", R"(parsing time "2026-12-14T08:55:60Z": second out of range)"},
      {"2026-12-14T08:55:34+25:00",
       R"(parsing time "2026-12-14T08:55:34+25:00": time zone offset hour out of range)"},
      {"2026-12-14T08:55:34+02:61",
       R"(parsing time "2026-12-14T08:55:34+02:61": time zone offset minute out of range)"},
  };
  for (const auto& [input, message] : cases) {
    try {
      ParseRFC3339(input);
      ADD_FAILURE() << "ParseRFC3339(" << input << ") did not fail";
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), message) << input;
    }
  }
}

}  // namespace
}  // namespace vellora::base
