// The voice handler of the e2e scripts as a Windows program (TSRemote.dll
// starts Windows programs only): keeps each address it is given on its
// standard input in "teamspeak.addresses" of the current folder, as
// tests/e2e/voice/ts-handler does.
#include <cstdio>

int main() {
  std::FILE* out = std::fopen("teamspeak.addresses", "ab");
  if (!out) return 1;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) std::fwrite(buffer, 1, n, out);
  return std::fclose(out) == 0 ? 0 : 1;
}
