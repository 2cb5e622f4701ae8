// The companion document's sum: a table of contents and their sums, the file itself, and the
// document delivered with the game.
#include <gtest/gtest.h>

#include <fstream>

#include "GameHarness.h"
#include "game/DocChecksum.h"

namespace {

using game::SumOfText;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(DocChecksum, SumsOfContents) {
  const std::string a300(300, 'a');
  const std::string lf300 = std::string(200, 'b') + "\n" + std::string(200, 'c');
  const struct {
    const char* what;
    std::string bytes;
    unsigned sum;
  } cases[] = {
      {"empty", "", 0},
      {"one line", "AB", 65 + 66},
      {"CR LF lines", "A\r\nB\r\n", 65 + 66},
      {"CR alone ends a line too", "A\rB\r", 65 + 66},
      {"a second LF counts", "A\r\n\nB", 65 + 10 + 66},
      {"LF alone is a character", "A\nB", 65 + 10 + 66},
      {"LF lines form one long line", lf300, 200 * 98 + 10 + 54 * 99},
      {"long line counts 255 characters", a300 + "\r\nB", 255 * 97 + 66},
      {"nothing after Ctrl-Z",
       "AB\x1A"
       "CD",
       65 + 66},
      {"Ctrl-Z at the start of a line",
       "A\r\n\x1A"
       "B",
       65},
      {"Ctrl-Z inside the skipped rest",
       a300 + "\x1A"
              "B",
       255 * 97},
      {"high codes count 0 to 255", "\xFF\x80", 255 + 128},
      {"wraps modulo 65536", Repeat("\xFF\r\n", 1000), (1000u * 255u) % 65536u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SumOfText(c.bytes), c.sum);
  }
}

TEST(DocChecksum, ExchangesKeepTheSumAndRaisingACharacterRaisesIt) {
  const std::string text = "first line\r\nsecond\r\nthird line here\r\n";
  std::string swappedChars = text;
  std::swap(swappedChars[0], swappedChars[14]);
  EXPECT_EQ(SumOfText(swappedChars), SumOfText(text));
  EXPECT_EQ(SumOfText("second\r\nfirst line\r\nthird line here\r\n"), SumOfText(text));
  std::string raised = text;
  raised[3] = static_cast<char>(raised[3] + 5);
  EXPECT_EQ(SumOfText(raised), SumOfText(text) + 5);
}

std::uint16_t SumIn(const std::filesystem::path& dir) {
  test::ScopedCwd cwd(dir);
  std::uint16_t sum = 12345;
  game::DocChecksum(sum);
  return sum;
}

TEST(DocChecksum, TheFileOrTheOpensErrorCode) {
  test::TempDir dir;
  EXPECT_EQ(SumIn(dir.Path()), 2) << "no such file";
  std::ofstream(dir.Path() / "paramoro.DOC", std::ios::binary) << "Hi\r\n\x1A";
  EXPECT_EQ(SumIn(dir.Path()), 'H' + 'i') << "the name ignores letter case";
  std::filesystem::remove(dir.Path() / "paramoro.DOC");
  std::filesystem::create_directory(dir.Path() / "Paramoro.doc");
  EXPECT_NE(SumIn(dir.Path()), 0) << "a folder of that name is an error, not an empty document";
}

TEST(DocChecksum, DeliveredDocumentMatchesTheExpectedSumAndCountsEveryCharacter) {
  EXPECT_EQ(SumIn(test::SourceDir()), game::ExpectedDocSum);
  std::ifstream in(test::SourceDir() / "Paramoro.doc", std::ios::binary);
  const std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(doc.empty());
  EXPECT_EQ(doc.back(), '\x1A') << "ends with Ctrl-Z";
  EXPECT_EQ(doc.find('\x1A'), doc.size() - 1);
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i + 1 < doc.size(); ++i) {
    if (doc[i] == '\n') {
      ASSERT_GT(i, 0u);
      EXPECT_EQ(doc[i - 1], '\r') << "line ends are CR LF, at byte " << i;
      EXPECT_LE(i - 1 - lineStart, 255u) << "every character of a line counts";
      lineStart = i + 1;
    } else if (doc[i] == '\r') {
      EXPECT_EQ(doc[i + 1], '\n') << "a CR alone at byte " << i;
    }
  }
}

}  // namespace
