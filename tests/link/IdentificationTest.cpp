// Camera identification: model name, serial number and what the model code
// says about the camera.
#include "tests/link/LinkTestSupport.h"

#include "model/CamDefDocument.h"
#include "model/RegisterFiles.h"

#include <gtest/gtest.h>

namespace tessel::test {
namespace {

// Identity parameters must be bound before Open connects, so every test starts with the model,
// serial and size registers readable.
class Identification : public ::testing::Test, public LinkFixture {
protected:
    void SetUp() override {
        AddIdentityParams(*link);
        ASSERT_EQ(Open(), 0);
    }
    // Puts a 16-character model name into the camera's four name registers.
    void SetModel(std::string name) {
        // Pads with NULs to 16 characters, or cuts longer names. "TKA" becomes "TKA\0" in the
        // first register and all-NUL chunks in 0x7030, 0x7034 and 0x7038.
        name.resize(16, '\0');
        for (int i = 0; i < 4; ++i)
            camera.registers[uint16_t(0x702C + 4 * i)] =
                TextToRegister(std::string_view(name).substr(4 * i, 4));
    }
};

TEST_F(Identification, ModelCodeTable) {
    struct Case {
        const char* name;
        int index;
        const char* series;
        bool colour;
        uint32_t hor, vert;
        int area;
    };
    // The index depends on the four characters after the series letter. A code not in the table,
    // or a name too short to hold one, falls back to index 7, which is the same index a silent
    // camera gets.
    const Case cases[] = {
        {"TKA-V0707M-L000", 2, "_QP_", false, 4095, 4095, -1},
        {"TKA-V0407M-L000", 0, "_QP_", false, 4095, 4095, -1},
        {"TKA-V0737C-L000", 2, "_QP_", true, 4095, 4095, 0},
        {"TKA-V1407M-L000", 3, "_QP_", false, 4095, 4095, 0},
        {"TKA-V2107M-L000", 5, "_QP_", false, 4095, 4095, -1},
        {"TKA-S2107C-L000", 5, "_IDS", true, 4095, 4095, -1},  // S and the row's code: the SDI series
        {"TKQ-V9997M-L000", 7, "_IDS", false, 4095, 4095, -1}, // TKQ anywhere, unknown code
        {"TKA-V8007M-L000", 9, "_QP_", false, 8191, 4095, -1},
        {"TKA-V8107M-L000", 10, "_QP_", false, 8191, 8191, -1},
        {"TKA-V2507M-L000", 6, "_QP_", false, 4095, 4095, 0},
        {"TKA-V1237M-L000", 7, "_QP_", false, 4095, 4095, -1},
        {"TKA", 7, "_QP_", false, 4095, 4095, -1}, // too short for a code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetModel(c.name);
        // Identification returns 0 for every row, including unknown codes and the truncated name.
        EXPECT_EQ(link->CheckConnectedCamera(), 0);
        EXPECT_EQ(link->ModelName(), c.name);
        EXPECT_EQ(link->ModelIndex(), c.index);
        EXPECT_EQ(link->SeriesTag(), c.series);
        EXPECT_EQ(link->IsColor(), c.colour);
        EXPECT_EQ(link->HorizontalLimit(), c.hor);
        EXPECT_EQ(link->VerticalLimit(), c.vert);
        EXPECT_EQ(link->AreaFeature(), c.area);
        EXPECT_TRUE(link->IsConnected());
        EXPECT_TRUE(link->IsIdentified());
    }
}

TEST_F(Identification, SerialNumberAndSizeLimits) {
    SetModel("TKA-V0707M-L000");
    // The serial number joins the two register texts in order: "0012" + "3456" gives "00123456".
    camera.registers[0x7014] = TextToRegister("0012");
    camera.registers[0x7018] = TextToRegister("3456");
    // The limit comes from the upper 16 bits: 0x05000480 gives 0x0500. The lower half is not
    // checked.
    camera.registers[0x60A4] = 0x05000480;
    camera.registers[0x60A8] = 0x03C00300;
    // Before identification the limits hold their defaults of 648 and 488.
    EXPECT_EQ(link->LineSizeLimit(), 648u); // before the read
    EXPECT_EQ(link->FrameSizeLimit(), 488u);
    link->CheckConnectedCamera();
    EXPECT_EQ(link->SerialNumber(), "00123456");
    EXPECT_EQ(link->LineSizeLimit(), 0x0500u);
    EXPECT_EQ(link->FrameSizeLimit(), 0x03C0u);
    EXPECT_EQ(link->CatalogueLimits().maxWidth, 0x0500u);
    EXPECT_EQ(link->CatalogueLimits().maxHeight, 0x03C0u);

    // A camera that does not give the sizes keeps the defaults.
    camera.refuse[0x60A4] = 1;
    camera.refuse[0x60A8] = 1;
    // A second identification with refused size reads returns to 648 and 488 instead of keeping
    // the 0x0500 and 0x03C0 read earlier.
    link->CheckConnectedCamera();
    EXPECT_EQ(link->LineSizeLimit(), 648u);
    EXPECT_EQ(link->FrameSizeLimit(), 488u);
}

TEST_F(Identification, FailedSerialReadLeavesTheCameraUnconnectedButIdentified) {
    SetModel("TKA-V0707M-L000");
    // Refusing only the first serial register is enough. The model name was read, so the camera
    // counts as identified, and the index is computed, but the camera is not connected.
    camera.refuse[0x7014] = 1;
    EXPECT_EQ(link->CheckConnectedCamera(), 0);
    EXPECT_EQ(link->ModelName(), "TKA-V0707M-L000");
    EXPECT_TRUE(link->SerialNumber().empty());
    EXPECT_FALSE(link->IsConnected());
    EXPECT_TRUE(link->IsIdentified());
    EXPECT_EQ(link->ModelIndex(), 2);
}

TEST_F(Identification, SilentCamera) {
    // The fake drops every byte. Identification still returns 0, marks the camera identified with
    // index 7 and series "_QP_", and turns the trace flag on.
    camera.silent = true;
    EXPECT_EQ(link->CheckConnectedCamera(), 0);
    EXPECT_TRUE(link->ModelName().empty());
    EXPECT_FALSE(link->IsConnected());
    EXPECT_TRUE(link->IsIdentified());
    EXPECT_EQ(link->ModelIndex(), 7);
    EXPECT_EQ(link->SeriesTag(), "_QP_");
    EXPECT_TRUE(link->TraceFlag());
    // Closing forgets the camera.
    EXPECT_EQ(link->Close(), 0);
    // After Close the camera is no longer identified and its index is back to -1.
    EXPECT_FALSE(link->IsIdentified());
    EXPECT_EQ(link->ModelIndex(), -1);
}

TEST_F(Identification, TraceFlagFollowsTheDebugLevelDuringIdentification) {
    SetModel("TKA-V0707M-L000");
    // The terminal is cleared so only lines from this test count. Level 0 writes nothing during
    // identification, while level 1 writes at least one line.
    terminal.clear();
    link->SetDebugLevel(0);
    link->CheckConnectedCamera();
    EXPECT_TRUE(terminal.empty());
    link->SetDebugLevel(1);
    link->CheckConnectedCamera();
    EXPECT_FALSE(terminal.empty());
}

// The whole catalogue of a built-in document, with the link's callbacks.
TEST(CatalogueOnTheLink, BuiltInDocumentParametersReachTheCamera) {
    TempDataHome home;
    ScriptedOperator op;
    FakeCamera camera;
    CCameraLink link;
    link.SetOperator(op);
    // Unlike the fixture tests, the parameters here come from the built-in standard document
    // rather than from AddBoundParam.
    auto doc = CamDefDocument::LoadResource(kCamDefStandard, op);
    ASSERT_TRUE(doc);
    ASSERT_EQ(link.LoadCatalogue(doc), 0);
    EXPECT_EQ(link.Document(), doc);
    ASSERT_EQ(link.InitWithApi("clser", FakeCamera::Api()), 0);
    ASSERT_EQ(link.CheckPort(0), 0);
    EXPECT_EQ(link.CurrentBaudRate(), 115200u);

    RegisterBinding b;
    // The binding is fetched so the write address can be compared with the document's own, without
    // hard-coding it.
    ASSERT_EQ(link.GetLinkedData("ExposureDuration", &b, sizeof b), KivOk);
    camera.frames.clear();
    EXPECT_EQ(link.SetParamInt("ExposureDuration", 1234, true), 0);
    // Setting one parameter sends exactly one write frame.
    ASSERT_EQ(camera.Writes().size(), 1u);
    EXPECT_EQ(camera.Writes()[0].first, b.address);

    // All 16 characters are used, unlike SetModel, so the name reads back as "TKA-V0707C-L0000".
    camera.registers[0x702C] = TextToRegister("TKA-");
    camera.registers[0x7030] = TextToRegister("V070");
    camera.registers[0x7034] = TextToRegister("7C-L");
    camera.registers[0x7038] = TextToRegister("0000");
    // The upper half 0x0288 is 648, which is also the default. The limit check below therefore
    // passes whether or not the value is taken from this register.
    camera.registers[0x60A4] = 0x02880280;
    EXPECT_EQ(link.CheckConnectedCamera(), 0);
    EXPECT_EQ(link.ModelName(), "TKA-V0707C-L0000");
    EXPECT_TRUE(link.IsColor());
    EXPECT_TRUE(link.IsConnected());
    EXPECT_EQ(link.LineSizeLimit(), 648u);
}

} // namespace
} // namespace tessel::test
