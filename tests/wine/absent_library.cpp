// A library the missing-library client imports from. Only its import library is used: the DLL
// itself never reaches the game folder, so Wine's loader reports it as not found.
extern "C" __declspec(dllexport) int absent_answer() { return 42; }
