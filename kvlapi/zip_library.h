// libzip, loaded on the first pak operation rather than with this library: a start whose game
// folder holds no pak archive never maps it, nor the compression and crypto libraries it brings.
#pragma once

#include <zip.h>

namespace kvl {

struct ZipLibrary {
  decltype(&zip_open) open;
  decltype(&zip_discard) discard;
  decltype(&zip_get_num_entries) get_num_entries;
  decltype(&zip_stat_init) stat_init;
  decltype(&zip_stat_index) stat_index;
  decltype(&zip_fopen_index) fopen_index;
  decltype(&zip_fread) fread;
  decltype(&zip_fclose) fclose;
};

// The loaded operations, or null when libzip cannot be loaded (tried again on the next call).
const ZipLibrary* Zip();

}  // namespace kvl
