// Joining the wave tool's two parts: headers with odd-sized chunks (which a
// RIFF file pads to an even size) and data parts that fall short of the
// header.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "render/Join.h"
#include "test_files.h"

namespace nesk {
namespace {
using testing_files::ReadBytes;
using testing_files::ScratchFolder;
using testing_files::WriteBytes;

std::string Le32(uint32_t v) {
  std::string s;
  for (int k = 0; k < 4; ++k) s.push_back(static_cast<char>(v >> (8 * k) & 0xFF));
  return s;
}

std::string Chunk(const std::string& id, const std::string& body, bool padded = true) {
  std::string c = id + Le32(static_cast<uint32_t>(body.size())) + body;
  if (padded && body.size() % 2 == 1) c.push_back('\0');
  return c;
}

const std::string kFmt = Chunk("fmt ", std::string("\x01\x00\x01\x00\x44\xAC\x00\x00\x88\x58\x01\x00\x02\x00\x10\x00", 16));

// A header part: the chunks, then the head of a data chunk of data_bytes;
// the RIFF size counts them all and the data.
std::string Header(const std::vector<std::string>& chunks, uint32_t data_bytes) {
  std::string body = "WAVE";
  for (const std::string& c : chunks) body += c;
  body += "data" + Le32(data_bytes);
  return "RIFF" + Le32(static_cast<uint32_t>(body.size()) + data_bytes) + body;
}

TEST(JoinWaveParts, OddChunksAndShortDataParts) {
  ScratchFolder folder;
  const std::string out = folder / "j.wav";
  const std::string kShort = "のサンプル数がヘッダの示す数より少なくなっています。";
  struct Case {
    const char* name;
    std::string whd, dat;
    bool joined;
    std::string error;  // a part of the error, when not joined
  };
  const Case cases[] = {
      {"an odd chunk before fmt", Header({Chunk("LIST", "abc"), kFmt}, 4), "wxyz", true, ""},
      {"an odd chunk between fmt and data", Header({kFmt, Chunk("junk", "12345")}, 4), "wxyz", true, ""},
      {"an odd chunk without its pad byte", Header({Chunk("LIST", "abc", false), kFmt}, 4), "wxyz", false, ""},
      {"a data part one byte short", Header({kFmt}, 4), "wxy", false, kShort},
      {"a data part one byte short of an odd count", Header({kFmt}, 5), "wxyz", false, kShort},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(out, "old");
    WriteBytes(out + ".whd", c.whd);
    WriteBytes(out + ".dat", c.dat);
    std::string error;
    EXPECT_EQ(JoinWaveParts(out, &error), c.joined) << error;
    if (c.joined) {
      EXPECT_TRUE(ReadBytes(out) == c.whd + c.dat);
    } else {
      EXPECT_EQ(ReadBytes(out), "old");
      EXPECT_FALSE(error.empty());
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    EXPECT_FALSE(PathExists(out + ".whd"));
    EXPECT_FALSE(PathExists(out + ".dat"));
  }
}

}  // namespace
}  // namespace nesk
