// The storage's contract: defaults, Set running check -> store -> write ->
// listeners, Get running the read callback, linked data, parameter lists.
#include "model/ParamStorage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records the callbacks in order; results are set by the test.
struct Trace {
    // Each callback appends one entry here, so a test can compare the whole call sequence against
    // an expected list. The three results are what onCheck, onWrite and onRead return, and they
    // stay zero unless a test sets them.
    std::vector<std::string> calls;
    int checkResult = 0;
    int writeResult = 0;
    int readResult = 0;
    // onRead stores this value through the storage, in the same way a value read back from the
    // device would arrive.
    int64_t cameraValue = 0;
};
// The callbacks are plain functions with no context argument, so they reach the running test's
// Trace through this global. The fixture installs it in SetUp and clears it in TearDown.
Trace* g_trace = nullptr;

class Store : public KivParamStorage {
public:
    // Each Store takes a fresh id from NextStorageId, and the callbacks turn that id back into the
    // object with FromStorageId.
    Store() : KivParamStorage(NextStorageId()) {}
    using KivParamStorage::SetParam;
};

// Check callback. It asserts that the id still maps to a storage. For an int64 value it records
// both the proposed value and the one currently stored, which lets a test show that the check runs
// before the store.
int onCheck(int id, _KivStParam* p, const void* v, size_t size) {
    EXPECT_NE(KivParamStorage::FromStorageId(id), nullptr);
    if (p->type == KivParam_Int && size == sizeof(int64_t))
        g_trace->calls.push_back("check " + std::to_string(*static_cast<const int64_t*>(v)) + " stored " +
                                 std::to_string(p->value.i));
    else
        g_trace->calls.push_back("check");
    // A nonzero result aborts the set, as RefusedCheckStoresNothing asserts.
    return g_trace->checkResult;
}
int onWrite(int, _KivStParam* p) {
    g_trace->calls.push_back("write " + std::to_string(p->value.i));
    return g_trace->writeResult;
}
// Read callback. A nonzero readResult is returned as-is and nothing is stored. Otherwise it finds
// the storage again from id, stores cameraValue through the protected SetParam, and returns that
// call's result.
int onRead(int id, _KivStParam* p) {
    g_trace->calls.push_back("read");
    if (g_trace->readResult) return g_trace->readResult;
    auto* s = static_cast<Store*>(KivParamStorage::FromStorageId(id));
    int64_t v = g_trace->cameraValue;
    return s->SetParam(p, &v, sizeof v);
}

// Records each change as "name=value". While a trace is installed, it also marks the listener's
// place in the callback order.
struct Listener : KivParamListener {
    std::vector<std::string> heard;
    void OnParamChanged(const _KivStParam& p) override {
        heard.push_back(p.name + "=" + std::to_string(p.value.i));
        if (g_trace) g_trace->calls.push_back("listener");
    }
};

// Builds an int parameter wired to all three trace callbacks, with nMax fixed at 100. Access
// defaults to read-write, so both Set and Get reach the callbacks.
_KivStParam intParam(const std::string& name, int64_t def, int32_t access = KivAccess_ReadWrite) {
    _KivStParam p{};
    p.type = KivParam_Int;
    p.access = access;
    p.name = name;
    p.defaultValue.i = def;
    p.nMax = 100;
    p.pfnCheck = onCheck;
    p.pfnWrite = onWrite;
    p.pfnRead = onRead;
    return p;
}

class ParamStorageTest : public ::testing::Test {
protected:
    void SetUp() override { g_trace = &trace; }
    void TearDown() override { g_trace = nullptr; }
    Trace trace;
    Store store;
};

} // namespace

// Ids of later Stores are larger. A Store's id stops resolving once the object is destroyed, so
// FromStorageId(gone) yields nullptr.
TEST_F(ParamStorageTest, StorageIdsCountUpAndFindTheirObject) {
    Store other;
    EXPECT_GT(other.StorageId(), store.StorageId());
    EXPECT_EQ(KivParamStorage::FromStorageId(other.StorageId()), &other);
    int gone = 0;
    {
        Store temporary;
        gone = temporary.StorageId();
    }
    EXPECT_EQ(KivParamStorage::FromStorageId(gone), nullptr);
}

TEST_F(ParamStorageTest, NewParameterStartsAtItsDefault) {
    _KivStParam gain{};
    gain.type = KivParam_Float;
    gain.name = "FloatAnalogGain";
    gain.defaultValue.f = 0.0358; // a float's default field carries its step
    ASSERT_EQ(store.AddParam(&gain), 0);
    double f = 0;
    EXPECT_EQ(store.GetParamFloat("FloatAnalogGain", f), 0);
    EXPECT_DOUBLE_EQ(f, 0.0358);

    auto p = intParam("Exposure", 42);
    store.AddParam(&p);
    KivValue v;
    // Exposure has a read callback, and a read would store cameraValue 0. Getting 42 shows that
    // PeekParam returns the stored value without reading.
    store.PeekParam("Exposure", v);
    EXPECT_EQ(v.i, 42);
}

TEST_F(ParamStorageTest, SetRunsCheckStoreWriteListenersInOrder) {
    auto p = intParam("Exposure", 5);
    store.AddParam(&p);
    Listener a, b;
    store.AddParamChangedListener("Exposure", &a);
    store.AddParamChangedListener("Exposure", &b);
    store.AddParamChangedListener("Exposure", &a); // registered once
    // With notify true the full chain runs. Only two listener entries appear, so the second
    // registration of a was dropped.
    EXPECT_EQ(store.SetParamInt("Exposure", 9, true), 0);
    // The check sees the new value while the old one is still stored.
    std::vector<std::string> expected{"check 9 stored 5", "write 9", "listener", "listener"};
    EXPECT_EQ(trace.calls, expected);
    EXPECT_EQ(a.heard, std::vector<std::string>{"Exposure=9"});
}

TEST_F(ParamStorageTest, RefusedCheckStoresNothing) {
    auto p = intParam("Exposure", 5);
    store.AddParam(&p);
    Listener l;
    store.AddParamChangedListener("Exposure", &l);
    trace.checkResult = 7001; // e.g. "unchanged, nothing sent"
    // The check's own code comes back from Set, the stored value stays 5, and no listener hears
    // anything.
    EXPECT_EQ(store.SetParamInt("Exposure", 9, true), 7001);
    KivValue v;
    store.PeekParam("Exposure", v);
    EXPECT_EQ(v.i, 5);
    EXPECT_TRUE(l.heard.empty());
}

TEST_F(ParamStorageTest, FailedWriteIsReportedAndListenersStillHear) {
    auto p = intParam("Exposure", 5);
    store.AddParam(&p);
    Listener l;
    store.AddParamChangedListener("Exposure", &l);
    trace.writeResult = 15;
    // The write's failure code 15 is returned, yet the value was already stored, so the listener
    // still gets exactly one notification.
    EXPECT_EQ(store.SetParamInt("Exposure", 9, true), 15);
    EXPECT_EQ(l.heard.size(), 1u);
}

TEST_F(ParamStorageTest, SetWithoutNotifyOnlyStores) {
    auto p = intParam("Exposure", 5);
    store.AddParam(&p);
    // With notify false, none of the check, write or listener steps runs, and the trace stays
    // empty.
    EXPECT_EQ(store.SetParamInt("Exposure", 9, false), 0);
    EXPECT_TRUE(trace.calls.empty());
}

TEST_F(ParamStorageTest, GetReadsReadableParametersOnly) {
    struct Case {
        int32_t access;
        bool reads;
    } cases[] = {{KivAccess_Local, false}, {KivAccess_ReadOnly, true}, {KivAccess_Command, false},
                 {KivAccess_ReadWrite, true}};
    for (const auto& c : cases) {
        // Clearing first lets the same name "P" be added again on every pass.
        store.ClearStorage();
        trace.calls.clear();
        auto p = intParam("P", 1, c.access);
        store.AddParam(&p);
        trace.cameraValue = 77;
        int64_t out = 0;
        EXPECT_EQ(store.GetParamInt("P", out), 0);
        EXPECT_EQ(out, c.reads ? 77 : 1) << "access " << c.access;
        EXPECT_EQ(trace.calls.size(), c.reads ? 1u : 0u);
    }
}

TEST_F(ParamStorageTest, ReadTellsListenersOnlyOfChanges) {
    auto p = intParam("Temp", 3, KivAccess_ReadOnly);
    store.AddParam(&p);
    Listener l;
    store.AddParamChangedListener("Temp", &l);
    int64_t out = 0;
    // The first read brings back 3, equal to the default, so no listener fires. The second brings
    // 4 and is heard once.
    trace.cameraValue = 3;
    store.GetParamInt("Temp", out);
    EXPECT_TRUE(l.heard.empty());
    trace.cameraValue = 4;
    store.GetParamInt("Temp", out);
    EXPECT_EQ(l.heard, std::vector<std::string>{"Temp=4"});
}

TEST_F(ParamStorageTest, FailedReadReturnsItsCodeAndTheStoredValue) {
    auto p = intParam("Temp", 3, KivAccess_ReadOnly);
    store.AddParam(&p);
    // Get returns the read's -5. Because onRead returns before SetParam, out keeps the stored 3.
    trace.readResult = -5;
    int64_t out = 0;
    EXPECT_EQ(store.GetParamInt("Temp", out), -5);
    EXPECT_EQ(out, 3);
}

TEST_F(ParamStorageTest, TypesAndUnknownNames) {
    _KivStParam b{};
    b.type = KivParam_Bool;
    b.name = "Flag";
    _KivStParam s{};
    s.type = KivParam_String;
    s.name = "Text";
    s.defaultValue.s = "ab";
    store.AddParam(&b);
    store.AddParam(&s);
    // Integers and booleans convert into each other.
    EXPECT_EQ(store.SetParamInt("Flag", 2, true), 0);
    bool flag = false;
    EXPECT_EQ(store.GetParamBool("Flag", flag), 0);
    EXPECT_TRUE(flag);
    int64_t n = 0;
    EXPECT_EQ(store.GetParamInt("Flag", n), 0);
    EXPECT_EQ(n, 1);
    // Other mixes are refused and leave the output alone.
    std::string text = "keep";
    EXPECT_EQ(store.GetParamString("Flag", text), KivErr_BadType);
    EXPECT_EQ(text, "keep");
    // A float set on a string parameter is refused, and the default "ab" is still stored
    // afterwards.
    EXPECT_EQ(store.SetParamFloat("Text", 1.0, true), KivErr_BadType);
    EXPECT_EQ(store.GetParamString("Text", text), 0);
    EXPECT_EQ(text, "ab");
    // An unknown name gives KivErr_NoParam for set, get and listener registration. Registration
    // fails this way even with a null listener.
    EXPECT_EQ(store.SetParamInt("Nope", 1, true), KivErr_NoParam);
    EXPECT_EQ(store.GetParamInt("Nope", n), KivErr_NoParam);
    EXPECT_EQ(store.AddParamChangedListener("Nope", nullptr), KivErr_NoParam);
}

TEST_F(ParamStorageTest, LinkedDataRoundTripsByValue) {
    auto p = intParam("P", 0);
    store.AddParam(&p);
    struct Record {
        uint16_t address;
        char text[20];
    } in{0x6000, "boot"}, out{};
    // Before linking there is nothing to return. After linking, the struct's contents come back,
    // and a buffer one byte short is refused with KivErr_NoData.
    EXPECT_EQ(store.GetLinkedData("P", &out, sizeof out), KivErr_NoData);
    ASSERT_EQ(store.LinkParamData("P", &in, sizeof in), 0);
    EXPECT_EQ(store.GetLinkedData("P", &out, sizeof out), 0);
    EXPECT_EQ(out.address, 0x6000);
    EXPECT_STREQ(out.text, "boot");
    EXPECT_EQ(store.GetLinkedData("P", &out, sizeof out - 1), KivErr_NoData); // size must match
}

TEST_F(ParamStorageTest, ParametersListCountsFirstThenCopiesInCreationOrder) {
    for (const char* n : {"C", "A", "B"}) {
        auto p = intParam(n, 0);
        store.AddParam(&p);
    }
    uint32_t count = 0;
    // A null buffer asks only for the count. The second call fills the list in creation order C,
    // A, B, not sorted by name.
    ASSERT_EQ(store.GetParametersList(nullptr, &count), 0);
    ASSERT_EQ(count, 3u);
    std::vector<_KivStParam> list(count);
    ASSERT_EQ(store.GetParametersList(list.data(), &count), 0);
    EXPECT_EQ(list[0].name, "C");
    EXPECT_EQ(list[1].name, "A");
    EXPECT_EQ(list[2].name, "B");
    uint32_t two = 2;
    std::vector<_KivStParam> shortList(2);
    // With room for two of three entries, the return code is not checked here, only that count is
    // left at the buffer's size of 2.
    store.GetParametersList(shortList.data(), &two);
    EXPECT_EQ(two, 2u);
}

TEST_F(ParamStorageTest, LongNamesAreCutToTheField) {
    auto p = intParam(std::string(300, 'x'), 0);
    // A 300-character name is accepted and found under its first 255 characters.
    ASSERT_EQ(store.AddParam(&p), 0);
    EXPECT_TRUE(store.HasParam(std::string(255, 'x')));
    _KivStParam empty{};
    // A zero-initialised parameter has an empty name and is rejected with KivErr_BadArg, as is a
    // null pointer.
    EXPECT_EQ(store.AddParam(&empty), KivErr_BadArg);
    EXPECT_EQ(store.AddParam(nullptr), KivErr_BadArg);
}

TEST_F(ParamStorageTest, ClearStorageDropsParametersAndListeners) {
    auto p = intParam("P", 0);
    store.AddParam(&p);
    Listener l;
    store.AddParamChangedListener("P", &l);
    store.ClearStorage();
    EXPECT_FALSE(store.HasParam("P"));
    // Re-adding the same parameter after ClearStorage and setting it notifies no one, because the
    // listener registration was dropped with the old parameter.
    store.AddParam(&p);
    store.SetParamInt("P", 1, true);
    EXPECT_TRUE(l.heard.empty());
}
