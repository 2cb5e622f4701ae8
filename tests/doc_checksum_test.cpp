// The companion document's sum: a table of contents and their sums, the file itself, and the
// document delivered with the game.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>

#include "GameHarness.h"
#include "game/DocChecksum.h"

namespace {

using game::SumOfText;

// Makes the input whose sum passes 65535: 1000 lines of one character 255 add up to 255000, which
// wraps to 58392.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(DocChecksum, SumsOfContents) {
  const std::string a300(300, 'a');
  // This has no CR, so it is one line of 401 characters, of which the first 255 count: 200 b, the
  // LF itself and 54 c.
  const std::string lf300 = std::string(200, 'b') + "\n" + std::string(200, 'c');
  const struct {
    const char* what;
    // The literals below are split after \x1A because a hex escape takes in every hex digit that
    // follows: the C and D after it would become part of the character code.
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
      {"a line end inside eight characters", "ABCDEFGHIJK\r\nLMNOPQRSTUVWXYZ", 26 * 65 + 325},
      {"a Ctrl-Z inside eight characters",
       "abcdefghij\x1A"
       "klmnopqrst",
       10 * 97 + 45},
      {"a long line of the highest code", std::string(260, '\xFF') + "\r\n\xFF", 256 * 255},
      {"wraps modulo 65536", Repeat("\xFF\r\n", 1000), (1000u * 255u) % 65536u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SumOfText(c.bytes), c.sum);
    // The file arrives in blocks: a cut anywhere, or one byte at a time, gives the same sum.
    const std::string_view bytes = c.bytes;
    // Both ends are included, so an empty first or last block is tried too. In "A\r\nB\r\n" the
    // cut at 2 parts a CR from its LF, and the LF must still be taken as the rest of the line end.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
      // The object carries its place in the text from one Add to the next, so each cut needs a
      // fresh one.
      game::TextSum text;
      text.Add(bytes.substr(0, cut));
      text.Add(bytes.substr(cut));
      ASSERT_EQ(text.Sum(), c.sum) << "cut at " << cut;
    }
    game::TextSum text;
    // The view points at the loop's own copy of the byte, which is gone after the call, so
    // whatever the next byte depends on has to be kept in the object itself.
    for (char b : bytes) text.Add({&b, 1});
    EXPECT_EQ(text.Sum(), c.sum) << "one byte at a time";
  }
}

TEST(DocChecksum, ExchangesKeepTheSumAndRaisingACharacterRaisesIt) {
  const std::string text = "first line\r\nsecond\r\nthird line here\r\n";
  std::string swappedChars = text;
  // Index 14 is the c of "second", past the first CR LF, so the exchange with the f crosses a line
  // end.
  std::swap(swappedChars[0], swappedChars[14]);
  EXPECT_EQ(SumOfText(swappedChars), SumOfText(text));
  EXPECT_EQ(SumOfText("second\r\nfirst line\r\nthird line here\r\n"), SumOfText(text));
  std::string raised = text;
  raised[3] = static_cast<char>(raised[3] + 5);
  // The whole text sums to a few thousand, so adding 5 cannot wrap.
  EXPECT_EQ(SumOfText(raised), SumOfText(text) + 5);
}

// Runs the check with dir as the current folder. The start value is neither a sum nor an error
// code expected here, so a call that left the variable alone would show.
std::uint16_t SumIn(const std::filesystem::path& dir) {
  test::ScopedCwd cwd(dir);
  std::uint16_t sum = 12345;
  game::DocChecksum(sum);
  return sum;
}

// The error code comes back in the same variable as the sum, so a caller cannot tell a 2 for a
// missing file from a text that sums to 2.
TEST(DocChecksum, TheFileOrTheOpensErrorCode) {
  test::TempDir dir;
  EXPECT_EQ(SumIn(dir.Path()), 2) << "no such file";
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before it is read.
  std::ofstream(dir.Path() / "paramoro.DOC", std::ios::binary) << "Hi\r\n\x1A";
  EXPECT_EQ(SumIn(dir.Path()), 'H' + 'i') << "the name ignores letter case";
  // Without this the folder made next would share the place with a file that also matches when
  // case is ignored.
  std::filesystem::remove(dir.Path() / "paramoro.DOC");
  std::filesystem::create_directory(dir.Path() / "Paramoro.doc");
  EXPECT_NE(SumIn(dir.Path()), 0) << "a folder of that name is an error, not an empty document";
}

// After the current folder, the data folders in order; the first that holds the name is the
// document's, even when what it holds cannot be read.
TEST(DocChecksum, TheFirstFolderHoldingTheNameHoldsTheDocument) {
  // What is put under the document's name in a folder: no entry, a file with one of two texts, or
  // a folder. Hi sums to 177 and Ok to 186, so the sum tells which file was read.
  enum Holds { Nothing, Hi, Ok, Folder };
  const struct {
    const char* what;
    Holds here, first, second;
    unsigned sum;
    const char* problem;  // after the folder
  } cases[] = {
      {"only the second", Nothing, Nothing, Hi, 'H' + 'i', "second/Paramoro.doc has been modified"},
      {"the first before the second", Nothing, Ok, Hi, 'O' + 'k',
       "first/Paramoro.doc has been modified"},
      {"here before both", Hi, Ok, Ok, 'H' + 'i', "Paramoro.doc has been modified"},
      {"a folder of the name here", Folder, Hi, Hi, 5, "Paramoro.doc cannot be read as a document"},
      {"a folder of the name first", Nothing, Folder, Hi, 5,
       "first/Paramoro.doc cannot be read as a document"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const auto first = dir.Path() / "first", second = dir.Path() / "second";
    for (const auto& [folder, holds] :
         {std::pair{dir.Path(), c.here}, std::pair{first, c.first}, std::pair{second, c.second}}) {
      // Done for Nothing as well, so a data folder that lacks the document still exists. For the
      // temporary folder itself, already there, the call does nothing.
      std::filesystem::create_directories(folder);
      if (holds == Folder) std::filesystem::create_directory(folder / "Paramoro.doc");
      if (holds == Hi || holds == Ok)
        std::ofstream(folder / "Paramoro.doc", std::ios::binary) << (holds == Hi ? "Hi" : "Ok");
    }
    const test::ScopedDataFolders data({first, second});
    EXPECT_EQ(SumIn(dir.Path()), c.sum);
    // SumIn has its own change of folder, which ends with the call, and DocumentProblem looks the
    // name up again from the current folder.
    const test::ScopedCwd cwd(dir.Path());
    EXPECT_EQ(game::DocumentProblem(), dir.Path().string() + "/" + c.problem);
  }
}

// A text of many blocks, lines of every length and line end crossing their edges, a Ctrl-Z far in.
std::string ManyBlocks() {
  std::string text;
  const char* ends[] = {"\r\n", "\r", "\n", "\r\n\n"};
  for (int line = 0; text.size() < 300'000; ++line) {
    // 37 and 400 share no factor, so 400 lines in a row take every length from 0 to 399, on both
    // sides of the 255 that count. The characters run from 32 to 126, so none is a line end or
    // Ctrl-Z by accident.
    text.append(static_cast<std::size_t>(line * 37 % 400), static_cast<char>(' ' + line % 95));
    text += ends[line % 4];
  }
  return text + "\x1A" + std::string(70'000, 'x');
}

TEST(DocChecksum, ALargeFileIsSummedWhole) {
  test::TempDir dir;
  const std::string text = ManyBlocks();
  std::ofstream(dir.Path() / "Paramoro.doc", std::ios::binary) << text;
  // If the first 200,000 bytes gave the same sum, a reader that stopped early would go unnoticed.
  ASSERT_NE(SumOfText(text), SumOfText(text.substr(0, 200'000))) << "the fixture spans blocks";
  EXPECT_EQ(SumIn(dir.Path()), SumOfText(text));
}

// A pipe or a device of the document's name is not read: it could block the start for ever or
// never end. A link is followed to what it names.
TEST(DocChecksum, OnlyARegularFileIsADocument) {
  // An entry that exists but is no regular file gives 5; a link whose target is missing gives 2,
  // as if there were no document.
  const struct {
    const char* what;
    const char* linkTo;  // nullptr: a pipe with no writer
    unsigned sum;
  } cases[] = {
      {"a pipe with no writer", nullptr, 5},
      {"a link to an endless device", "/dev/zero", 5},
      {"a link to random bytes", "/dev/urandom", 5},
      {"a link to an empty device", "/dev/null", 5},
      {"a link to a folder", ".", 5},
      {"a link to nothing", "missing", 2},
      {"a link to a regular file", "real.txt", 'H' + 'i'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    std::ofstream(dir.Path() / "real.txt", std::ios::binary) << "Hi\r\n";
    const std::filesystem::path doc = dir.Path() / "Paramoro.doc";
    if (c.linkTo == nullptr) {
      ASSERT_EQ(mkfifo(doc.c_str(), 0600), 0);
    } else {
      // A relative target is resolved from the folder of the link, so "real.txt" means the file
      // written above.
      std::filesystem::create_symlink(c.linkTo, doc);
    }
    // The check runs on its own thread so that a blocked open can be timed. The future waits for
    // its thread when destroyed, so a blocked one has to be released before the case is left.
    auto sum = std::async(std::launch::async, [&] { return SumIn(dir.Path()); });
    if (sum.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
      // Let a blocked open go on: a writer that leaves at once gives it the end of the pipe.
      close(open(doc.c_str(), O_WRONLY | O_NONBLOCK));
      sum.wait();
      ADD_FAILURE() << "the open waited";
      continue;
    }
    EXPECT_EQ(sum.get(), c.sum);
  }
}

TEST(DocChecksum, DeliveredDocumentMatchesTheExpectedSumAndCountsEveryCharacter) {
  EXPECT_EQ(SumIn(test::SourceDir()), game::ExpectedDocSum);
  std::ifstream in(test::SourceDir() / "Paramoro.doc", std::ios::binary);
  // The extra parentheses keep this from being parsed as the declaration of a function.
  const std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(doc.empty());
  EXPECT_EQ(doc.back(), '\x1A') << "ends with Ctrl-Z";
  // The sum ends at the first Ctrl-Z, so an earlier one would leave the text after it unchecked.
  EXPECT_EQ(doc.find('\x1A'), doc.size() - 1);
  std::size_t lineStart = 0;
  // Stopping one short of the end keeps doc[i + 1] valid; the last byte is already known to be the
  // Ctrl-Z.
  for (std::size_t i = 0; i + 1 < doc.size(); ++i) {
    if (doc[i] == '\n') {
      ASSERT_GT(i, 0u);
      EXPECT_EQ(doc[i - 1], '\r') << "line ends are CR LF, at byte " << i;
      // Length without the CR LF: for "Hi\r\n" at the start the LF is at 3, and 3 - 1 - 0 is 2.
      EXPECT_LE(i - 1 - lineStart, 255u) << "every character of a line counts";
      lineStart = i + 1;
    } else if (doc[i] == '\r') {
      EXPECT_EQ(doc[i + 1], '\n') << "a CR alone at byte " << i;
    }
  }
}

}  // namespace
