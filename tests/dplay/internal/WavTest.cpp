// The microphone and speaker files of a simulated computer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "dplay/src/Wav.h"
#include "tests/support/TempDir.h"

namespace {

using namespace dplay;

// A link in place of the microphone or speaker file is refused, as the
// weather file refuses one, and what it names is left as it was.
TEST(WavFileTest, ALinkAsMicrophoneOrSpeakerIsRefusedAndItsTargetKept) {
  corvatest::TempDir dir;
  const std::string target = dir.path() + "/kept.wav", link = dir.path() + "/device.wav";
  {
    WavWriter real;
    std::string why;
    ASSERT_TRUE(real.Open(target, &why)) << why;
    std::vector<int16_t> tone(kVoiceFrame, 1000);
    real.Write(tone.data(), tone.size());
  }
  ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
  const auto size = std::filesystem::file_size(target);

  WavWriter speaker;
  std::string why;
  EXPECT_FALSE(speaker.Open(link, &why));
  EXPECT_EQ("a symbolic link", why);
  std::vector<int16_t> samples;
  why.clear();
  EXPECT_FALSE(ReadWav(link, &samples, &why));
  EXPECT_EQ("a symbolic link", why);
  EXPECT_EQ(size, std::filesystem::file_size(target)) << "the target is not emptied";
  EXPECT_TRUE(ReadWav(target, &samples, &why)) << why;
  EXPECT_EQ(size_t{kVoiceFrame}, samples.size());
}

}  // namespace
