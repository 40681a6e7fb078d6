// The simulated camera's processing: which enhancement modes and processing
// area modes each camera takes.
#include "sim/SimProcessing.h"
#include "sim/SimCamera.h"
#include "tests/sim/SimTestSupport.h"

#include <gtest/gtest.h>

using namespace tessel::sim;
using namespace tessel::sim::test;

namespace {

// This register selects the enhancement mode. The allowed values differ by camera, and the mono
// model takes values up to 6.
constexpr uint16_t kThresh = 0x0400;
constexpr uint16_t kProcessingArea = 0x021C; // the eighth area's enable

// Every case uses a fresh camera, so no case sees another's writes. After a write, the register
// holds the new value if acknowledged and the old value if refused.
TEST(SimProcessing, ModesTakenPerCamera) {
    struct Case {
        const char* model;
        uint16_t address;
        uint32_t value;
        Bytes answer;
    } cases[] = {
        {"mono", kThresh, 6, Ack()},
        {"mono", kThresh, 7, Refused(kErrAboveMaximum)}, // names no mode
        {"mono", kProcessingArea, kProcessingLut, Ack()},
        {"mono", kProcessingArea, kProcessingEnhancement, Ack()},
        {"mono", kProcessingArea, 1, Refused(kErrNotSupported)},
        {"mono", kProcessingArea, 4, Refused(kErrNotSupported)},
        {"mono", kProcessingArea, kProcessingOff, Ack()},
        // A colour sensor has the lookup table but no enhancement.
        {"color", kThresh, 1, Refused(kErrNotSupported)},
        {"color", kThresh, 0, Ack()},
        {"color", kProcessingArea, kProcessingEnhancement, Refused(kErrNotSupported)},
        {"color", kProcessingArea, kProcessingLut, Ack()},
        {"sdi", kThresh, 2, Refused(kErrNotSupported)},
        {"sdi", kProcessingArea, kProcessingLut, Ack()},
    };
    for (const Case& c : cases) {
        SimCamera camera(*FindModel(c.model), SimTime(0));
        Driver wire(camera);
        const uint32_t before = wire.Value(c.address);
        EXPECT_EQ(wire.Write(c.address, c.value), c.answer) << c.model << " " << c.address << " " << c.value;
        EXPECT_EQ(wire.Value(c.address), c.answer == Ack() ? c.value : before) << c.model << " " << c.value;
    }
}

// For both register documents, the label of each processing constant in AreasEnable[8] must match
// the mode the camera gives that number.
TEST(SimProcessing, DocumentNamesTheAreaModesAsTheCameraNumbersThem) {
    for (const char* model : {"mono", "sdi"}) {
        SimCamera camera(*FindModel(model), SimTime(0));
        const FieldDef* area = camera.FindField("Areas/AreasEnable[8]");
        ASSERT_NE(area, nullptr) << model;
        EXPECT_EQ(area->Label(kProcessingOff), "Off") << model;
        EXPECT_EQ(area->Label(kProcessingLut), "LUT") << model;
        EXPECT_EQ(area->Label(kProcessingEnhancement), "Enhancement") << model;
    }
}

} // namespace
