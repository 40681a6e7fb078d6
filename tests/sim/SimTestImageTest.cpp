// The simulated camera's measuring lines: positions within the sensor are
// stored, positions beyond its line or frame size refused, on every model.
#include "sim/SimCamera.h"
#include "tests/sim/SimTestSupport.h"

#include <gtest/gtest.h>

using namespace tessel::sim;
using namespace tessel::sim::test;

// Each case builds its own camera, so no position written for one model is left in the next. The
// limit itself must be stored and read back; one more must be refused with kErrAboveMaximum while
// the stored value stays. For example, on mono the horizontal line takes 648 and refuses 649, and
// Value still returns 648.
TEST(SimTestImage, LinePositionsStayWithinTheSensor) {
    const struct {
        const char* model;
        const char* line;
        uint32_t sensor; // the limit: columns for the horizontal positions, rows for the vertical ones
    } cases[] = {
        {"mono", "PreProcessRegs/Lines/Horizontal/Line1st", 648},
        {"mono", "PreProcessRegs/Lines/Horizontal/Line2nd", 648},
        {"mono", "PreProcessRegs/Lines/Vertical/Line1st", 488},
        {"mono", "PreProcessRegs/Lines/Vertical/Line2nd", 488},
        {"sdi", "PreProcessRegs/Lines/Horizontal/Line2nd", 1936},
        {"sdi", "PreProcessRegs/Lines/Vertical/Line2nd", 1096},
        {"wide", "PreProcessRegs/Lines/Vertical/Line1st", 1016},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.line);
        SimCamera camera(*FindModel(c.model), SimTime(0));
        Driver wire(camera);
        const FieldDef* f = camera.FindField(c.line);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(wire.Write(f->address, c.sensor), Ack());
        EXPECT_EQ(wire.Value(f->address), c.sensor);
        EXPECT_EQ(wire.Write(f->address, c.sensor + 1), Refused(kErrAboveMaximum));
        EXPECT_EQ(wire.Value(f->address), c.sensor); // kept
        // A low position of 1 is still taken after the refusal, so a refused write leaves the
        // register writable.
        EXPECT_EQ(wire.Write(f->address, 1), Ack());
    }
}

// Test mode and overlay are written on the sdi model and read back unchanged: the overlay value 16
// | 4 = 20 keeps both bits. The value 32 is the first above the bits the overlay allows, so it is
// refused with kErrAboveMaximum.
TEST(SimTestImage, TestModeAndOverlaysAreStored) {
    SimCamera sdi(*FindModel("sdi"), SimTime(0));
    Driver wire(sdi);
    const FieldDef* mode = sdi.FindField("PreProcessRegs/Test/TestMode");
    const FieldDef* overlay = sdi.FindField("Overlay_Reg");
    ASSERT_NE(mode, nullptr);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(wire.Write(mode->address, 9), Ack());
    EXPECT_EQ(wire.Write(overlay->address, 16 | 4), Ack());
    EXPECT_EQ(wire.Value(mode->address), 9u);
    EXPECT_EQ(wire.Value(overlay->address), 20u);
    EXPECT_EQ(wire.Write(overlay->address, 32), Refused(kErrAboveMaximum)); // five bits
}
