#include "Wav.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <system_error>

#include "LittleEndian.h"

namespace dplay {

namespace {
constexpr off_t kMaxWavBytes = 64 * 1024 * 1024;

std::string SystemReason(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// A device file is opened without waiting and used only when what was opened
// is a regular file: a FIFO in its place would block the open for good. A
// link in its place is refused, as the weather file refuses one: the
// speaker's writes would go to whatever it names.
int OpenRegular(const std::string& path, int flags, std::string* why) {
#ifdef _WIN32
  int fd = open(path.c_str(), flags | O_BINARY, 0644);  // no FIFO to wait on
#else
  int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0644);
#endif
  struct stat st {};
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
  int error = errno;
  if (fd >= 0) {
    close(fd);
    *why = "not a regular file";
  } else if (error == ENXIO) {  // a FIFO nobody reads
    *why = "not a regular file";
  } else if (error == ELOOP) {
    *why = "a symbolic link";
  } else {
    *why = error == ENOENT ? "no such file" : SystemReason(error);
  }
  return -1;
}

// Writes wait again once the file is known to be a regular file.
bool Blocking(int fd) {
#ifdef _WIN32
  return fd >= 0;
#else
  return fcntl(fd, F_SETFL, 0) == 0;
#endif
}
}  // namespace

bool ReadWav(const std::string& path, std::vector<int16_t>* out, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  std::string why;
  int fd = OpenRegular(path, O_RDONLY, &why);
  if (fd < 0) {
    if (error) *error = why;
    return false;
  }
  struct stat st {};
  std::vector<uint8_t> bytes;
  if (fstat(fd, &st) == 0 && st.st_size <= kMaxWavBytes) {
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    for (ssize_t n; got < bytes.size() && (n = read(fd, &bytes[got], bytes.size() - got)) != 0;) {
      if (n > 0)
        got += static_cast<size_t>(n);
      else if (errno != EINTR)
        break;
    }
    bytes.resize(got);
  }
  close(fd);
  if (st.st_size > kMaxWavBytes) return fail("file too large");
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return fail("not a WAV file");
  uint16_t channels = 0, bits = 0, format = 0;
  uint32_t rate = 0;
  const uint8_t* data = nullptr;
  size_t dataSize = 0;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    uint32_t size = LoadU32(&bytes[at + 4]);
    size_t body = at + 8;
    if (size > bytes.size() - body) size = static_cast<uint32_t>(bytes.size() - body);
    if (!std::memcmp(&bytes[at], "fmt ", 4) && size >= 16) {
      format = LoadU16(&bytes[body]);
      channels = LoadU16(&bytes[body + 2]);
      rate = LoadU32(&bytes[body + 4]);
      bits = LoadU16(&bytes[body + 14]);
    } else if (!std::memcmp(&bytes[at], "data", 4)) {
      data = &bytes[body];
      dataSize = size;
    }
    at = body + size + (size & 1);
  }
  if (format != 1 || bits != 16 || channels < 1 || channels > 2 || rate < 8000 || rate > 192000)
    return fail("not 16-bit PCM, mono or stereo");
  if (!data) return fail("no data");
  size_t frames = dataSize / (2u * channels);
  std::vector<int16_t> mono(frames);
  for (size_t i = 0; i < frames; ++i) {
    int sum = 0;
    for (int c = 0; c < channels; ++c)
      sum += static_cast<int16_t>(LoadU16(data + 2 * (i * channels + c)));
    mono[i] = static_cast<int16_t>(sum / channels);
  }
  if (rate == kVoiceRate) {
    *out = std::move(mono);
    return true;
  }
  // Linear resampling to 48 kHz.
  size_t n = frames * kVoiceRate / rate;
  out->resize(n);
  for (size_t i = 0; i < n; ++i) {
    double pos = static_cast<double>(i) * rate / kVoiceRate;
    size_t j = static_cast<size_t>(pos);
    double t = pos - j;
    int a = mono[std::min(j, frames - 1)], b = mono[std::min(j + 1, frames - 1)];
    (*out)[i] = static_cast<int16_t>(a + (b - a) * t);
  }
  return true;
}

bool WavWriter::Open(const std::string& path, std::string* error) {
  Close();
  // Emptied only once it is known to be a regular file.
  std::string why;
  int fd = OpenRegular(path, O_WRONLY | O_CREAT, &why);
  if (fd >= 0 && (ftruncate(fd, 0) != 0 || !Blocking(fd) || !(file_ = fdopen(fd, "wb")))) {
    why = SystemReason(errno);
    close(fd);
    fd = -1;
  }
  if (fd < 0) {
    if (error) *error = why;
    return false;
  }
  samples_ = sinceFix_ = 0;
  FixHeader();
  return true;
}

void WavWriter::Write(const int16_t* samples, size_t count) {
  if (!file_) return;
  for (size_t i = 0; i < count; ++i) {
    uint8_t b[2];
    StoreU16(b, static_cast<uint16_t>(samples[i]));
    std::fwrite(b, 1, 2, file_);
  }
  samples_ += static_cast<uint32_t>(count);
  sinceFix_ += static_cast<uint32_t>(count);
  if (sinceFix_ >= kVoiceRate) FixHeader();  // readable while it plays
}

void WavWriter::FixHeader() {
  // The chunk names are four bytes each, not strings.
  // NOLINTBEGIN(bugprone-not-null-terminated-result)
  uint8_t h[44];
  std::memcpy(h, "RIFF", 4);
  StoreU32(h + 4, 36 + 2 * samples_);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  StoreU32(h + 16, 16);
  StoreU16(h + 20, 1);
  StoreU16(h + 22, 1);
  StoreU32(h + 24, kVoiceRate);
  StoreU32(h + 28, kVoiceRate * 2);
  StoreU16(h + 32, 2);
  StoreU16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  // NOLINTEND(bugprone-not-null-terminated-result)
  StoreU32(h + 40, 2 * samples_);
  long at = std::ftell(file_);
  std::fseek(file_, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof h, file_);
  std::fseek(file_, at < 44 ? 44 : at, SEEK_SET);
  std::fflush(file_);
  sinceFix_ = 0;
}

void WavWriter::Close() {
  if (!file_) return;
  FixHeader();
  std::fclose(file_);
  file_ = nullptr;
}

}  // namespace dplay
