// Protocol lines and their queues.
#include <gtest/gtest.h>

#include <string>

#include "net/Packet.h"
#include "text/FieldReader.h"
#include "tests/support/Limits.h"

// A colon goes before each field except the first one after a "#" prefix. An empty field still
// counts as a field, so {"", "X"} gives "#AP:X" and {"X", ""} gives "#APX:". Control characters
// are dropped from the text while printable ones stay, colons included.
TEST(PacketTest, FieldsFollowThePrefixRule) {
  struct Case {
    const char* prefix;
    std::vector<const char*> fields;
    const char* raw;
    const char* expected;
  };
  const Case cases[] = {
      {"#TM", {"ABC", "DEF", "hello"}, nullptr, "#TMABC:DEF:hello"},
      {"@", {"ABC"}, "N", "@N:ABC"},
      {"#AP", {"X", ""}, nullptr, "#APX:"},
      {"#AP", {"", "X"}, nullptr, "#AP:X"},
      {"@", {"A", "B"}, nullptr, "@:A:B"},
      // No field, however it was typed or stored, ends the line early.
      {"#TM", {"A", "hi\r\n#TMA:*:fake", "x\ty\x7f\x1bz"}, nullptr, "#TMA:hi#TMA:*:fake:xyz"},
      {"@", {"A"}, "N\n", "@N:A"},
  };
  for (const Case& c : cases) {
    CPacket p(c.prefix);
    // Raw text gets no separator, so it has to come before the fields for "@N" to lead into
    // ":ABC".
    if (c.raw) p.AppendRaw(c.raw);
    for (const char* f : c.fields) p.AppendField(f);
    EXPECT_STREQ(c.expected, p.text);
    // A packet built for sending keeps type 0 whatever its prefix; FromLine is what assigns a
    // class.
    EXPECT_EQ(0, p.type);
  }
  CPacket p("#AP");
  p.AppendField(static_cast<const char*>(nullptr));
  EXPECT_STREQ("#AP", p.text) << "no value adds nothing";
}

TEST(PacketTest, TextIsCutAt1023Characters) {
  CPacket p("#TM");
  std::string big(2000, 'x');
  // The prefix takes 3 of the 1023 characters, so 1020 of the 2000 fit and "more" finds no room.
  p.AppendField(big.c_str());
  p.AppendField("more");
  EXPECT_EQ(1023u, std::string(p.text).size());
  std::unique_ptr<CPacket> r(CPacket::FromLine(big.c_str()));
  EXPECT_EQ(1023u, std::string(r->text).size());
}

TEST(PacketTest, ReceivedLinesGetTheirClassAndFields) {
  struct Case {
    const char* line;
    int32_t type;
  };
  // The first character alone decides the class, and anything else, or an empty line, gives 0.
  for (const Case& c : {Case{"#TMa:b:c", 1}, Case{"$ERx", 2}, Case{"@N:A", 3}, Case{"%EDDF", 4},
                        Case{"xyz", 0}, Case{"", 0}}) {
    std::unique_ptr<CPacket> p(CPacket::FromLine(c.line));
    EXPECT_EQ(c.type, p->type) << c.line;
    EXPECT_STREQ("", p->prefix);
  }
  // A null line still yields a packet, so the result can be used without a null check.
  std::unique_ptr<CPacket> none(CPacket::FromLine(nullptr));
  EXPECT_EQ(0, none->type);
  EXPECT_STREQ("", none->text);

  // The body starts after the three characters "$ER". The two colons at the end give two empty
  // fields, and the reader reports the end by throwing, which is what leaves the loop.
  std::unique_ptr<CPacket> er(CPacket::FromLine("$ERserver:me:001::"));
  CFieldReader fields(PacketBody(*er), ":");
  std::vector<std::string> got;
  try {
    for (;;) got.push_back(fields.Next());
  } catch (CFieldReader::NoSuchElement&) {
  }
  EXPECT_EQ((std::vector<std::string>{"server", "me", "001", "", ""}), got);

  std::unique_ptr<CPacket> at(CPacket::FromLine("@"));
  EXPECT_STREQ("", PacketBody(*at));
  std::unique_ptr<CPacket> shortHash(CPacket::FromLine("#T"));
  EXPECT_STREQ("", PacketBody(*shortHash)) << "never past the end of a short line";
}

TEST(PacketQueueTest, FirstInFirstOutWithItsLimits) {
  CPacketQueue q;
  EXPECT_EQ(nullptr, q.Pop());
  // Pushing null succeeds but stores nothing, so the count stays 0 and a null from Pop can only
  // mean an empty queue.
  EXPECT_TRUE(q.Push(nullptr));
  EXPECT_EQ(0, q.Count());
  for (int i = 0; i < corvatest::kQueuedLineLimit; ++i)
    ASSERT_TRUE(q.Push(new CPacket(std::to_string(i).c_str())));
  EXPECT_FALSE(q.Push(new CPacket("refused"))) << "a full queue refuses (and frees) the packet";
  EXPECT_EQ(corvatest::kQueuedLineLimit, q.Count());
  // Push takes ownership and Pop hands it back to the caller, hence the unique_ptr.
  std::unique_ptr<CPacket> first(q.Pop());
  std::unique_ptr<CPacket> second(q.Pop());
  EXPECT_STREQ("0", first->text);
  EXPECT_STREQ("1", second->text);
  EXPECT_EQ(corvatest::kQueuedLineLimit - 2, q.Count());
  // The rest goes with the queue (checked by the leak checkers).
}

// Masking applies to ShownText alone, as the server must get the real password. A colon in the
// user name or password must not shift the mask, and an empty password shows the same four stars.
TEST(PacketTest, TheSecretFieldIsNeverShown) {
  struct Case {
    const char* user;
    const char* password;
    const char* shown;
  };
  const Case cases[] = {
      {"u1", "secret", "#APABC:SERVER:u1:****:1"},
      {"u1", "pa:ss", "#APABC:SERVER:u1:****:1"},
      {"u:x", "secret", "#APABC:SERVER:u:x:****:1"},
      {"u1", "", "#APABC:SERVER:u1:****:1"},
  };
  for (const Case& c : cases) {
    CPacket p("#AP");
    p.AppendField("ABC");
    p.AppendField("SERVER");
    p.AppendField(c.user);
    p.AppendSecretField(c.password);
    p.AppendField("1");
    EXPECT_EQ(c.shown, p.ShownText()) << c.password;
    EXPECT_NE(std::string::npos, std::string(p.text).find(c.password)) << "sent as it is";
  }
  CPacket plain("#TM");
  plain.AppendField("a");
  EXPECT_EQ("#TMa", plain.ShownText());
}
