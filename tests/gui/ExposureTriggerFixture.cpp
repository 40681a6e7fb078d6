/*
 * Implements the fixture's helpers. start builds the main window on a simulated port whose write
 * entry point is wrapped, so every complete register write frame is recorded in file-scope state
 * before being forwarded. field, setField and address reach the camera's register map by path, and
 * cameraSets changes a field and then has the link read the parameter so the program sees the
 * change. Writes filters the record by address, and SetUp and Forget clear it.
 */
#include "tests/gui/ExposureTriggerFixture.h"
#include "tests/support/SimulatedPort.h"

#include "controls/SpinEdit.h"

#include <QComboBox>
#include <QSlider>

#include <algorithm>

namespace tessel::test {

namespace {
std::vector<WireWrite> g_wire;
std::vector<uint8_t> g_frame; // the frame being sent, byte by byte
// The port's own API, saved so recordingWrite can forward each call to its original write.
ClSerialApi g_sim;

// Frame length from its first byte; unknown codes count as one byte, so a stray byte is dropped
// alone.
size_t frameSize(uint8_t code) {
    return code == 0x52 ? 3 : code == 0x57 ? 7 : code == 0x59 ? 260 : 1;
}

// The simulated camera's write entry point, noting each register write frame.
int32_t recordingWrite(void* ref, int8_t* buffer, uint32_t* count, uint32_t timeoutMs) {
    // A frame may arrive split over several calls; g_frame keeps the partial bytes until the frame
    // is complete.
    for (uint32_t i = 0; count && i < *count; ++i) {
        g_frame.push_back(static_cast<uint8_t>(buffer[i]));
        if (g_frame.size() < frameSize(g_frame[0])) continue;
        const uint8_t* b = g_frame.data();
        // A 0x57 frame holds a big-endian address in bytes 1–2 and a value in bytes 3–6, e.g. 57
        // 00 10 00 00 01 40 gives address 0x0010, value 320.
        if (b[0] == 0x57)
            g_wire.push_back({static_cast<uint16_t>(b[1] << 8 | b[2]),
                              static_cast<uint32_t>(b[3]) << 24 | b[4] << 16 | b[5] << 8 | b[6]});
        g_frame.clear();
    }
    return g_sim.write(ref, buffer, count, timeoutMs);
}
} // namespace

void DialogOnCamera::SetUp() {
    bank().Reset();
    bank().UseFakeClock();
    g_wire.clear();
    g_frame.clear();
}

void DialogOnCamera::TearDown() {
    w.reset();
}

void DialogOnCamera::start(int port) {
    m_port = port;
    // The old window is destroyed before the new one is built, so it lets go of the port first.
    w.reset();
    w = std::make_unique<CTessel_5Dlg>();
    w->SetOperator(&op);
    if (!definitionFolder.empty()) w->SetDefinitionFolder(definitionFolder);
    w->SetPortChooser([port](CTessel_5Dlg&) {
        PortChoice c = test::SimulatedPort(port);
        // Copy the API before replacing write, so forwarding reaches the original.
        g_sim = *c.api;
        c.api->write = &recordingWrite;
        return c;
    });
    ASSERT_TRUE(w->OnInitDialog());
    // Drops start-up writes and messages, so each test sees only its own.
    Forget();
}

uint16_t DialogOnCamera::address(std::string_view path) {
    const sim::FieldDef* f = camera().Map().FindField(path);
    EXPECT_NE(f, nullptr) << path;
    return f ? f->address : 0;
}

int64_t DialogOnCamera::field(std::string_view path) {
    std::optional<int64_t> v = camera().Field(path, bank().GetClock().Now());
    EXPECT_TRUE(v.has_value()) << path;
    return v.value_or(-1);
}

void DialogOnCamera::setField(std::string_view path, int64_t value) {
    const sim::FieldDef* f = camera().Map().FindField(path);
    ASSERT_NE(f, nullptr) << path;
    const uint32_t r = camera().Peek(f->address, bank().GetClock().Now());
    // Read-modify-write keeps the bits of other fields sharing the register.
    camera().Poke(f->address, (r & ~f->RegisterBits()) | f->Encode(value));
}

void DialogOnCamera::cameraSets(std::string_view path, int64_t value, const char* param) {
    setField(path, value);
    _KivStParam p;
    ASSERT_EQ(w->Link().GetParamData(param, &p), 0) << param;
    int64_t i = 0;
    bool b = false;
    // The value read is discarded; only the read itself matters.
    EXPECT_EQ(p.type == KivParam_Bool ? w->Link().GetParamBool(param, b) : w->Link().GetParamInt(param, i), 0)
        << param;
}

void DialogOnCamera::expectShown(const std::vector<CameraChange>& changes) {
    for (const CameraChange& c : changes) {
        cameraSets(c.path, c.value, c.param);
        EXPECT_TRUE(c.shows()) << c.param << " = " << c.value;
    }
}

std::vector<WireWrite> DialogOnCamera::Writes(std::initializer_list<uint16_t> addresses) const {
    std::vector<WireWrite> out;
    std::copy_if(g_wire.begin(), g_wire.end(), std::back_inserter(out), [&](const WireWrite& x) {
        return std::find(addresses.begin(), addresses.end(), x.address) != addresses.end();
    });
    return out;
}

void DialogOnCamera::type(VuSpinEdit* edit, const QString& text) {
    emit edit->committed(text);
}

void DialogOnCamera::choose(QComboBox* combo, const QString& text) {
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    // Emitting activated runs the dialog's handler as for an operator's pick, which
    // setCurrentIndex would not.
    emit combo->activated(index);
}

void DialogOnCamera::moveSliders(std::initializer_list<SliderMove> moves) {
    for (const SliderMove& m : moves) {
        m.slider->setValue(m.position);
        EXPECT_EQ(field(m.path), m.stored) << m.path << " at " << m.position;
    }
}

void DialogOnCamera::chooseEach(std::initializer_list<ListChoice> choices) {
    for (const ListChoice& c : choices) {
        choose(c.combo, QString::fromUtf8(c.text));
        EXPECT_EQ(field(c.path), c.stored) << c.text;
        EXPECT_EQ(c.combo->currentText(), QString::fromUtf8(c.text));
    }
}

void DialogOnCamera::Forget() {
    g_wire.clear();
    op.Clear();
}

} // namespace tessel::test
