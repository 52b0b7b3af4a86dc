#include "platform/gzip.h"

#include <gtest/gtest.h>

#include "gzip_data.h"
#include "platform/failure.h"

namespace {

std::string failureText(const std::string& data) {
  try {
    inflateGzip(data, "https://h.example/x");
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "no failure";
}

}  // namespace

TEST(InflateGzip, GivesBackWhatWasCompressed) {
  std::string large;
  for (int i = 0; i < 300000; ++i) large += static_cast<char>((i * 31) % 251);
  struct Case {
    const char* label;
    std::string data;
  } cases[] = {
      {"text", "> alice\n< bob\n"},
      {"empty member", ""},
      {"every byte value",
       [] {
         std::string all;
         for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
         return all;
       }()},
      {"larger than the output buffer", large},
  };
  for (const Case& c : cases) EXPECT_EQ(inflateGzip(gzip(c.data), "ctx"), c.data) << c.label;
}

TEST(InflateGzip, ConcatenatedMembersJoin) {
  EXPECT_EQ(inflateGzip(gzip("> a\n") + gzip("") + gzip("< b\n"), "ctx"), "> a\n< b\n");
}

TEST(InflateGzip, EmptyBodyIsEmpty) { EXPECT_EQ(inflateGzip("", "ctx"), ""); }

TEST(InflateGzip, BadDataFailsNamingTheContext) {
  const std::string good = gzip("> alice\n> bob\n> carol\n");
  std::string corrupt = good;
  corrupt[corrupt.size() - 6] ^= 0x55;  // inside the CRC
  const std::string prefix = "https://h.example/x: gzip data cannot be inflated: ";
  struct Case {
    const char* label;
    std::string data;
    std::string text;
  } cases[] = {
      {"not gzip", "> alice\n", prefix + "incorrect header check"},
      {"truncated", good.substr(0, good.size() - 3), prefix + "unexpected end of data"},
      {"header only", good.substr(0, 10), prefix + "unexpected end of data"},
      {"corrupt checksum", corrupt, prefix + "incorrect data check"},
      {"trailing garbage", good + "junk", prefix + "incorrect header check"},
  };
  for (const Case& c : cases) EXPECT_EQ(failureText(c.data), c.text) << c.label;
}
