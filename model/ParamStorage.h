// Named-parameter storage. Every setting of the program lives here as a typed,
// named parameter; the camera link derives from it and turns Set/Get into
// register writes and reads through the four callbacks of each parameter.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

enum KivParamType : int32_t {
    KivParam_Int = 0,
    KivParam_Bool = 1,
    KivParam_Float = 2,
    KivParam_String = 3,
    KivParam_Array = 4,
};

// The type names, in type order, as log lines show them.
const char* KivParamTypeName(int32_t type);

enum KivParamAccess : int32_t {
    KivAccess_Local = 0,     // exists only in the program
    KivAccess_ReadOnly = 1,  // status register
    KivAccess_Command = 2,   // write-only command register
    KivAccess_ReadWrite = 3, // setting
};

// Result codes of the storage itself (the link's codes are its own).
enum KivResult : int {
    KivOk = 0,
    KivErr_NoParam = 1001,  // no parameter of that name
    KivErr_BadType = 1002,  // the call does not fit the parameter's type
    KivErr_NoData = 1003,   // no linked data, or of another size
    KivErr_BadArg = 1004,   // null pointer, descriptor without a name
};

struct _KivStParam;
// pfnRead and pfnWrite get the storage id and the parameter's descriptor;
// pfnCheck and pfnReadEcho also get the new value and its size in bytes.
using KivAccessFn = int (*)(int storageId, _KivStParam* param);
using KivValueFn = int (*)(int storageId, _KivStParam* param, const void* value, size_t size);

// One value of any parameter type: the field of the parameter's type is used.
struct KivValue {
    int64_t i = 0;
    double f = 0.0;
    bool b = false;
    std::string s;
    std::vector<uint8_t> a;
};

// The descriptor of one parameter. A value-initialised descriptor is the
// "zero-filled" one the loader starts from.
struct _KivStParam {
    static constexpr size_t kMaxName = 255;

    int32_t type = KivParam_Int;
    int32_t access = KivAccess_Local;
    std::string name; // at most kMaxName characters; AddParam truncates longer ones
    KivAccessFn pfnRead = nullptr;
    KivValueFn pfnReadEcho = nullptr;
    KivValueFn pfnCheck = nullptr;
    KivAccessFn pfnWrite = nullptr;
    KivValue value;
    KivValue defaultValue; // floats keep their step here
    int64_t nMin = 0, nMax = 0;
    double fMin = 0.0, fMax = 0.0;
    bool flag1 = false, flag2 = false;
};

class KivParamListener {
public:
    virtual ~KivParamListener() = default;
    virtual void OnParamChanged(const _KivStParam& param) = 0;
};

class KivParamStorage {
public:
    // Each storage takes the next id from NextStorageId() and is found by it
    // through FromStorageId() while it lives.
    explicit KivParamStorage(int storageId);
    virtual ~KivParamStorage();
    KivParamStorage(const KivParamStorage&) = delete;
    KivParamStorage& operator=(const KivParamStorage&) = delete;

    static int NextStorageId();
    static KivParamStorage* FromStorageId(int storageId);
    int StorageId() const { return m_storageId; }

    int ClearStorage();
    // Copies the descriptor; the parameter's current value starts as its default.
    int AddParam(const _KivStParam* param);
    bool HasParam(const std::string& name) const;
    int AddParamChangedListener(const std::string& name, KivParamListener* listener);
    int RemoveParamChangedListener(KivParamListener* listener);
    int LinkParamData(const std::string& name, const void* data, size_t size);
    int GetLinkedData(const std::string& name, void* data, size_t size) const;
    bool HasLinkedData(const std::string& name) const;
    int GetParamData(const std::string& name, _KivStParam* param) const;

    virtual int ChangeDir(const std::string& dir);
    virtual int GetDir(std::string& dir) const;

    // Set: with notify, runs pfnCheck; when it returns 0, stores the value, runs
    // pfnWrite and calls the listeners of the name. Returns the check's refusal,
    // or the write's result. Without notify the value is only stored.
    virtual int SetParamInt(const std::string& name, int64_t value, bool notify);
    virtual int SetParamBool(const std::string& name, bool value, bool notify);
    virtual int SetParamFloat(const std::string& name, double value, bool notify);
    virtual int SetParamString(const std::string& name, const std::string& value, bool notify);
    virtual int SetParamArray(const std::string& name, const std::vector<uint8_t>& value, bool notify);

    // Get: runs pfnRead for parameters the camera holds (access 1 and 3), then
    // returns the stored value. A failing read returns its code; `out` then
    // holds the stored value.
    virtual int GetParamInt(const std::string& name, int64_t& out);
    virtual int GetParamBool(const std::string& name, bool& out);
    virtual int GetParamFloat(const std::string& name, double& out);
    virtual int GetParamString(const std::string& name, std::string& out);
    virtual int GetParamArray(const std::string& name, std::vector<uint8_t>& out);

    // The stored value without running any callback.
    int PeekParam(const std::string& name, KivValue& out) const;

    virtual int UpdateToObject();
    virtual int UpdateFromObject();
    // With a null array, `*count` receives the number of parameters; otherwise up
    // to `*count` descriptors are copied in creation order and `*count` is set
    // to the number copied.
    virtual int GetParametersList(_KivStParam* params, uint32_t* count) const;
    size_t ParamCount() const { return m_params.size(); }

protected:
    // Stores a value read from the camera; listeners hear of it when it changed.
    int SetParam(_KivStParam* param, const void* value, size_t size);

private:
    struct Entry {
        _KivStParam desc;
        std::vector<uint8_t> linked;
        std::vector<KivParamListener*> listeners;
    };
    Entry* find(const std::string& name);
    const Entry* find(const std::string& name) const;
    int set(const std::string& name, int32_t type, const KivValue& v, bool notify);
    int get(const std::string& name, int32_t type, KivValue& out);
    void notify(Entry& e);

    int m_storageId;
    std::string m_dir;
    std::vector<std::unique_ptr<Entry>> m_params; // creation order
    std::unordered_map<std::string, size_t> m_index;
};

// Stores `raw` of `size` bytes into `v` according to `type`; false when the
// size does not fit the type. Used by the storage and by callbacks that hand
// values around as (pointer, size).
bool KivValueFromRaw(int32_t type, const void* raw, size_t size, KivValue& v);
