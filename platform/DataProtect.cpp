#include "platform/DataProtect.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/ConfigFolder.h"
#include "platform/ErrorText.h"

namespace platform {
namespace {

// Marks our stored form; a new format would take a new prefix.
const char kPrefix[] = "sbx1:";
const size_t kPrefixLength = sizeof kPrefix - 1;
const int kBase64 = sodium_base64_VARIANT_ORIGINAL;

bool SodiumReady() {
  static const bool ready = sodium_init() >= 0;  // static init is thread-safe
  return ready;
}

// The key, wiped when it goes out of scope.
struct Key {
  unsigned char bytes[crypto_secretbox_KEYBYTES];
  ~Key() { sodium_memzero(bytes, sizeof bytes); }
};

enum class KeyState { Found, Missing, Refused };

std::string Folder(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

// Creates the missing folders of path, each readable by its owner only.
// False with why (the folder and the system's reason).
bool MakePrivateFolders(const std::string& folder, std::string* why) {
  struct stat st;
  if (stat(folder.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) *why = folder + ": not a folder";
    return S_ISDIR(st.st_mode);
  }
  if (errno != ENOENT) {
    *why = folder + ": " + ErrorText(errno);
    return false;
  }
  std::string parent = Folder(folder);
  if (parent != folder && !MakePrivateFolders(parent, why)) return false;
  if (mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return true;
  *why = folder + ": " + ErrorText(errno);
  return false;
}

bool ReadExactly(int fd, unsigned char* out, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = read(fd, out + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// A key file is trusted only when it is a regular file of ours, private to
// us and of the exact key size. Anything else is refused, never replaced:
// stored values may depend on it.
KeyState ReadKey(const std::string& path, Key& key, std::string* why = nullptr) {
  auto refuse = [&](const std::string& reason) {
    if (why) *why = path + ": " + reason;
    return KeyState::Refused;
  };
  // Non-blocking: a FIFO in its place must not hang us (it is refused below).
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) {
      if (why) *why = path + ": no such key file";
      return KeyState::Missing;
    }
    return refuse(errno == ELOOP ? "a link, not the key file" : ErrorText(errno));
  }
  struct stat st;
  const char* reason = nullptr;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    reason = "not a regular file";
  else if (st.st_uid != geteuid())
    reason = "owned by another user";
  else if ((st.st_mode & 077) != 0)
    reason = "readable or writable by others (needs mode 0600)";
  else if (st.st_size != off_t(sizeof key.bytes))
    reason = "not a key of 32 bytes";
  else if (!ReadExactly(fd, key.bytes, sizeof key.bytes))
    reason = "cannot be read";
  close(fd);
  return reason ? refuse(reason) : KeyState::Found;
}

// Makes a new key file. The key is written whole to a temporary file and
// then linked into place, so a crash never leaves a short key file and a
// second process making one at the same time cannot replace ours.
KeyState CreateKey(const std::string& path, Key& key, std::string* why) {
  std::string folder = Folder(path);
  if (!MakePrivateFolders(folder, why)) return KeyState::Refused;
  auto refuse = [&](const char* step, int error) {
    *why = path + ": the key file cannot be made (" + step + ": " + ErrorText(error) + ")";
    return KeyState::Refused;
  };
  randombytes_buf(key.bytes, sizeof key.bytes);
  std::string pattern = path + ".new.XXXXXX";
  std::vector<char> temp(pattern.begin(), pattern.end());
  temp.push_back(0);
  int fd = mkstemp(temp.data());
  if (fd < 0) return refuse("create", errno);
  const char* failed = fchmod(fd, 0600) == 0 ? nullptr : "protect";
  int error = errno;
  size_t done = 0;
  while (!failed && done < sizeof key.bytes) {
    ssize_t n = write(fd, key.bytes + done, sizeof key.bytes - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed = "write";
      error = n < 0 ? errno : ENOSPC;
    } else {
      done += size_t(n);
    }
  }
  if (!failed && fsync(fd) != 0) {
    failed = "write";
    error = errno;
  }
  if (close(fd) != 0 && !failed) {
    failed = "write";
    error = errno;
  }
  bool linked = !failed && link(temp.data(), path.c_str()) == 0;
  int linkError = errno;
  unlink(temp.data());
  if (linked) {
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      fsync(dir);
      close(dir);
    }
    return KeyState::Found;
  }
  if (failed) return refuse(failed, error);
  // Somebody else made the key first: use theirs.
  if (linkError == EEXIST) return ReadKey(path, key, why);
  return refuse("link", linkError);
}

bool LoadKey(bool create, Key& key, std::string* why = nullptr) {
  if (!SodiumReady()) {
    if (why) *why = "the protection library did not start";
    return false;
  }
  std::string path = SecretKeyPath();
  if (path.empty()) {
    if (why) *why = "no configuration folder for the key file";
    return false;
  }
  KeyState state = ReadKey(path, key, why);
  if (state == KeyState::Missing && create) {
    std::string reason;
    state = CreateKey(path, key, &reason);
    if (why) *why = reason;
  }
  return state == KeyState::Found;
}

}  // namespace

std::string SecretKeyPath() {
  std::string folder = ConfigFolder();
  return folder.empty() ? folder : folder + "/secret.key";
}

bool IsProtectedSecret(const std::string& stored) {
  return stored.compare(0, kPrefixLength, kPrefix) == 0;
}

bool ProtectSecret(const std::string& plain, std::string& stored, std::string* why) {
  Key key;
  if (!LoadKey(true, key, why)) return false;
  std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                    plain.size());
  unsigned char* nonce = sealed.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  if (crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                            reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                            nonce, key.bytes) != 0)
    return false;
  std::vector<char> text(sodium_base64_ENCODED_LEN(sealed.size(), kBase64));
  sodium_bin2base64(text.data(), text.size(), sealed.data(), sealed.size(), kBase64);
  stored = std::string(kPrefix) + text.data();
  return true;
}

bool UnprotectSecret(const std::string& stored, std::string& plain, std::string* why) {
  auto fail = [&](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  if (!IsProtectedSecret(stored)) return fail("not a protected value");
  if (!SodiumReady()) return fail("the protection library did not start");
  const char* body = stored.c_str() + kPrefixLength;
  size_t bodyLength = stored.size() - kPrefixLength;
  std::vector<unsigned char> sealed(bodyLength / 4 * 3 + 3);
  size_t sealedLength = 0;
  const char* end = nullptr;
  if (sodium_base642bin(sealed.data(), sealed.size(), body, bodyLength, nullptr, &sealedLength,
                        &end, kBase64) != 0 ||
      end != body + bodyLength ||
      sealedLength < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
    return fail("the stored value is damaged");
  Key key;
  if (!LoadKey(false, key, why)) return false;
  const unsigned char* nonce = sealed.data();
  size_t cipherLength = sealedLength - crypto_secretbox_NONCEBYTES;
  std::vector<unsigned char> opened(cipherLength - crypto_secretbox_MACBYTES + 1);
  bool ok = crypto_secretbox_open_easy(opened.data(), nonce + crypto_secretbox_NONCEBYTES,
                                       cipherLength, nonce, key.bytes) == 0;
  if (ok) plain.assign(reinterpret_cast<char*>(opened.data()), opened.size() - 1);
  sodium_memzero(opened.data(), opened.size());
  return ok || fail("the stored value was changed or sealed with another key");
}

}  // namespace platform
