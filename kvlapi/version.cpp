/*
 * Returns the KVLAPI_VERSION constant from kvlapi.h through an unmangled C export.
 */
#include "kvlapi.h"

extern "C" int32_t _(void) { return KVLAPI_VERSION; }
