/*
 * Lets the null logger answer interface queries as a logger or a log session, and refuses every
 * command.
 */
#include "devplugin/core/MgcNullLogger.h"

#include "devplugin/core/MgcStatus.h"

int CMgcNullLogger::query_interface(const char* id, void** out)
{
    if (id == nullptr || out == nullptr) {
        return MGC_E_INVALIDARG;
    }
    // The cast picks the base whose address goes out, because a void pointer cannot be adjusted
    // later.
    if (mgc_iid_equals(id, kMgcIidUnknown) || mgc_iid_equals(id, kMgcIidLogger)) {
        *out = static_cast<IMgcLogger*>(this);
        return MGC_OK;
    }
    if (mgc_iid_equals(id, kMgcIidLogSession)) {
        *out = static_cast<IMgcLogSession*>(this);
        return MGC_OK;
    }
    *out = nullptr;
    return MGC_E_NOINTERFACE;
}

int CMgcNullLogger::command(int, void*)
{
    return MGC_E_NOTSUPPORTED;
}
