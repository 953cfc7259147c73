// A stand-in for the game's Direct3D 8 proxy (d3d8.dll in the game folder): the same export the
// game imports, plus a marker only this DLL has. The marker answers which way the real proxy
// would go: 9 when enbconvertor.ini beside it enables the Direct3D 9 conversion, else 8.
#include <windows.h>

namespace {
HMODULE g_self = nullptr;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_self = instance;
  return TRUE;
}

extern "C" __declspec(dllexport) void* WINAPI Direct3DCreate8(UINT) { return nullptr; }

extern "C" __declspec(dllexport) int WINAPI WitnessProxyMarker() {
  wchar_t path[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(g_self, path, MAX_PATH * 4);
  while (n > 0 && path[n - 1] != L'\\' && path[n - 1] != L'/') --n;
  lstrcpyW(path + n, L"enbconvertor.ini");
  return GetPrivateProfileIntW(L"PROXY", L"EnableProxyLibrary", 0, path) != 0 ? 9 : 8;
}
