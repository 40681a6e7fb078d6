// Loading definition documents, reporting bad ones, XPath and number conversion.
#include "model/CamDefDocument.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <fstream>

using namespace tessel;

// The catalogue and the simulated camera read the documents' integers through
// the same ParseDocInt; ConvertInt adds the document rule that a missing value is 0.
TEST(DocumentIntegers, BaseDetectionAndBadInput) {
    // Each text pairs with what ParseDocInt should make of it; nullopt marks a rejected text. The
    // cases fix the range: a value is accepted if it fits 32 bits either unsigned (up to
    // "0xFFFFFFFF") or signed negative (down to "-2147483648"), so "4294967296", "-2147483649" and
    // "-4294967295" fail.
    struct Case {
        const char* text;
        std::optional<int64_t> parsed;
    } cases[] = {
        {"010", 8},
        {"0x010", 16},
        {"0X1f", 31},
        {"10", 10},
        {"+10", 10},
        {"0", 0},
        {"-0", 0},
        {"  0x6000 ", 0x6000},
        {"\t7\n", 7},
        {"-1", -1},
        {"0xFFFFFFFF", 0xFFFFFFFF},
        {"-2147483648", -2147483648LL},
        {"-0x80000000", -2147483648LL},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"0xFFFFFFFFFF", std::nullopt},
        {"4294967296", std::nullopt},
        {"-2147483649", std::nullopt},
        {"-4294967295", std::nullopt},
        {"08", std::nullopt},
        {"12x", std::nullopt},
        {"0x", std::nullopt},
        {"-", std::nullopt},
        {"abc", std::nullopt},
        {"1.5", std::nullopt},
        {"--1", std::nullopt},
        {"- 1", std::nullopt},
    };
    // Both functions are checked on the same text, so any text that ParseDocInt rejects must come
    // out of ConvertInt as 0. For example, "08" starts with 0 and is read as octal, where 8 is not
    // a digit, so it gives nullopt and 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseDocInt(c.text), c.parsed);
        EXPECT_EQ(ConvertInt(c.text), c.parsed.value_or(0));
    }
}

// Only "true" counts as true, in any case and with spaces around it; "yes" and empty are false.
// ConvertDouble gives 0 for empty text, a decimal comma and "inf", while a leading or trailing
// point is accepted.
TEST(ConvertBoolAndDouble, Forms) {
    EXPECT_TRUE(ConvertBool("true"));
    EXPECT_TRUE(ConvertBool(" TRUE "));
    EXPECT_FALSE(ConvertBool("false"));
    EXPECT_FALSE(ConvertBool(""));
    EXPECT_FALSE(ConvertBool("yes"));
    EXPECT_DOUBLE_EQ(ConvertDouble(".25"), 0.25);
    EXPECT_DOUBLE_EQ(ConvertDouble("8192."), 8192.0);
    EXPECT_DOUBLE_EQ(ConvertDouble("0.0078125"), 0.0078125);
    EXPECT_DOUBLE_EQ(ConvertDouble("-3.5"), -3.5);
    EXPECT_DOUBLE_EQ(ConvertDouble(""), 0.0);
    EXPECT_DOUBLE_EQ(ConvertDouble("1,5"), 0.0);
    EXPECT_DOUBLE_EQ(ConvertDouble("inf"), 0.0);
}

namespace {
// A small document for the XPath test. Depth's address "010" is octal, so it reads as 8, and its
// default "0x2" reads as 2. The XML comment sits between elements and must not disturb the
// queries.
const char* kSmall = R"(<?xml version="1.0"?>
<Camera>
  <!-- a comment -->
  <CameraType>TKA-V0707M-</CameraType>
  <TopLevelRegs>
    <BootFrom default="1"><address>0x6000</address><mask>0x0F</mask><cmd>boot</cmd></BootFrom>
    <Depth default="0x2"><address>010</address>
      <val id="0">8 bits</val><val id="4">3x8 RGB</val>
    </Depth>
  </TopLevelRegs>
</Camera>)";
}

TEST(CamDefDocument, XPathQueries) {
    test::ScriptedOperator op;
    auto doc = CamDefDocument::LoadText(kSmall, "small.xml", op);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(op.Log().empty());
    // The path is relative to the document root, and .node() is empty when nothing matches.
    auto top = doc->SelectNode("Camera/TopLevelRegs").node();
    ASSERT_TRUE(top);
    EXPECT_EQ(doc->SelectInt(top, "BootFrom/address"), 0x6000);
    EXPECT_EQ(doc->SelectInt(top, "BootFrom/@default"), 1);
    EXPECT_EQ(doc->SelectInt(top, "Depth/address"), 8);
    EXPECT_EQ(doc->SelectInt(top, "Depth/@default"), 2);
    EXPECT_EQ(doc->SelectText(top, "BootFrom/cmd"), "boot");
    EXPECT_EQ(doc->CountNodes(top, "Depth/val"), 2u);
    // An empty node starts the query at the document, so the path begins with Camera. The
    // predicate selects a val by its id attribute, not by its position.
    EXPECT_EQ(doc->SelectText({}, "Camera/TopLevelRegs/Depth/val[@id=4]"), "3x8 RGB");
    // XPath positions start at 1, so val[2] is the second val, whose id is 4.
    EXPECT_EQ(doc->SelectInt(top, "Depth/val[2]/@id"), 4);
    // Missing nodes convert to 0, false and empty.
    EXPECT_EQ(doc->SelectInt(top, "BootFrom/shift"), 0);
    EXPECT_FALSE(doc->SelectBool(top, "BootFrom/ws"));
    EXPECT_EQ(doc->SelectText(top, "Nothing/here"), "");
    // A malformed expression throws XmlError instead of giving an empty result like a path that
    // finds nothing.
    EXPECT_THROW(doc->SelectNode(top, "Depth/val[@id="), XmlError);
}

// Each bad text must fail to load and be reported exactly once under its name. A well-formed
// document whose root is not Camera is rejected as well. The binary text is given its length
// because it holds a NUL byte.
TEST(CamDefDocument, BadDocumentsAreReportedNotLoaded) {
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"malformed", "<Camera><TopLevelRegs></Camera>"},
        {"empty", ""},
        {"binary", std::string("\x00\x01\xff\xfe\x89PNG\r\n\x1a", 12)},
        {"no Camera root", "<Other/>"},
        {"text only", "just some words"},
    };
    for (const auto& c : cases) {
        test::ScriptedOperator op;
        EXPECT_FALSE(CamDefDocument::LoadText(c.text, c.name, op)) << c.name;
        EXPECT_EQ(op.Count("Cannot open XML file \"" + std::string(c.name) + "\""), 1u) << c.name;
    }
}

TEST(CamDefDocument, MissingFileIsReported) {
    test::ScriptedOperator op;
    EXPECT_FALSE(CamDefDocument::LoadFile("/nonexistent/CamDef.xml", op));
    EXPECT_EQ(op.Count("Cannot open XML file \"/nonexistent/CamDef.xml\""), 1u);
}

// Both built-in documents carry the same CameraType and Ping address; they differ in their groups.
TEST(CamDefDocument, BuiltInDocumentsLoad) {
    for (int id : {kCamDefStandard, kCamDefSdi}) {
        test::ScriptedOperator op;
        auto doc = CamDefDocument::LoadResource(id, op);
        ASSERT_TRUE(doc) << id;
        EXPECT_EQ(doc->SelectText({}, "Camera/CameraType"), "TKA-V0707M-");
        EXPECT_EQ(doc->SelectInt({}, "Camera/Ping/address"), 0x600C);
    }
}

TEST(ChooseCamDef, FileBesideTheExecutableWins) {
    QTemporaryDir dir;
    std::string d = dir.path().toStdString();
    // With no CamDef.xml in the folder, the series tag alone picks the built-in resource and
    // leaves the file path empty.
    EXPECT_EQ(ChooseCamDef(d, "_QP_").resourceId, kCamDefStandard);
    EXPECT_EQ(ChooseCamDef(d, "_IDS").resourceId, kCamDefSdi);
    EXPECT_TRUE(ChooseCamDef(d, "_IDS").filePath.empty());
    // Once CamDef.xml exists in the folder, it is chosen even for the "_IDS" tag, and the loaded
    // document is named by its path.
    std::ofstream(d + "/CamDef.xml") << kSmall;
    auto src = ChooseCamDef(d, "_IDS");
    EXPECT_EQ(src.filePath, d + "/CamDef.xml");
    test::ScriptedOperator op;
    auto doc = LoadCamDef(src, op);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->Name(), d + "/CamDef.xml");
}
