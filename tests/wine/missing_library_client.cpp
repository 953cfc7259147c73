// A game client that imports a DLL its folder lacks, the most common way a Windows game fails
// under Wine: the loader stops before main with "status c0000135".
#include <cstdio>

extern "C" __declspec(dllimport) int absent_answer();

int main() {
  std::fprintf(stderr, "main reached\n");
  return absent_answer();
}
