// show_check: reads a show file by its format, apart from the program's show-file stream
// (ShowFileCheck.h), for scripts: the desktop test reads the show a killed recording left with it.
//
//   show_check FILE
//
// Prints the slots with their images and the time of the latest image with words
// ("last-image-us N"); exits with 1 and the reason when the file does not read as a whole show.

#include <cstdio>

#include "tests/showfile/ShowFileCheck.h"

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: show_check FILE\n");
    return 2;
  }
  showcheck::Show show;
  std::string why;
  if (!showcheck::ReadShow(argv[1], show, why)) {
    std::fprintf(stderr, "show_check: %s: %s\n", argv[1], why.c_str());
    return 1;
  }
  std::printf("start-us %lld\nend-us %lld\ncompressed %d\n", static_cast<long long>(show.startUs),
              static_cast<long long>(show.endUs), show.compressed ? 1 : 0);
  for (const showcheck::Slot& slot : show.slots) {
    int words = 0;
    for (const showcheck::Image& image : slot.images)
      words += image.empty ? 0 : 1;
    std::printf("slot %d server %d entries %zu images %d\n", slot.slot, slot.server, slot.images.size(), words);
  }
  std::printf("last-image-us %lld\n", static_cast<long long>(show.LastImageUs()));
  return 0;
}
