// The sealed password on Windows: the system's per-user data protection
// (CryptProtectData), which needs no key file of ours.
#include "platform/DataProtect.h"

#include <windows.h>
#include <dpapi.h>
#include <wincrypt.h>

#include <vector>

namespace platform {
namespace {

// Marks the stored form; the POSIX build's ("sbx1:") cannot be opened here.
const char kPrefix[] = "dpapi1:";
const size_t kPrefixLength = sizeof kPrefix - 1;

std::string Base64(const BYTE* data, DWORD size) {
  DWORD length = 0;
  const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  if (!CryptBinaryToStringA(data, size, flags, nullptr, &length)) return "";
  std::vector<char> text(length + 1);
  if (!CryptBinaryToStringA(data, size, flags, text.data(), &length)) return "";
  return std::string(text.data(), length);
}

bool FromBase64(const std::string& text, std::vector<BYTE>* out) {
  DWORD size = 0, skipped = 0, used = 0;
  if (text.empty() || text.find_first_of("\r\n \t") != std::string::npos) return false;
  if (!CryptStringToBinaryA(text.c_str(), DWORD(text.size()), CRYPT_STRING_BASE64, nullptr, &size,
                            &skipped, &used))
    return false;
  out->resize(size);
  return CryptStringToBinaryA(text.c_str(), DWORD(text.size()), CRYPT_STRING_BASE64, out->data(),
                              &size, &skipped, &used) &&
         skipped == 0;
}

std::string SystemReason(DWORD error) {
  char text[256] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           error, 0, text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.')) text[--n] = 0;
  return n ? std::string(text) : "error " + std::to_string(error);
}

}  // namespace

std::string SecretKeyPath() { return ""; }

bool IsProtectedSecret(const std::string& stored) {
  return stored.compare(0, kPrefixLength, kPrefix) == 0;
}

bool ProtectSecret(const std::string& plain, std::string& stored, std::string* why) {
  DATA_BLOB in{DWORD(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
  DATA_BLOB out{};
  if (!CryptProtectData(&in, L"CorvaLink", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                        &out)) {
    if (why) *why = "the system's data protection refused: " + SystemReason(GetLastError());
    return false;
  }
  std::string text = Base64(out.pbData, out.cbData);
  LocalFree(out.pbData);
  if (text.empty()) {
    if (why) *why = "the sealed value cannot be written out";
    return false;
  }
  stored = std::string(kPrefix) + text;
  return true;
}

bool UnprotectSecret(const std::string& stored, std::string& plain, std::string* why) {
  auto fail = [&](const std::string& reason) {
    if (why) *why = reason;
    return false;
  };
  if (!IsProtectedSecret(stored)) return fail("not a protected value");
  std::vector<BYTE> sealed;
  if (!FromBase64(stored.substr(kPrefixLength), &sealed))
    return fail("the stored value is damaged");
  DATA_BLOB in{DWORD(sealed.size()), sealed.data()};
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return fail("the stored value was changed or sealed by another user");
  plain.assign(reinterpret_cast<char*>(out.pbData), out.cbData);
  SecureZeroMemory(out.pbData, out.cbData);
  LocalFree(out.pbData);
  return true;
}

}  // namespace platform
