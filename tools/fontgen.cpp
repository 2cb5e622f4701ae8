// Build-time generator of the built-in font tables: an 8x8 PC-character-set font from a console
// PSF font with a Unicode table, and four stroked fonts from Hershey .jhf files.
// Usage: fontgen OUT.cpp CONSOLE.psf.gz TRIPLEX.jhf SMALL.jhf SANSSERIF.jhf GOTHIC.jhf
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/CodePage437.h"
#include "platform/Utf8.h"

namespace {

// Second choices for symbols that console fonts often spell another way.
const std::map<char32_t, char32_t> Alternates = {
    {0x00DF, 0x03B2}, {0x2219, 0x00B7}, {0x00B5, 0x03BC}, {0x03A9, 0x2126}, {0x00A0, 0x0020},
};

constexpr int SolidBlock = 219;

// A malformed input stops the build with one line naming it, and the line where it goes wrong.
[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "fontgen: %s\n", message.c_str());
  std::exit(1);
}
[[noreturn]] void FailAt(const std::string& path, int line, const std::string& message) {
  Fail(path + ":" + std::to_string(line) + ": " + message);
}

std::vector<std::uint8_t> ReadGzip(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) Fail("cannot open " + path);
  std::vector<std::uint8_t> data;
  std::uint8_t buffer[16384];
  int got;
  while ((got = gzread(file, buffer, sizeof buffer)) > 0)
    data.insert(data.end(), buffer, buffer + got);
  const bool bad = got < 0;
  gzclose(file);
  if (bad) Fail("cannot decompress " + path);
  return data;
}

struct Psf {
  int glyphCount = 0;
  std::vector<std::array<std::uint8_t, 8>> glyphs;
  std::map<char32_t, int> glyphOf;  // first glyph listed for each code point
};

// The glyph bitmaps and the Unicode table of a PSF1 or PSF2 font of 8x8 glyphs.
Psf ParsePsf(const std::string& path, const std::vector<std::uint8_t>& d) {
  auto fail = [&](const std::string& message) { Fail(path + ": " + message); };
  Psf psf;
  std::size_t glyphStart = 0, tableStart = 0;
  bool hasTable = false, psf2 = false;
  auto le32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(d[at] | d[at + 1] << 8 | d[at + 2] << 16 | d[at + 3] << 24);
  };
  std::uint64_t glyphCount = 0, charSize = 0;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    glyphCount = (d[2] & 1) ? 512 : 256;
    hasTable = (d[2] & 6) != 0;
    charSize = d[3];
    glyphStart = 4;
    if (charSize != 8) fail("not an 8x8 font (PSF1 with " + std::to_string(charSize) + " rows)");
  } else if (d.size() >= 32 && le32(0) == 0x864AB572u) {
    psf2 = true;
    glyphStart = le32(8);
    hasTable = (le32(12) & 1) != 0;
    glyphCount = le32(16);
    charSize = le32(20);
    if (le32(24) != 8 || le32(28) != 8) fail("not an 8x8 font (PSF2)");
    // Eight rows of one byte: anything else would read the glyphs from the wrong bytes.
    if (charSize != 8) fail("glyphs of " + std::to_string(charSize) + " bytes, not 8 (PSF2)");
    if (glyphStart < 32) fail("a header of " + std::to_string(glyphStart) + " bytes (PSF2)");
  } else {
    fail("not a PSF font");
  }
  if (glyphCount == 0) fail("no glyphs");
  if (glyphCount > (d.size() - std::min<std::size_t>(glyphStart, d.size())) / charSize) {
    fail("truncated: " + std::to_string(glyphCount) + " glyphs do not fit in " +
         std::to_string(d.size()) + " bytes");
  }
  psf.glyphCount = static_cast<int>(glyphCount);
  tableStart = glyphStart + charSize * glyphCount;
  for (int g = 0; g < psf.glyphCount; ++g) {
    std::array<std::uint8_t, 8> rows{};
    for (int r = 0; r < 8; ++r) rows[r] = d[glyphStart + g * charSize + r];
    psf.glyphs.push_back(rows);
  }
  if (!hasTable) fail("no Unicode table");
  std::size_t i = tableStart;
  for (int g = 0; g < psf.glyphCount && i < d.size(); ++g) {
    bool sequence = false;  // after the sequence marker, code points form combinations: skip them
    while (i < d.size()) {
      char32_t c;
      if (psf2) {
        if (d[i] == 0xFF) {
          ++i;
          break;
        }
        if (d[i] == 0xFE) {
          ++i;
          sequence = true;
          continue;
        }
        const std::size_t at = i;
        auto decoded = platform::NextUtf8(
            std::string_view(reinterpret_cast<const char*>(d.data()), d.size()), i);
        if (!decoded) fail("bad UTF-8 in the Unicode table at byte " + std::to_string(at));
        c = *decoded;
      } else {
        if (i + 1 >= d.size()) fail("the Unicode table is truncated");
        c = d[i] | d[i + 1] << 8;
        i += 2;
        if (c == 0xFFFF) break;
        if (c == 0xFFFE) {
          sequence = true;
          continue;
        }
      }
      if (!sequence) psf.glyphOf.emplace(c, g);
    }
  }
  return psf;
}

struct Glyph {
  int left = 0, right = 0;
  std::vector<std::pair<int, int>> points;  // PenUp marks a lift
};

constexpr int PenUp = -128;

// The printable ASCII characters, the vertex coordinates a .jhf file may use.
const std::string Printable = [] {
  std::string all;
  for (char c = ' '; c <= '~'; ++c) all += c;
  return all;
}();

// A number right-aligned in its field: spaces, then at least one digit.
std::optional<int> Field(const std::string& field) {
  const std::size_t first = field.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  int value = 0;
  for (std::size_t i = first; i < field.size(); ++i) {
    if (field[i] < '0' || field[i] > '9') return std::nullopt;
    value = value * 10 + (field[i] - '0');
  }
  return value;
}

// Hershey .jhf: 5-character number, 3-character vertex count, then the vertices as pairs of
// characters offset from 'R'; the first pair is the left and right bound, " R" lifts the pen.
// A long glyph may go on over the following lines.
std::vector<Glyph> ParseJhf(const std::string& path) {
  std::ifstream in(path);
  if (!in) Fail("cannot open " + path);
  std::vector<Glyph> glyphs;
  std::string line;
  int lineNumber = 0;
  auto nextLine = [&](std::string& into) {
    if (!std::getline(in, into)) return false;
    ++lineNumber;
    if (!into.empty() && into.back() == '\r') into.pop_back();
    return true;
  };
  while (nextLine(line)) {
    if (line.find_first_not_of(' ') == std::string::npos) continue;
    const int header = lineNumber;
    auto fail = [&](const std::string& message) { FailAt(path, header, message); };
    if (line.size() < 8)
      fail("a glyph header of " + std::to_string(line.size()) + " characters, not 8");
    const std::optional<int> number = Field(line.substr(0, 5));
    const std::optional<int> count = Field(line.substr(5, 3));
    if (!number) fail("the glyph number '" + line.substr(0, 5) + "' is not a number");
    if (!count || *count < 1) fail("the vertex count '" + line.substr(5, 3) + "' is not a count");
    std::string data = line.substr(8);
    std::string more;
    while (static_cast<int>(data.size()) < 2 * *count && nextLine(more)) data += more;
    if (static_cast<int>(data.size()) < 2 * *count) {
      fail("the glyph ends after " + std::to_string(data.size() / 2) + " of its " +
           std::to_string(*count) + " vertices");
    }
    // Printable characters only: anything else lies outside the glyph's grid, or would read as a
    // pen lift in the table.
    if (auto bad = data.find_first_not_of(Printable, 0);
        bad < 2 * static_cast<std::size_t>(*count)) {
      fail("the vertex character " + std::to_string(static_cast<unsigned char>(data[bad])) +
           " is not printable");
    }
    Glyph g;
    g.left = data[0] - 'R';
    g.right = data[1] - 'R';
    for (int k = 1; k < *count; ++k) {
      const char a = data[2 * k], b = data[2 * k + 1];
      if (a == ' ' && b == 'R') {
        g.points.emplace_back(PenUp, 0);
      } else {
        g.points.emplace_back(a - 'R', b - 'R');
      }
    }
    glyphs.push_back(std::move(g));
  }
  if (in.bad()) Fail("cannot read " + path);
  // These fonts list the printable ASCII characters in order from the space.
  constexpr int count = 126 - 32 + 1;
  if (glyphs.size() < count) {
    Fail(path + ": " + std::to_string(glyphs.size()) + " glyphs, fewer than the 95 of ASCII");
  }
  if (!glyphs[0].points.empty() || glyphs['A' - 32].points.empty()) {
    Fail(path + ": glyphs are not in ASCII order from the space");
  }
  glyphs.resize(count);
  return glyphs;
}

void EmitStrokeFont(std::ostream& out, const std::string& name, const std::vector<Glyph>& glyphs) {
  out << "const StrokePoint " << name << "Points[] = {\n";
  std::size_t first = 0;
  std::vector<std::size_t> starts;
  for (const Glyph& g : glyphs) {
    starts.push_back(first);
    out << "   ";
    for (auto [x, y] : g.points) out << " {" << x << ", " << y << "},";
    out << "\n";
    first += g.points.size();
  }
  if (first == 0) out << "    {0, 0},\n";
  out << "};\n";
  if (first > 0xFFFF) Fail(name + ": too many points");
  out << "const StrokeGlyph " << name << "Glyphs[] = {\n";
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    out << "    {" << glyphs[i].left << ", " << glyphs[i].right << ", " << starts[i] << ", "
        << glyphs[i].points.size() << "},\n";
  }
  out << "};\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: fontgen OUT.cpp CONSOLE.psf.gz TRIPLEX SMALL SANSSERIF GOTHIC\n");
    return 2;
  }
  const Psf psf = ParsePsf(argv[2], ReadGzip(argv[2]));
  std::array<std::array<std::uint8_t, 8>, 256> bitmap{};
  int missing = 0;
  for (int code = 1; code < 256; ++code) {
    auto found = psf.glyphOf.find(platform::CodePage437[code]);
    if (found == psf.glyphOf.end()) {
      auto alternate = Alternates.find(platform::CodePage437[code]);
      if (alternate != Alternates.end()) found = psf.glyphOf.find(alternate->second);
    }
    if (found != psf.glyphOf.end()) {
      bitmap[code] = psf.glyphs[found->second];
    } else {
      ++missing;
    }
  }
  // The game draws with it as a solid cell, whatever the console font makes of U+2588.
  bitmap[SolidBlock].fill(0xFF);

  const char* names[4] = {"triplex", "small", "sansSerif", "gothic"};
  std::vector<std::vector<Glyph>> stroked;
  for (int f = 0; f < 4; ++f) stroked.push_back(ParseJhf(argv[3 + f]));

  std::ostringstream out;
  out << "// Generated by tools/fontgen from " << argv[2] << " and Hershey fonts; do not edit.\n"
      << "#include \"platform/graphics/Fonts.h\"\n\n"
      << "namespace platform::graphics::fonts {\n\n"
      << "const std::uint8_t Bitmap8x8[256][8] = {\n";
  for (int code = 0; code < 256; ++code) {
    out << "    {";
    for (int r = 0; r < 8; ++r) out << (r ? ", " : "") << static_cast<int>(bitmap[code][r]);
    out << "},\n";
  }
  out << "};\n\nnamespace {\n";
  for (int f = 0; f < 4; ++f) EmitStrokeFont(out, names[f], stroked[f]);
  out << "}  // namespace\n\nconst StrokeFont StrokeFonts[4] = {\n";
  for (int f = 0; f < 4; ++f) out << "    {" << names[f] << "Glyphs, " << names[f] << "Points},\n";
  out << "};\n\n}  // namespace platform::graphics::fonts\n";

  std::ofstream file(argv[1]);
  file << out.str();
  file.close();
  if (!file) Fail(std::string("cannot write ") + argv[1]);
  if (missing > 0)
    std::fprintf(stderr, "fontgen: %d PC characters not in the console font, left blank\n",
                 missing);
  return 0;
}
