#include "support/kvlapi.h"

#include <limits>
#include <optional>

#include "base/error.h"
#include "platform/paths.h"
#include "platform/shared_library.h"

namespace launcher {

namespace {

constexpr char16_t kLibraryName[] = u"libkvlapi.so";

struct LoadedApi {
  SharedLibrary library;
  KvlApi api{};
  std::optional<LauncherError> failure;
};

// The program's own folder first, so the launcher always gets the library it was built with;
// then the system's search for an installed one.
bool OpenLibrary(SharedLibrary& library) {
  const Text exe = ExecutablePath();
  const auto slash = exe.rfind(u'/');
  if (slash != Text::npos && library.Open(exe.substr(0, slash + 1) + kLibraryName)) return true;
  return library.Open(kLibraryName);
}

template <typename Fn>
bool Resolve(SharedLibrary& library, const char* name, Fn& slot) {
  void* address = library.Symbol(name);
  // Object and function pointers share one representation on the platforms dlsym serves.
  slot = reinterpret_cast<Fn>(address);
  return address != nullptr;
}

LoadedApi* Load() {
  auto* loaded = new LoadedApi;
  if (!OpenLibrary(loaded->library)) {
    loaded->failure.emplace(48, u"Error in loading DLL", u"mAPI");
    return loaded;
  }
  KvlApi& a = loaded->api;
  SharedLibrary& l = loaded->library;
  const bool all =
      Resolve(l, "_", a.Version) && Resolve(l, "GetFileFromPakW", a.GetFileFromPakW) &&
      Resolve(l, "EnumFileFromPak2W", a.EnumFileFromPak2W) &&
      Resolve(l, "UTF8ToUTF16", a.UTF8ToUTF16) && Resolve(l, "UTF16BEToUTF16", a.UTF16BEToUTF16) &&
      Resolve(l, "UTF32ToUTF16", a.UTF32ToUTF16) &&
      Resolve(l, "UTF32BEToUTF16", a.UTF32BEToUTF16) &&
      Resolve(l, "cpMakeTrCode", a.cpMakeTrCode) &&
      Resolve(l, "cpConvertEncoding", a.cpConvertEncoding) && Resolve(l, "SHA256", a.SHA256) &&
      Resolve(l, "XMLPickTagPosW", a.XMLPickTagPosW) && Resolve(l, "inet_ntop", a.inet_ntop);
  if (!all) {
    loaded->api = KvlApi{};
    loaded->failure.emplace(453, u"Specified DLL function not found", u"mAPI");
  }
  return loaded;
}

}  // namespace

const KvlApi& Kvl() {
  // Process-wide: a library is loaded (dlopen) once per process. A loaded library is kept until
  // exit: operations may be called from static destructors.
  // A failed load is tried again on the next call, as the system's loader would be: the cause
  // (no free descriptor, say) may have passed.
  static const LoadedApi* loaded = nullptr;
  if (loaded == nullptr) {
    const LoadedApi* attempt = Load();
    if (attempt->failure) {
      const LauncherError failure = *attempt->failure;
      delete attempt;
      throw failure;
    }
    loaded = attempt;
  }
  return loaded->api;
}

std::int32_t KvlApiVersion() { return Kvl().Version(); }

std::array<std::uint8_t, 32> KvlSha256(const Bytes& data) {
  if (data.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw LauncherError(kErrOverflow, u"Overflow", u"mAPI.SHA256");
  std::array<std::uint8_t, 32> digest{};
  // The arguments are valid here, so a refusal means the library could not load the system's
  // digest library, which it does on the first digest: the same error as a missing library.
  if (Kvl().SHA256(data.data(), static_cast<std::int32_t>(data.size()), digest.data()) != 1)
    throw LauncherError(48, u"Error in loading DLL", u"mAPI.SHA256");
  return digest;
}

}  // namespace launcher
