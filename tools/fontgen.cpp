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
#include <vector>

namespace {

// Code page 437 as Unicode; codes 0-31 and 127 are the PC's graphic symbols.
constexpr std::array<char32_t, 256> Cp437 = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Second choices for symbols that console fonts often spell another way.
const std::map<char32_t, char32_t> Alternates = {
    {0x00DF, 0x03B2}, {0x2219, 0x00B7}, {0x00B5, 0x03BC}, {0x03A9, 0x2126}, {0x00A0, 0x0020},
};

constexpr int SolidBlock = 219;

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "fontgen: %s\n", message.c_str());
  std::exit(1);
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

// One UTF-8 sequence from a PSF2 table; nullopt on a malformed byte.
std::optional<char32_t> DecodeUtf8(const std::vector<std::uint8_t>& d, std::size_t& i) {
  const std::uint8_t lead = d[i++];
  int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
  char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
  for (; extra > 0; --extra) {
    if (i >= d.size() || (d[i] & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (d[i++] & 0x3F);
  }
  return c;
}

Psf ParsePsf(const std::vector<std::uint8_t>& d) {
  Psf psf;
  std::size_t glyphStart = 0, charSize = 0, tableStart = 0;
  bool hasTable = false, psf2 = false;
  auto le32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(d[at] | d[at + 1] << 8 | d[at + 2] << 16 | d[at + 3] << 24);
  };
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    psf.glyphCount = (d[2] & 1) ? 512 : 256;
    hasTable = (d[2] & 6) != 0;
    charSize = d[3];
    glyphStart = 4;
    if (charSize != 8)
      Fail("the console font is not 8x8 (PSF1 with " + std::to_string(charSize) + " rows)");
  } else if (d.size() >= 32 && le32(0) == 0x864AB572u) {
    psf2 = true;
    glyphStart = le32(8);
    hasTable = (le32(12) & 1) != 0;
    psf.glyphCount = static_cast<int>(le32(16));
    charSize = le32(20);
    if (le32(24) != 8 || le32(28) != 8) Fail("the console font is not 8x8 (PSF2)");
  } else {
    Fail("not a PSF font");
  }
  tableStart = glyphStart + charSize * psf.glyphCount;
  if (tableStart > d.size()) Fail("the console font is truncated");
  for (int g = 0; g < psf.glyphCount; ++g) {
    std::array<std::uint8_t, 8> rows{};
    for (int r = 0; r < 8; ++r) rows[r] = d[glyphStart + g * charSize + r];
    psf.glyphs.push_back(rows);
  }
  if (!hasTable) Fail("the console font has no Unicode table");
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
        auto decoded = DecodeUtf8(d, i);
        if (!decoded) Fail("bad UTF-8 in the console font's Unicode table");
        c = *decoded;
      } else {
        if (i + 1 >= d.size()) Fail("the console font's Unicode table is truncated");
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

// Hershey .jhf: 5-character number, 3-character vertex count, then the vertices as pairs of
// characters offset from 'R'; the first pair is the left and right bound, " R" lifts the pen.
// A long glyph may go on over the following lines.
std::vector<Glyph> ParseJhf(const std::string& path) {
  std::ifstream in(path);
  if (!in) Fail("cannot open " + path);
  std::vector<Glyph> glyphs;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(' ') == std::string::npos) continue;
    if (line.size() < 8) Fail(path + ": short glyph header");
    const int count = std::stoi(line.substr(5, 3));
    std::string data = line.substr(8);
    std::string more;
    while (static_cast<int>(data.size()) < 2 * count && std::getline(in, more)) {
      if (!more.empty() && more.back() == '\r') more.pop_back();
      data += more;
    }
    if (count < 1 || static_cast<int>(data.size()) < 2 * count) Fail(path + ": truncated glyph");
    Glyph g;
    g.left = data[0] - 'R';
    g.right = data[1] - 'R';
    for (int k = 1; k < count; ++k) {
      const char a = data[2 * k], b = data[2 * k + 1];
      if (a == ' ' && b == 'R') {
        g.points.emplace_back(PenUp, 0);
      } else {
        g.points.emplace_back(a - 'R', b - 'R');
      }
    }
    glyphs.push_back(std::move(g));
  }
  // These fonts list the printable ASCII characters in order from the space.
  constexpr int count = 126 - 32 + 1;
  if (glyphs.size() < count) Fail(path + ": fewer than 95 glyphs");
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
  const Psf psf = ParsePsf(ReadGzip(argv[2]));
  std::array<std::array<std::uint8_t, 8>, 256> bitmap{};
  int missing = 0;
  for (int code = 1; code < 256; ++code) {
    auto found = psf.glyphOf.find(Cp437[code]);
    if (found == psf.glyphOf.end()) {
      auto alternate = Alternates.find(Cp437[code]);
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
