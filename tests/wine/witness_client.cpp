// The game client's witness: a Windows program, built like the game (32-bit, importing d3d8),
// that the launcher starts in its place. It writes what the game would see to "witness.json"
// beside itself: its command line and arguments, current directory, environment, ANSI code
// page, the game server read from version.ini through the profile API, the Direct3D choice
// read from enbconvertor.ini, and which d3d8.dll the loader gave it.
#include <windows.h>

#include <string>

// Imported like the game imports it, so the loader resolves d3d8.dll before the program runs.
extern "C" __declspec(dllimport) void* WINAPI Direct3DCreate8(UINT sdkVersion);

namespace {

// JSON text: everything outside printable ASCII as \uXXXX, so any UTF-16 unit survives.
std::string Json(const wchar_t* text) {
  if (text == nullptr) return "null";
  std::string out = "\"";
  for (const wchar_t* p = text; *p != 0; ++p) {
    const unsigned c = static_cast<unsigned short>(*p);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buffer[8];
      wsprintfA(buffer, "\\u%04x", c);
      out += buffer;
    }
  }
  return out + "\"";
}

std::string Json(const std::wstring& text) { return Json(text.c_str()); }

std::string Number(long value) {
  char buffer[16];
  wsprintfA(buffer, "%ld", value);
  return buffer;
}

// The text after the program name, by the rules of the command-line parser: a quoted name
// runs to the next quote, an unquoted one to the first blank; blanks after it are skipped.
const wchar_t* AfterProgramName(const wchar_t* line) {
  const wchar_t* p = line;
  if (*p == L'"') {
    ++p;
    while (*p != 0 && *p != L'"') ++p;
    if (*p == L'"') ++p;
  } else {
    while (*p != 0 && *p != L' ' && *p != L'\t') ++p;
  }
  while (*p == L' ' || *p == L'\t') ++p;
  return p;
}

std::wstring Environment(const wchar_t* name, bool& found) {
  wchar_t buffer[4096];
  const DWORD n = GetEnvironmentVariableW(name, buffer, 4096);
  found = n > 0 && n < 4096;
  return found ? std::wstring(buffer, n) : std::wstring();
}

std::string EnvironmentJson(const wchar_t* name) {
  bool found = false;
  const std::wstring value = Environment(name, found);
  return found ? Json(value) : "null";
}

std::string Profile(const wchar_t* section, const wchar_t* key, const std::wstring& file) {
  wchar_t buffer[1024];
  const DWORD n = GetPrivateProfileStringW(section, key, L"<missing>", buffer, 1024, file.c_str());
  return Json(std::wstring(buffer, n));
}

// Every section of the file with its lines as the profile API lists them.
std::string WholeProfile(const std::wstring& file) {
  static wchar_t names[65536];
  static wchar_t lines[65536];
  const DWORD n = GetPrivateProfileSectionNamesW(names, 65536, file.c_str());
  std::string out = "{";
  bool first = true;
  for (const wchar_t* name = names; name < names + n && *name != 0; name += lstrlenW(name) + 1) {
    const DWORD m = GetPrivateProfileSectionW(name, lines, 65536, file.c_str());
    out += (first ? "" : ", ") + Json(name) + ": [";
    first = false;
    bool firstLine = true;
    for (const wchar_t* line = lines; line < lines + m && *line != 0;
         line += lstrlenW(line) + 1) {
      out += (firstLine ? "" : ", ") + Json(line);
      firstLine = false;
    }
    out += "]";
  }
  return out + "}";
}

std::wstring ModuleFolder() {
  wchar_t path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  std::wstring folder(path, n);
  return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Keeps the import: the address is taken, the function is never called.
  void* volatile create = reinterpret_cast<void*>(&Direct3DCreate8);
  (void)create;

  const std::wstring folder = ModuleFolder();
  std::string json = "{\n";
  json += "  \"command_line\": " + Json(GetCommandLineW()) + ",\n";
  json += "  \"after_program\": " + Json(AfterProgramName(GetCommandLineW())) + ",\n";
  json += "  \"argv\": [";
  for (int i = 0; i < argc; ++i) json += (i ? ", " : "") + Json(argv[i]);
  json += "],\n";
  wchar_t directory[MAX_PATH * 4];
  const DWORD dn = GetCurrentDirectoryW(MAX_PATH * 4, directory);
  json += "  \"current_directory\": " + Json(std::wstring(directory, dn)) + ",\n";
  json += "  \"compat_layer\": " + EnvironmentJson(L"__COMPAT_LAYER") + ",\n";
  json += "  \"dll_overrides\": " + EnvironmentJson(L"WINEDLLOVERRIDES") + ",\n";
  json += "  \"ansi_code_page\": " + Number(static_cast<long>(GetACP())) + ",\n";
  const std::wstring versionIni = folder + L"version.ini";
  json += "  \"ip1\": " + Profile(L"SERVER", L"IP1", versionIni) + ",\n";
  json += "  \"port1\": " + Profile(L"SERVER", L"PORT1", versionIni) + ",\n";
  json += "  \"version_ini\": " + WholeProfile(versionIni) + ",\n";
  json += "  \"enable_proxy_library\": " +
          Profile(L"PROXY", L"EnableProxyLibrary", folder + L"enbconvertor.ini") + ",\n";

  // Our stand-in proxy has an export that no other d3d8.dll has.
  HMODULE d3d8 = GetModuleHandleW(L"d3d8.dll");
  const bool sameOnLoad = LoadLibraryW(L"d3d8.dll") == d3d8;
  using Marker = int(WINAPI*)();
  const auto marker =
      d3d8 ? reinterpret_cast<Marker>(GetProcAddress(d3d8, "WitnessProxyMarker")) : nullptr;
  json += "  \"d3d8\": " + std::string(marker ? "\"folder\"" : d3d8 ? "\"system\"" : "null") +
          ",\n";
  json += "  \"d3d8_same_on_load_library\": " + std::string(sameOnLoad ? "true" : "false") +
          ",\n";
  json += "  \"proxy_mode\": " + (marker ? Number(marker()) : std::string("null")) + "\n}\n";

  const std::wstring target = folder + L"witness.json";
  const std::wstring temporary = target + L".tmp";
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 2;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, json.data(), static_cast<DWORD>(json.size()), &written, nullptr);
  CloseHandle(file);
  if (!ok || written != json.size()) return 3;
  return MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
