// The MERU records both ways against their bytes as peers send them: a
// record writes to its bytes, and the bytes read back to the record, so that
// a field moved, resized or swapped shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "wire/PeerRecords.h"

namespace {

std::string Hex(const uint8_t* bytes, size_t size) {
  std::string text;
  char two[4];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(two, sizeof two, i ? " %02x" : "%02x", bytes[i]);
    text += two;
  }
  return text;
}

std::vector<uint8_t> Bytes(const std::string& hex) {
  std::vector<uint8_t> bytes;
  unsigned value;
  for (size_t at = 0; at + 1 < hex.size(); at += 3) {
    std::sscanf(hex.c_str() + at, "%2x", &value);
    bytes.push_back(uint8_t(value));
  }
  return bytes;
}

struct Position {
  wire::DPPositionMsg record;
  const char* bytes;  // eight a line: the times, then each double
};

// Orientation, motion and position each with three different numbers.
const Position kPositions[] = {
    {{0x0A0B0C0D, 0, {0.5, 1.5, -0.25}, {5, -6, 7}, {174600, 8100, 3500}},
     "0d 0c 0b 0a 00 00 00 00 "
     "00 00 00 00 00 00 e0 3f 00 00 00 00 00 00 f8 3f 00 00 00 00 00 00 d0 bf "
     "00 00 00 00 00 00 14 40 00 00 00 00 00 00 18 c0 00 00 00 00 00 00 1c 40 "
     "00 00 00 00 40 50 05 41 00 00 00 00 00 a4 bf 40 00 00 00 00 00 58 ab 40"},
    {{0xFFFFFFFF, 7, {-0.125, 6, 0.0625}, {0, 0, -1}, {-122400, 1295999.5, -12}},
     "ff ff ff ff 07 00 00 00 "
     "00 00 00 00 00 00 c0 bf 00 00 00 00 00 00 18 40 00 00 00 00 00 00 b0 3f "
     "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 f0 bf "
     "00 00 00 00 00 e2 fd c0 00 00 00 80 7f c6 33 41 00 00 00 00 00 00 28 c0"},
};

void ExpectSame(const wire::DPPositionMsg& expected, const wire::DPPositionMsg& read,
                const char* bytes) {
  EXPECT_EQ(expected.senderTime, read.senderTime) << bytes;
  EXPECT_EQ(expected.reserved, read.reserved) << bytes;
  const wire::PeerVector* vectors[][2] = {{&expected.orientation, &read.orientation},
                                          {&expected.motion, &read.motion}};
  for (auto& v : vectors) {
    EXPECT_EQ(v[0]->x, v[1]->x) << bytes;
    EXPECT_EQ(v[0]->y, v[1]->y) << bytes;
    EXPECT_EQ(v[0]->z, v[1]->z) << bytes;
  }
  EXPECT_EQ(expected.position.lat, read.position.lat) << bytes;
  EXPECT_EQ(expected.position.lon, read.position.lon) << bytes;
  EXPECT_EQ(expected.position.alt, read.position.alt) << bytes;
}

}  // namespace

TEST(WirePeerRecords, PositionMessageBothWays) {
  for (const Position& p : kPositions) {
    uint8_t written[80];
    wire::Write(p.record, written);
    EXPECT_EQ(p.bytes, Hex(written, sizeof written));
    const std::vector<uint8_t> bytes = Bytes(p.bytes);
    ASSERT_EQ(80u, bytes.size());
    wire::DPPositionMsg read{};
    ASSERT_TRUE(wire::ReadPositionMsg(bytes.data(), bytes.size(), &read));
    ExpectSame(p.record, read, p.bytes);
  }
}

// A shorter message changes the first bytes of the last one only; one
// without its time, or longer than the record, changes nothing.
TEST(WirePeerRecords, PositionMessageOfEverySizeLaidOverTheLast) {
  const std::vector<uint8_t> second = Bytes(kPositions[1].bytes);
  for (size_t size : {0, 3, 4, 12, 37, 79, 80, 81}) {
    std::vector<uint8_t> received(second.begin(), second.begin() + std::min<size_t>(size, 80));
    received.resize(size, 0xEE);
    wire::DPPositionMsg last = kPositions[0].record;
    const bool taken = wire::ReadPositionMsg(received.data(), size, &last);
    EXPECT_EQ(size >= 4 && size <= 80, taken) << size << " bytes";
    uint8_t now[80], before[80];
    wire::Write(last, now);
    wire::Write(kPositions[0].record, before);
    const size_t changed = taken ? size : 0;
    EXPECT_EQ(Hex(second.data(), changed), Hex(now, changed)) << size << " bytes";
    EXPECT_EQ(Hex(before + changed, 80 - changed), Hex(now + changed, 80 - changed))
        << size << " bytes";
  }
  wire::DPPositionMsg last = kPositions[0].record;
  EXPECT_FALSE(wire::ReadPositionMsg(nullptr, 80, &last));
  ExpectSame(kPositions[0].record, last, "no bytes");
}

TEST(WirePeerRecords, PeerDataBothWays) {
  const char* const hex =
      "43 31 37 32 2e 63 76 78 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
      "00 00 00 00 40 50 05 41 00 00 00 00 00 a4 bf 40 00 00 00 00 00 58 ab 40";
  wire::DPPeerData data{};
  std::strcpy(data.modelFile, "C172.cvx");
  data.position = {174600, 8100, 3500};
  uint8_t written[48];
  wire::Write(data, written);
  EXPECT_EQ(hex, Hex(written, sizeof written));

  const std::vector<uint8_t> bytes = Bytes(hex);
  const wire::DPPeerData read = wire::ReadPeerData(bytes.data(), bytes.size());
  EXPECT_STREQ("C172.cvx", read.modelFile);
  EXPECT_EQ(174600, read.position.lat);
  EXPECT_EQ(8100, read.position.lon);
  EXPECT_EQ(3500, read.position.alt);
}

// A peer's block is outside input: short, long, without its name's end.
TEST(WirePeerRecords, PeerDataOfAnySize) {
  std::vector<uint8_t> sent(60, 'A');
  sent[30] = 0x7F;
  struct Case {
    size_t size;
    const char* model;  // always ended within its 24 bytes
  } cases[] = {{0, ""},
               {5, "AAAAA"},
               {23, "AAAAAAAAAAAAAAAAAAAAAAA"},
               {24, "AAAAAAAAAAAAAAAAAAAAAAA"},
               {60, "AAAAAAAAAAAAAAAAAAAAAAA"}};
  for (const Case& c : cases) {
    const wire::DPPeerData read = wire::ReadPeerData(sent.data(), c.size);
    EXPECT_STREQ(c.model, read.modelFile) << c.size << " bytes";
    uint8_t written[48];
    wire::Write(read, written);
    // The position as sent, zeros beyond what came, nothing past 48 bytes.
    for (size_t i = 24; i < 48; ++i)
      EXPECT_EQ(i < c.size ? sent[i] : 0, written[i]) << c.size << " bytes, byte " << i;
  }
  const wire::DPPeerData none = wire::ReadPeerData(nullptr, 48);
  EXPECT_STREQ("", none.modelFile);
  EXPECT_EQ(0, none.position.alt);
}
