// The settings file's text read into entries and written back, fed as
// strings: where each broken line ends up.
#include "host/SettingsFormat.h"

#include <gtest/gtest.h>

#include <string>

namespace flyhost {
namespace {

std::string Show(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\0')
      out += "\\0";
    else
      out += c;
  }
  return out;
}

// Kept lines in <>, then each section: its name, the tail of its header,
// its keys as {key}={value} and its kept lines.
std::string Dump(const SettingsEntries& entries) {
  std::string out;
  for (const std::string& line : entries.prelude) out += "<" + Show(line) + ">";
  for (const auto& [name, section] : entries.sections) {
    out += (out.empty() ? "[" : " [") + Show(name) + "]";
    if (!section.headerTail.empty()) out += "tail<" + Show(section.headerTail) + ">";
    for (const auto& [key, value] : section.keys)
      out += " {" + Show(key) + "}={" + Show(value) + "}";
    for (const std::string& line : section.kept) out += " <" + Show(line) + ">";
  }
  return out;
}

TEST(SettingsFormat, EveryLineEndsUpAsAnEntryOrKeptWhereItStood) {
  struct Case {
    std::string text;
    const char* entries;
  } cases[] = {
      {"", ""},
      {"[S]\nk=v", "[S] {k}={v}"},  // no newline at the end
      {"[S]\r\nk=v\r\n\r\n \t\n", "[S] {k}={v}"},
      {"k=v\n[S]\na=1\n", "<k=v> [S] {a}={1}"},
      {"[S]\nno separator\n=no key\n", "[S] <no separator> <=no key>"},
      {"[S]\n  ; c=1\n#d=2\n", "[S] <  ; c=1> <#d=2>"},
      {std::string("[S]\nk=a\0b\n", 9), "[S] <k=a\\0b>"},
      {"[S]\nk=1\nk=2\n", "[S] {k}={2}"},
      {"[S]\n  Callsign = ABC \n", "[S] {Callsign}={ ABC }"},
      {"[a\\]b]\nk\\=x=1\\n2\\\n", "[a]b] {k=x}={1\n2\\}"},
      {"[S] ; note\r\nk=v\n", "[S]tail< ; note\\r> {k}={v}"},
      // Broken headers: no section, and what follows is kept with them.
      {"[S\nk=v\n", "<[S><k=v>"},
      {"[S] x\nk=v\n", "<[S] x><k=v>"},
      {"[a\\]\nk=v\n", "<[a\\]><k=v>"},
      {"[A]\r\r\nk=v\n", "<[A]\\r\\r><k=v>"},
      {"[A]\na=1\n[B\nb=2\n[A]\nc=3\n", "[A] {a}={1} {c}={3} <[B> <b=2>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Show(c.text));
    SettingsEntries entries = ParseSettings(c.text);
    EXPECT_EQ(Show(c.entries), Dump(entries));
    // What a rewrite puts into the file reads back as the same entries.
    EXPECT_EQ(Dump(entries), Dump(ParseSettings(FormatSettings(entries))));
  }
}

TEST(SettingsFormat, NamesAndValuesThatLookLikeSyntaxSurviveARewrite) {
  SettingsEntries entries;
  entries.sections["a]b"].keys = {
      {"[k", "v"}, {"; c", "1"}, {"k=x", "=y"}, {" pad ", "\r\n\0"}, {"#", "a\\b"}};
  entries.sections["empty"];  // nothing in it: not written
  std::string text = FormatSettings(entries);
  EXPECT_EQ(text.find("[empty]"), std::string::npos) << text;
  SettingsEntries again = ParseSettings(text);
  EXPECT_EQ(Dump(entries).substr(0, Dump(entries).find(" [empty]")), Dump(again));
}

}  // namespace
}  // namespace flyhost
