// flyhost's audio device command: what it sets is what the plug-in's voice
// objects read as this computer's device.
#include <gtest/gtest.h>

#include "dplay/Machine.h"
#include "host/AudioDevice.h"
#include "host/Commands.h"
#include "host/Host.h"
#include "host/PluginLink.h"

namespace flyhost {
namespace {

TEST(AudioCommandTest, TheConsoleSetsTheDeviceThePlatformReads) {
  Host::Get().Reset();
  PluginLink link;
  std::vector<std::string> printed;
  // The runner hands its printed lines to this callback, which is how the test reads the console's
  // answer.
  CommandRunner runner(link, [&](const std::string& line) { printed.push_back(line); });
  SetOwnMachineAddress("127.0.0.7");
  EXPECT_EQ("127.0.0.7", dplay::Machine().address);

  struct Case {
    const char* line;
    bool ok;
  } cases[] = {
      {"audio mic /tmp/in.wav", true},
      {"audio speaker /tmp/out.wav", true},
      {"audio setup half", true},
      {"audio setup loud", false},
      {"audio mic", false},
      {"audio volume 3", false},
  };
  // The lines run in order on one configuration. The refused ones come last, so the values read
  // below also show that a bad line changes nothing: setup stays half after the attempt to set
  // loud.
  for (const Case& c : cases) EXPECT_EQ(c.ok, runner.Execute(c.line).ok) << c.line;
  dplay::MachineConfig m = dplay::Machine();
  EXPECT_EQ("/tmp/in.wav", m.microphone);
  EXPECT_EQ("/tmp/out.wav", m.speaker);
  EXPECT_EQ("half", m.audioSetup);
  ASSERT_TRUE(runner.Execute("audio").ok);
  EXPECT_EQ("audio: microphone /tmp/in.wav, speaker /tmp/out.wav, setup half", printed.back());
  ASSERT_TRUE(runner.Execute("audio none").ok);
  // The word none clears both files at once, here seen through the same Machine call the voice
  // objects use.
  EXPECT_EQ("", dplay::Machine().microphone);
  EXPECT_EQ("", dplay::Machine().speaker);
}

}  // namespace
}  // namespace flyhost
