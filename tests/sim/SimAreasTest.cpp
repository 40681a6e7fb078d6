// The simulated camera's areas of interest: the image size that binning and
// the master area give, and the area writes it refuses.
#include "sim/SimCamera.h"
#include "tests/sim/SimTestSupport.h"

#include <gtest/gtest.h>

using namespace tessel::sim;
using namespace tessel::sim::test;

namespace {

// Registers of the built-in document 170: the master area is area 1.
constexpr uint16_t kEnable1 = 0x0200, kWidth1 = 0x0220, kX1 = 0x0240, kHeight1 = 0x0260;
// Each area's register is 4 above the previous area's, and each field block is 0x20 long. Area 8
// is therefore 0x0200 + 7*4 = 0x021C.
constexpr uint16_t kEnable2 = 0x0204, kWidth2 = 0x0224, kX2 = 0x0244, kHeight2 = 0x0264;
constexpr uint16_t kEnable8 = 0x021C, kWidth8 = 0x023C;
// kCurSize packs the width in the low 16 bits and the height in the high 16, as the checks below
// read it.
constexpr uint16_t kHorBin = 0x05B0, kVerBin = 0x0500, kCurSize = 0x60B0;

// One register write: the value written to the address.
struct Step {
    uint16_t address;
    uint32_t value;
};

} // namespace

// On the mono model, the tables show binning value 1 halving a side, 3 quartering it and 4
// dividing it by eight. So 640x480 becomes 320x120 with 1 and 3, and 80x60 with 4 on both.
TEST(SimAreas, ImageSizeFollowsBinningAndTheMasterArea) {
    const struct {
        const char* what;
        std::vector<Step> steps;
        uint32_t width, height;
    } cases[] = {
        {"full image", {}, 640, 480},
        {"2x horizontal, 4x vertical", {{kHorBin, 1}, {kVerBin, 3}}, 320, 120},
        {"8x both", {{kHorBin, 4}, {kVerBin, 4}}, 80, 60},
        {"master area", {{kWidth1, 400}, {kHeight1, 300}, {kEnable1, 1}}, 400, 300},
        {"master area switched off", {{kWidth1, 400}, {kEnable1, 1}, {kEnable1, 0}}, 640, 480},
        // The master area is in binned pixels; binning clips it to the smaller image.
        {"master area, then 2x", {{kWidth1, 400}, {kEnable1, 1}, {kHorBin, 1}}, 320, 480},
    };
    // The last row shows the master area is clipped, not refused. A width of 400 becomes 320 once
    // horizontal binning halves the 640 columns, and the rows stay at 480.
    for (const auto& c : cases) {
        // A fresh camera for each row, so no row's writes carry into the next.
        SimCamera fresh(*FindModel("mono"), SimTime(0));
        Driver w(fresh);
        for (const Step& s : c.steps) ASSERT_EQ(w.Write(s.address, s.value), Ack()) << c.what;
        const uint32_t size = w.Value(kCurSize);
        EXPECT_EQ(size & 0xFFFF, c.width) << c.what;
        EXPECT_EQ(size >> 16, c.height) << c.what;
    }
}

// Worked limits: an offset of 1 with the default width of 640 ends at 641 and is refused, while 40
// after a width of 600 ends at 640 and fits. An area in use with width 201 exceeds a 200-wide
// master, but offset 100 plus width 100 reaches exactly 200. Area 8 with enable 2 may take the
// full 640 whatever the master is.
TEST(SimAreas, AreasThatDoNotFitAreRefused) {
    const struct {
        const char* what;
        std::vector<Step> before;
        Step write;
        bool refused;
    } cases[] = {
        {"master within the image", {}, {kWidth1, 640}, false},
        {"master offset beyond the image", {}, {kX1, 1}, true},
        {"master offset after a smaller width", {{kWidth1, 600}}, {kX1, 40}, false},
        {"master wider than the 2x image", {{kWidth1, 100}, {kHorBin, 1}}, {kWidth1, 321}, true},
        {"master as wide as the 2x image", {{kWidth1, 100}, {kHorBin, 1}}, {kWidth1, 320}, false},
        {"area off may leave the master",
         {{kWidth1, 200}, {kEnable1, 1}, {kWidth2, 100}},
         {kWidth2, 300},
         false},
        {"area in use stays in the master",
         {{kWidth1, 200}, {kEnable1, 1}, {kWidth2, 100}, {kEnable2, 1}},
         {kWidth2, 201},
         true},
        {"area in use offset within the master",
         {{kWidth1, 200}, {kEnable1, 1}, {kWidth2, 100}, {kEnable2, 2}},
         {kX2, 100},
         false},
        {"area switched on outside the master",
         {{kWidth1, 200}, {kEnable1, 1}, {kWidth2, 300}},
         {kEnable2, 1},
         true},
        {"master off: the area has the image",
         {{kWidth1, 200}, {kWidth2, 300}, {kEnable2, 1}},
         {kWidth2, 640},
         false},
        {"processing area has the image",
         {{kWidth1, 200}, {kEnable1, 1}, {kEnable8, 2}},
         {kWidth8, 640},
         false},
        {"a binning change leaves rows too many; columns may still be written",
         {{kHeight1, 480}, {kVerBin, 1}},
         {kWidth1, 600},
         false},
        {"a smaller offset is taken even while the area is too large",
         {{kHeight1, 480}, {kVerBin, 1}, {0x0280, 0}},
         {0x0280, 0},
         false},
        {"rows likewise",
         {{kHeight1, 100}, {kEnable1, 1}, {kHeight2, 50}, {kEnable2, 1}},
         {kHeight2, 101},
         true},
    };
    for (const auto& c : cases) {
        SimCamera fresh(*FindModel("mono"), SimTime(0));
        Driver w(fresh);
        for (const Step& s : c.before) ASSERT_EQ(w.Write(s.address, s.value), Ack()) << c.what;
        // A refusal must carry the above-maximum code. An accepted write must get a plain
        // acknowledge.
        EXPECT_EQ(w.Write(c.write.address, c.write.value), c.refused ? Refused(kErrAboveMaximum) : Ack())
            << c.what;
        if (c.refused) {
            // Only for refused writes: the register must not hold the refused value afterwards.
            EXPECT_NE(w.Value(c.write.address), c.write.value) << c.what;
        }
    }
}
