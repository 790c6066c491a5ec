/*
 * Matches interface ids as case-sensitive text; a null id equals nothing, not even another null.
 */
#include "devplugin/core/MgcUnknown.h"

#include <cstring>

bool mgc_iid_equals(const char* a, const char* b)
{
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}
