// A game client that runs for a few seconds: it says so on both output streams and leaves
// finished.txt in its folder once it is done, so a test can close the launcher meanwhile.
#include <windows.h>

#include <cstdio>

int main() {
  std::fprintf(stderr, "slow client started\n");
  std::fflush(stderr);
  Sleep(4000);
  std::printf("slow client finished\n");
  std::fflush(stdout);
  if (FILE* f = std::fopen("finished.txt", "w")) {
    std::fputs("END\n", f);
    std::fclose(f);
  }
  return 0;
}
