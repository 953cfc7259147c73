#include "zip_library.h"

#include <dlfcn.h>

#include <mutex>

// The library by its run-time name; the build passes the one it compiled against.
#ifndef KVLAPI_ZIP_LIBRARY
#define KVLAPI_ZIP_LIBRARY "libzip.so.4"
#endif

namespace kvl {

namespace {

template <typename Fn>
bool Resolve(void* handle, const char* name, Fn& slot) {
  slot = reinterpret_cast<Fn>(dlsym(handle, name));
  return slot != nullptr;
}

}  // namespace

const ZipLibrary* Zip() {
  static std::mutex mutex;
  static ZipLibrary* loaded = nullptr;
  const std::lock_guard<std::mutex> lock(mutex);
  if (loaded != nullptr) return loaded;
  // Local: its names stay out of the process-wide scope, as this library's own do.
  void* handle = dlopen(KVLAPI_ZIP_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  ZipLibrary zip{};
  if (!(Resolve(handle, "zip_open", zip.open) && Resolve(handle, "zip_discard", zip.discard) &&
        Resolve(handle, "zip_get_num_entries", zip.get_num_entries) &&
        Resolve(handle, "zip_stat_init", zip.stat_init) &&
        Resolve(handle, "zip_stat_index", zip.stat_index) &&
        Resolve(handle, "zip_fopen_index", zip.fopen_index) &&
        Resolve(handle, "zip_fread", zip.fread) && Resolve(handle, "zip_fclose", zip.fclose))) {
    dlclose(handle);
    return nullptr;
  }
  loaded = new ZipLibrary(zip);
  return loaded;
}

}  // namespace kvl
