// A library for the run-time loader tests: one exported function.
#ifdef _WIN32
#define PK_EXPORT extern "C" __declspec(dllexport)
#else
#define PK_EXPORT extern "C" __attribute__((visibility("default")))
#endif

PK_EXPORT int PkTestAnswer() { return 42; }
