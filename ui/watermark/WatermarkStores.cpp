/*
 * Keeps watermark definition stores in three maps and hands out raw pointers to them, creating an
 * entry on the first request for its key. Lookups resolve their keys from the data manager first,
 * then take the one lock to find or create the entry. A list is built on a predefined and a user
 * store from the other two maps, so lists are erased before the stores they were given. When a
 * description ends, a callback drops what is keyed by it, while user stores stay because their key
 * is a string.
 */
#include "ui/watermark/WatermarkStores.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "framework/description/DeviceDescription.h"
#include "framework/model/IDataMgr.h"
#include "framework/settings/CriticalSection2.h"
#include "ui/watermark/WaterMarkList.h"
#include "ui/watermark/WaterMarkPreDef.h"
#include "ui/watermark/WaterMarkUserDef.h"

namespace Qvui {
namespace {

using Description = const Qvpf::CDeviceDescription_PlugIn*;

struct Stores {
    Qvpf::CCriticalSection2 lock;
    std::map<Description, std::unique_ptr<CWaterMarkPreDef>> preDefs;
    std::map<std::u16string, std::unique_ptr<CWaterMarkUserDef>> userDefs;
    std::map<std::pair<Description, std::u16string>, std::unique_ptr<CWaterMarkList>> lists;
    ~Stores();
};

// Constant-initialised and trivially destructible, so it can still be read after the static Stores
// has been destroyed.
std::atomic<bool> g_storesGone{false};

Stores::~Stores()
{
    Qvpf::CCriticalSection2::CLock hold(lock);
    lists.clear();
    userDefs.clear();
    preDefs.clear();
    g_storesGone = true;
}

Stores& TheStores()
{
    static Stores stores;
    return stores;
}

// A description that ends takes its definitions and lists along: a later one at the same address has its own.
const bool g_forgetsEndedDescriptions =
    (Qvpf::CDeviceDescription_PlugIn::OnDescriptionGone([](Description description) {
         // A description can end during process shutdown, after the maps are gone; TheStores()
         // would then return a destroyed object.
         if (g_storesGone) return;
         Stores& stores = TheStores();
         Qvpf::CCriticalSection2::CLock hold(stores.lock);
         for (auto it = stores.lists.begin(); it != stores.lists.end();)
             it = it->first.first == description ? stores.lists.erase(it) : std::next(it);
         stores.preDefs.erase(description);
     }),
     true);

Description DescriptionOf(Qvpf::IDataMgr* data)
{
    Qvpf::IDeviceModelMgr* manager = data ? data->GetDeviceModelMgr() : nullptr;
    return manager ? manager->GetDeviceDescription() : nullptr;
}

// The lock is held.
CWaterMarkPreDef* PreDefLocked(Stores& stores, Qvpf::IDataMgr* data, Description description)
{
    // A new key gets a null slot, filled just below. The data manager matters only for that first
    // creation; later callers with the same description get the existing store.
    auto& kept = stores.preDefs[description];
    if (!kept) kept = std::make_unique<CWaterMarkPreDef>(data, kWaterMarkDefaultList);
    return kept.get();
}

CWaterMarkUserDef* UserDefLocked(Stores& stores, const std::u16string& key)
{
    auto& kept = stores.userDefs[key];
    if (!kept) kept = std::make_unique<CWaterMarkUserDef>(key);
    return kept.get();
}

}  // namespace

CWaterMarkPreDef* WatermarkStores::PreDefFor(Qvpf::IDataMgr* data)
{
    Description description = DescriptionOf(data);
    if (!description) return nullptr;
    Stores& stores = TheStores();
    Qvpf::CCriticalSection2::CLock hold(stores.lock);
    return PreDefLocked(stores, data, description);
}

CWaterMarkUserDef* WatermarkStores::UserDefFor(Qvpf::IDataMgr* data)
{
    std::u16string key;
    if (!CWaterMarkUserDef::StoreKeyFor(data, kWaterMarkSubKey, &key)) return nullptr;
    Stores& stores = TheStores();
    Qvpf::CCriticalSection2::CLock hold(stores.lock);
    return UserDefLocked(stores, key);
}

CWaterMarkList* WatermarkStores::ListFor(Qvpf::IDataMgr* data)
{
    Description description = DescriptionOf(data);
    std::u16string key;
    if (!description || !CWaterMarkUserDef::StoreKeyFor(data, kWaterMarkSubKey, &key)) return nullptr;
    Stores& stores = TheStores();
    Qvpf::CCriticalSection2::CLock hold(stores.lock);
    // Two printers sharing one description but having different keys get two lists, built on one
    // predefined store and two user stores.
    auto& kept = stores.lists[{description, key}];
    if (!kept)
        kept = std::make_unique<CWaterMarkList>(PreDefLocked(stores, data, description), UserDefLocked(stores, key));
    return kept.get();
}

}  // namespace Qvui
