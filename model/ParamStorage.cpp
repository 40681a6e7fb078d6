/*
 * Keeps named, typed parameters in creation order with a name index beside them, and routes each
 * Set and Get through the parameter's check, write and read callbacks. Every storage puts itself
 * into one process-wide map keyed by id, so callbacks, which receive only an id, can reach it
 * again through FromStorageId. Because a callback may clear and refill the storage, entries are
 * looked up again by name after each callback instead of keeping the old pointer. Int and Bool
 * calls convert into each other; other types must match exactly.
 */
#include "model/ParamStorage.h"

#include <algorithm>
#include <atomic>
#include <cstring>

// The table is indexed by the type value, so its order must follow KivParamType; any value outside
// 0..KivParam_Array, such as -1 or 5, gives "KivParam_Unknown".
const char* KivParamTypeName(int32_t type) {
    static const char* const names[] = {"KivParam_Int", "KivParam_Bool", "KivParam_Float", "KivParam_String",
                                        "KivParam_Array"};
    return (type >= 0 && type <= KivParam_Array) ? names[type] : "KivParam_Unknown";
}

namespace {
// The first call of NextStorageId returns 1; the atomic lets storages made on different threads
// draw distinct ids.
std::atomic<int> g_nextStorageId{1};
std::mutex g_registryMutex;
// The map lives in a function-local static and is only touched while g_registryMutex is held.
std::map<int, KivParamStorage*>& registry() {
    static std::map<int, KivParamStorage*> r;
    return r;
}

// The raw form of a value of `type`: (pointer, size) as callbacks receive it.
std::pair<const void*, size_t> rawOf(int32_t type, const KivValue& v) {
    // For the scalar types the pointer points into `v`, so it is valid only while `v` lives; the
    // default branch serves arrays and any unknown type.
    switch (type) {
    case KivParam_Int: return {&v.i, sizeof v.i};
    case KivParam_Bool: return {&v.b, sizeof v.b};
    case KivParam_Float: return {&v.f, sizeof v.f};
    case KivParam_String: return {v.s.data(), v.s.size()};
    default: return {v.a.data(), v.a.size()};
    }
}

bool sameValue(int32_t type, const KivValue& a, const KivValue& b) {
    switch (type) {
    case KivParam_Int: return a.i == b.i;
    case KivParam_Bool: return a.b == b.b;
    case KivParam_Float: return a.f == b.f;
    case KivParam_String: return a.s == b.s;
    default: return a.a == b.a;
    }
}

// Whether a call made for `callType` may read or write a parameter of `paramType`:
// integers and booleans convert into each other, the other types only to themselves.
bool compatible(int32_t callType, int32_t paramType) {
    auto intLike = [](int32_t t) { return t == KivParam_Int || t == KivParam_Bool; };
    return callType == paramType || (intLike(callType) && intLike(paramType));
}

// Only the Int-to-Bool and Bool-to-Int pairs change anything: 7 becomes true, true becomes 1;
// every other field is copied as it was.
KivValue convert(int32_t toType, const KivValue& v, int32_t fromType) {
    KivValue out = v;
    if (fromType == KivParam_Int && toType == KivParam_Bool) out.b = v.i != 0;
    if (fromType == KivParam_Bool && toType == KivParam_Int) out.i = v.b ? 1 : 0;
    return out;
}
} // namespace

// Null data is refused only with a nonzero size. Int, Bool and Float need exactly the size of
// their field, so four bytes for an int64_t parameter fail; strings and arrays take any length.
bool KivValueFromRaw(int32_t type, const void* raw, size_t size, KivValue& v) {
    if (!raw && size) return false;
    switch (type) {
    case KivParam_Int:
        if (size != sizeof v.i) return false;
        std::memcpy(&v.i, raw, sizeof v.i);
        return true;
    case KivParam_Bool:
        if (size != sizeof v.b) return false;
        std::memcpy(&v.b, raw, sizeof v.b);
        return true;
    case KivParam_Float:
        if (size != sizeof v.f) return false;
        std::memcpy(&v.f, raw, sizeof v.f);
        return true;
    case KivParam_String: v.s.assign(static_cast<const char*>(raw), size); return true;
    case KivParam_Array:
        v.a.assign(static_cast<const uint8_t*>(raw), static_cast<const uint8_t*>(raw) + size);
        return true;
    default: return false;
    }
}

// A second storage built with an id already in use replaces the first one in the registry.
KivParamStorage::KivParamStorage(int storageId) : m_storageId(storageId) {
    std::lock_guard lock(g_registryMutex);
    registry()[storageId] = this;
}

// The entry is erased only while it still points here, so destroying a storage that was replaced
// leaves the newer one findable.
KivParamStorage::~KivParamStorage() {
    std::lock_guard lock(g_registryMutex);
    auto it = registry().find(m_storageId);
    if (it != registry().end() && it->second == this) registry().erase(it);
}

int KivParamStorage::NextStorageId() { return g_nextStorageId.fetch_add(1); }

KivParamStorage* KivParamStorage::FromStorageId(int storageId) {
    std::lock_guard lock(g_registryMutex);
    auto it = registry().find(storageId);
    return it == registry().end() ? nullptr : it->second;
}

// Dropping the entries also drops their listeners and linked data.
int KivParamStorage::ClearStorage() {
    m_params.clear();
    m_index.clear();
    return KivOk;
}

KivParamStorage::Entry* KivParamStorage::find(const std::string& name) {
    auto it = m_index.find(name);
    return it == m_index.end() ? nullptr : m_params[it->second].get();
}

const KivParamStorage::Entry* KivParamStorage::find(const std::string& name) const {
    auto it = m_index.find(name);
    return it == m_index.end() ? nullptr : m_params[it->second].get();
}

// The name is cut to kMaxName before the lookup, so two names that agree in their first 255
// characters are the same parameter. A replaced entry keeps its place in creation order but loses
// its listeners and linked data, because the whole entry is overwritten by the fresh one.
int KivParamStorage::AddParam(const _KivStParam* param) {
    if (!param || param->name.empty()) return KivErr_BadArg;
    auto e = std::make_unique<Entry>();
    e->desc = *param;
    if (e->desc.name.size() > _KivStParam::kMaxName) e->desc.name.resize(_KivStParam::kMaxName);
    e->desc.value = e->desc.defaultValue;
    if (Entry* old = find(e->desc.name)) {
        *old = std::move(*e); // a second AddParam of a name replaces it
        return KivOk;
    }
    m_index.emplace(e->desc.name, m_params.size());
    m_params.push_back(std::move(e));
    return KivOk;
}

bool KivParamStorage::HasParam(const std::string& name) const { return find(name) != nullptr; }

// An unknown name is reported before a null listener, and a listener already on the list is not
// added twice.
int KivParamStorage::AddParamChangedListener(const std::string& name, KivParamListener* listener) {
    Entry* e = find(name);
    if (!e) return KivErr_NoParam;
    if (!listener) return KivErr_BadArg;
    if (std::find(e->listeners.begin(), e->listeners.end(), listener) == e->listeners.end())
        e->listeners.push_back(listener);
    return KivOk;
}

// Removes the listener from every parameter; a listener that was never added is no error.
int KivParamStorage::RemoveParamChangedListener(KivParamListener* listener) {
    for (auto& e : m_params) std::erase(e->listeners, listener);
    return KivOk;
}

// The bytes are copied; a size of 0 empties the link, after which HasLinkedData is false.
int KivParamStorage::LinkParamData(const std::string& name, const void* data, size_t size) {
    Entry* e = find(name);
    if (!e) return KivErr_NoParam;
    if (!data && size) return KivErr_BadArg;
    e->linked.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    return KivOk;
}

// The size must equal the linked size exactly, for example sizeof(RegisterBinding), else
// KivErr_NoData.
int KivParamStorage::GetLinkedData(const std::string& name, void* data, size_t size) const {
    const Entry* e = find(name);
    if (!e) return KivErr_NoParam;
    if (e->linked.empty() || e->linked.size() != size || !data) return KivErr_NoData;
    std::memcpy(data, e->linked.data(), size);
    return KivOk;
}

bool KivParamStorage::HasLinkedData(const std::string& name) const {
    const Entry* e = find(name);
    return e && !e->linked.empty();
}

int KivParamStorage::GetParamData(const std::string& name, _KivStParam* param) const {
    const Entry* e = find(name);
    if (!e) return KivErr_NoParam;
    if (!param) return KivErr_BadArg;
    *param = e->desc;
    return KivOk;
}

int KivParamStorage::ChangeDir(const std::string& dir) {
    m_dir = dir;
    return KivOk;
}

int KivParamStorage::GetDir(std::string& dir) const {
    dir = m_dir;
    return KivOk;
}

void KivParamStorage::notify(Entry& e) {
    // A listener may add or remove listeners while it is told; work on a copy.
    const auto listeners = e.listeners;
    // The descriptor is copied as well, so every listener sees the value as it was when
    // notification began even if an earlier listener changes it.
    const _KivStParam snapshot = e.desc;
    for (KivParamListener* l : listeners) l->OnParamChanged(snapshot);
}

// Without notify nothing runs: no check, no write, no listeners. With notify a refusal from
// pfnCheck leaves the stored value unchanged. The value is stored before pfnWrite so the write
// callback can read it from the descriptor; listeners then hear of it whatever pfnWrite returned,
// unless the parameter vanished during the write.
int KivParamStorage::set(const std::string& name, int32_t type, const KivValue& v, bool notifyFlag) {
    Entry* e = find(name);
    if (!e) return KivErr_NoParam;
    if (!compatible(type, e->desc.type)) return KivErr_BadType;
    KivValue value = convert(e->desc.type, v, type);
    if (!notifyFlag) {
        e->desc.value = std::move(value);
        return KivOk;
    }
    auto [raw, size] = rawOf(e->desc.type, value);
    if (e->desc.pfnCheck) {
        int r = e->desc.pfnCheck(m_storageId, &e->desc, raw, size);
        if (r != 0) return r;
    }
    // The check may have run camera traffic that reloaded the catalogue; find again.
    e = find(name);
    if (!e) return KivErr_NoParam;
    e->desc.value = std::move(value);
    int result = KivOk;
    if (e->desc.pfnWrite) {
        result = e->desc.pfnWrite(m_storageId, &e->desc);
        e = find(name);
        if (!e) return result;
    }
    notify(*e);
    return result;
}

// Local and Command parameters are not read from the camera. After a read the entry is found
// again; if the read made the parameter vanish, its own error is returned, or KivErr_NoParam when
// it reported success.
int KivParamStorage::get(const std::string& name, int32_t type, KivValue& out) {
    Entry* e = find(name);
    if (!e) return KivErr_NoParam;
    if (!compatible(type, e->desc.type)) return KivErr_BadType;
    int result = KivOk;
    bool readable = e->desc.access == KivAccess_ReadOnly || e->desc.access == KivAccess_ReadWrite;
    if (readable && e->desc.pfnRead) {
        result = e->desc.pfnRead(m_storageId, &e->desc);
        e = find(name);
        if (!e) return result ? result : KivErr_NoParam;
    }
    out = convert(type, e->desc.value, e->desc.type);
    return result;
}

int KivParamStorage::SetParamInt(const std::string& name, int64_t value, bool notify) {
    KivValue v;
    v.i = value;
    return set(name, KivParam_Int, v, notify);
}

int KivParamStorage::SetParamBool(const std::string& name, bool value, bool notify) {
    KivValue v;
    v.b = value;
    return set(name, KivParam_Bool, v, notify);
}

int KivParamStorage::SetParamFloat(const std::string& name, double value, bool notify) {
    KivValue v;
    v.f = value;
    return set(name, KivParam_Float, v, notify);
}

int KivParamStorage::SetParamString(const std::string& name, const std::string& value, bool notify) {
    KivValue v;
    v.s = value;
    return set(name, KivParam_String, v, notify);
}

int KivParamStorage::SetParamArray(const std::string& name, const std::vector<uint8_t>& value, bool notify) {
    KivValue v;
    v.a = value;
    return set(name, KivParam_Array, v, notify);
}

int KivParamStorage::GetParamInt(const std::string& name, int64_t& out) {
    KivValue v;
    int r = get(name, KivParam_Int, v);
    // Only a missing name or a type mismatch leaves `out` untouched; a failing read still fills it
    // with the stored value.
    if (r != KivErr_NoParam && r != KivErr_BadType) out = v.i;
    return r;
}

int KivParamStorage::GetParamBool(const std::string& name, bool& out) {
    KivValue v;
    int r = get(name, KivParam_Bool, v);
    if (r != KivErr_NoParam && r != KivErr_BadType) out = v.b;
    return r;
}

int KivParamStorage::GetParamFloat(const std::string& name, double& out) {
    KivValue v;
    int r = get(name, KivParam_Float, v);
    if (r != KivErr_NoParam && r != KivErr_BadType) out = v.f;
    return r;
}

int KivParamStorage::GetParamString(const std::string& name, std::string& out) {
    KivValue v;
    int r = get(name, KivParam_String, v);
    if (r != KivErr_NoParam && r != KivErr_BadType) out = v.s;
    return r;
}

int KivParamStorage::GetParamArray(const std::string& name, std::vector<uint8_t>& out) {
    KivValue v;
    int r = get(name, KivParam_Array, v);
    if (r != KivErr_NoParam && r != KivErr_BadType) out = v.a;
    return r;
}

int KivParamStorage::PeekParam(const std::string& name, KivValue& out) const {
    const Entry* e = find(name);
    if (!e) return KivErr_NoParam;
    out = e->desc.value;
    return KivOk;
}

// Both do nothing and return KivOk here; derived storages may override them.
int KivParamStorage::UpdateToObject() { return KivOk; }
int KivParamStorage::UpdateFromObject() { return KivOk; }

// With ten parameters and *count 4, the first four descriptors are copied and *count stays 4; with
// *count 20, all ten are copied and *count becomes 10.
int KivParamStorage::GetParametersList(_KivStParam* params, uint32_t* count) const {
    if (!count) return KivErr_BadArg;
    if (!params) {
        *count = static_cast<uint32_t>(m_params.size());
        return KivOk;
    }
    uint32_t n = std::min<uint32_t>(*count, static_cast<uint32_t>(m_params.size()));
    for (uint32_t i = 0; i < n; ++i) params[i] = m_params[i]->desc;
    *count = n;
    return KivOk;
}

// Runs no callback. Raw data that does not fit the parameter's type gives KivErr_BadType and
// changes nothing. The caller's descriptor receives the stored value unless it is the stored
// descriptor itself, and listeners are told only when the value differs from the previous one.
int KivParamStorage::SetParam(_KivStParam* param, const void* value, size_t size) {
    if (!param) return KivErr_BadArg;
    Entry* e = find(param->name);
    if (!e) return KivErr_NoParam;
    KivValue v = e->desc.value;
    if (!KivValueFromRaw(e->desc.type, value, size, v)) return KivErr_BadType;
    bool changed = !sameValue(e->desc.type, v, e->desc.value);
    e->desc.value = std::move(v);
    if (param != &e->desc) param->value = e->desc.value;
    if (changed) notify(*e);
    return KivOk;
}
