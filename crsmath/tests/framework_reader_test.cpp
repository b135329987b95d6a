// The TRANSFORM_LIST reader: which TRANSFORM is built, from which elements.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "CSTransFactory.h"
#include "CSTransGeodetic.h"
#include "CSTransIdentical.h"
#include "CSTransJointAdapter.h"
#include "TransformListReader.h"

using namespace SpacialReferencing;

namespace {

const CSTransJointAdapter* asChain(const TransPtr& p) { return dynamic_cast<const CSTransJointAdapter*>(p.get()); }

// The translation of the first (only) step, seen through the chain.
double shiftOf(const TransPtr& chain) {
    double x, y, z;
    if (!chain->forward(0, 0, 0, &x, &y, &z)) return -1;
    return x;
}

std::string unitStep(int dx, const char* extra = "") {
    return "<MDL_UNIT_OF_MEASURE PAR_X_FACTOR=\"1\" PAR_Y_FACTOR=\"1\" PAR_Z_FACTOR=\"1\" "
           "PAR_X_OFFSET=\"" +
           std::to_string(dx) + "\" " + extra + "/>";
}

}  // namespace

TEST(Reader, SelectsTransform) {
    struct Case {
        const char* what;
        std::string text;
        double shift;  // -2: no result
    } cases[] = {
        {"second built when first not selected",
         "<TRANSFORM_LIST><TRANSFORM selected=\"false\">" + unitStep(1) + "</TRANSFORM><TRANSFORM>" + unitStep(2) +
             "</TRANSFORM></TRANSFORM_LIST>",
         2},
        {"first of two selected; syntax error after it",
         "<TRANSFORM_LIST><TRANSFORM selected=\"true\">" + unitStep(3) + "</TRANSFORM><TRANSFORM selected=\"true\">" +
             unitStep(4) + "</TRANSFORM><<<broken",
         3},
        {"syntax error before the end of the selected one",
         "<TRANSFORM_LIST><TRANSFORM>" + unitStep(3) + "<broken</TRANSFORM></TRANSFORM_LIST>", -2},
        {"no selected transform", "<TRANSFORM_LIST><TRANSFORM selected=\"no\"/></TRANSFORM_LIST>", -2},
        {"no list", "<TRANSFORM>" + unitStep(1) + "</TRANSFORM>", -2},
        {"list nested in another root", "<DOC><TRANSFORM_LIST><TRANSFORM>" + unitStep(5) + "</TRANSFORM></TRANSFORM_LIST></DOC>",
         5},
        {"transform in a joint adapter and a model under the list count for nothing",
         "<TRANSFORM_LIST>" + unitStep(9) + "<TRANSFORM><JOINT_ADAPTER><TRANSFORM>" + unitStep(7) +
             "</TRANSFORM></JOINT_ADAPTER></TRANSFORM></TRANSFORM_LIST>",
         0},
        {"unknown element left out",
         "<TRANSFORM_LIST><TRANSFORM><JOINT_ADAPTER><MDL_LONGITUDE_ROTATION PAR_LONGITUDE_OFFSET=\"1\"/>" + unitStep(6) +
             "</JOINT_ADAPTER></TRANSFORM></TRANSFORM_LIST>",
         6},
        {"text and comments between elements",
         "<?xml version=\"1.0\"?>\n<TRANSFORM_LIST>\n  <!-- c -->\n  <TRANSFORM>text " + unitStep(8) +
             "\n</TRANSFORM></TRANSFORM_LIST>",
         8},
        {"empty", "", -2},
    };
    for (const auto& c : cases) {
        TransPtr chain = readTransformList(c.text);
        if (c.shift == -2) {
            EXPECT_EQ(chain, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(chain, nullptr) << c.what;
        EXPECT_EQ(chain->refCount(), 0);
        EXPECT_EQ(shiftOf(chain), c.shift) << c.what;
    }
}

TEST(Reader, NamesIgnoreCaseButAttributesDoNot) {
    TransPtr chain = readTransformList(
        "<transform_list EPOCH=\"2010.5\"><Transform Selected=\"True\"><mdl_identical/>"
        "</Transform></transform_list>");
    ASSERT_NE(chain, nullptr);
    const auto* c = asChain(chain);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->epoch(), 2010.5);
    ASSERT_EQ(c->children().size(), 1u);
    EXPECT_NE(dynamic_cast<CSTransIdentical*>(c->children()[0].step()), nullptr);

    chain = readTransformList(
        "<TRANSFORM_LIST><TRANSFORM><MDL_GEODETIC PAR_SEMI_MAJOR_AXIS=\"6378137\" "
        "par_flattening=\"0.00335281066474748\"/></TRANSFORM></TRANSFORM_LIST>");
    ASSERT_NE(chain, nullptr);
    const auto* geodetic = dynamic_cast<CSTransGeodetic*>(asChain(chain)->children()[0].step());
    ASSERT_NE(geodetic, nullptr);
    EXPECT_EQ(geodetic->flattening(), 0.0);
    EXPECT_EQ(geodetic->semiMajorAxis(), 6378137.0);
}

TEST(Reader, NestedChainDirection) {
    TransPtr chain = readTransformList("<TRANSFORM_LIST><TRANSFORM>" + unitStep(10) + "<JOINT_ADAPTER forward=\"FALSE\">" +
                                       unitStep(3) + "</JOINT_ADAPTER></TRANSFORM></TRANSFORM_LIST>");
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(shiftOf(chain), 7.0);
    double x, y, z;
    ASSERT_TRUE(chain->inverse(0, 0, 0, &x, &y, &z));
    EXPECT_EQ(x, -7.0);
}

TEST(Reader, EmptySelectedTransformPassesPoints) {
    TransPtr chain = readTransformList("<TRANSFORM_LIST><TRANSFORM/></TRANSFORM_LIST>");
    ASSERT_NE(chain, nullptr);
    double x, y, z;
    ASSERT_TRUE(chain->forward(1, 2, 3, &x, &y, &z));
    EXPECT_EQ(x, 1.0);
}

TEST(Reader, NumbersReadLikeAtof) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {{"  6378137", 6378137}, {"1.5e3xyz", 1500}, {"+2.5", 2.5}, {"-0.25", -0.25}, {"abc", 0}, {"", 0}, {".5", 0.5},
                 {"1e999", HUGE_VAL},    {"1e-999", 0},      {"--1", 0}};
    for (const auto& c : cases) EXPECT_EQ(parseNumber(c.text), c.value) << c.text;
    EXPECT_EQ(parseInteger(" 42abc"), 42);
    EXPECT_EQ(parseInteger("-7"), -7);
    EXPECT_EQ(parseInteger("99999999999"), INT_MAX);
    EXPECT_EQ(parseInteger("x"), 0);
}

TEST(Reader, NestedListDiscardsWhatWasBuilt) {
    // A list opened inside a selected TRANSFORM destroys the chain being built;
    // the outer TRANSFORM then has nothing to give.
    TransPtr chain = readTransformList("<TRANSFORM_LIST><TRANSFORM>" + unitStep(1) + "<TRANSFORM_LIST/>" + unitStep(2) +
                                       "<JOINT_ADAPTER>" + unitStep(3) + "</JOINT_ADAPTER></TRANSFORM></TRANSFORM_LIST>");
    EXPECT_EQ(chain, nullptr);
    chain = readTransformList("<TRANSFORM_LIST><TRANSFORM_LIST><TRANSFORM>" + unitStep(4) +
                              "</TRANSFORM></TRANSFORM_LIST></TRANSFORM_LIST>");
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(shiftOf(chain), 4.0);
}

TEST(Reader, FactoryEntryPoints) {
    CSTransBase* a = CSTransFactory::createUtf8("<TRANSFORM_LIST><TRANSFORM><MDL_IDENTICAL/></TRANSFORM></TRANSFORM_LIST>");
    ASSERT_NE(a, nullptr);
    CSTransBase* b = CSTransFactory::create(u"<TRANSFORM_LIST EPOCH=\"2000\"><TRANSFORM/></TRANSFORM_LIST>");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetDefaultTimeIn(), 2000.0);
    const char16_t broken[] = {u'<', 0xD800, u'>', 0};
    EXPECT_EQ(CSTransFactory::create(broken), nullptr);
    EXPECT_EQ(CSTransFactory::createUtf8(nullptr), nullptr);
    CSTransFactory::destroy(a);
    b->Release();
    CSTransFactory::destroy(nullptr);
}

// Nesting: a document as deep as the limit builds (each adapter once, not a
// copy a level), one level deeper is refused with a message that says why.
TEST(Reader, NestingUpToTheLimitBuildsBeyondItIsRefused) {
    auto nested = [](std::size_t adapters) {
        std::string text = "<TRANSFORM_LIST><TRANSFORM selected=\"true\">";
        for (std::size_t i = 0; i < adapters; ++i) text += "<JOINT_ADAPTER>";
        text += unitStep(3);
        for (std::size_t i = 0; i < adapters; ++i) text += "</JOINT_ADAPTER>";
        return text + "</TRANSFORM></TRANSFORM_LIST>";
    };
    // TRANSFORM_LIST and TRANSFORM are two of the levels; the step is one more.
    const std::size_t deepest = kMaxTransformListDepth - 3;
    for (const std::size_t adapters : {std::size_t{100}, deepest}) {
        SCOPED_TRACE(adapters);
        const TransPtr chain = readTransformList(nested(adapters));
        ASSERT_NE(chain, nullptr);
        EXPECT_EQ(shiftOf(chain), 3);
        EXPECT_EQ(lastTransformListError(), "");
    }
    for (const std::size_t adapters : {deepest + 1, std::size_t{100000}}) {
        SCOPED_TRACE(adapters);
        EXPECT_EQ(readTransformList(nested(adapters)), nullptr);
        EXPECT_NE(lastTransformListError().find("nested deeper than 256 elements"), std::string::npos)
            << lastTransformListError();
    }
}

// A step that answers a finite point with a horizontal position that is not
// finite fails the chain: no NaN reported as success. A unit step whose
// factor is not finite is itself invalid. Heights may stay undefined.
TEST(Reader, ChainFailsOnANonFiniteHorizontalResult) {
    for (const char* factor : {"nan", "inf", "1e999"}) {
        SCOPED_TRACE(factor);
        const std::string step =
            std::string("<MDL_UNIT_OF_MEASURE PAR_X_FACTOR=\"") + factor + "\" PAR_Y_FACTOR=\"1\" PAR_Z_FACTOR=\"1\"/>";
        const TransPtr chain =
            readTransformList("<TRANSFORM_LIST><TRANSFORM selected=\"true\">" + step + "</TRANSFORM></TRANSFORM_LIST>");
        ASSERT_NE(chain, nullptr);
        double x = 0, y = 0, z = 0;
        EXPECT_FALSE(chain->forward(1, 2, 3, &x, &y, &z));
        EXPECT_FALSE(chain->inverse(1, 2, 3, &x, &y, &z));
    }
    const TransPtr feet = readTransformList(
        "<TRANSFORM_LIST><TRANSFORM selected=\"true\"><MDL_UNIT_OF_MEASURE PAR_X_FACTOR=\"3.28\" PAR_Y_FACTOR=\"3.28\" "
        "PAR_Z_FACTOR=\"1\"/></TRANSFORM></TRANSFORM_LIST>");
    double x = 0, y = 0, z = 0;
    EXPECT_TRUE(feet->forward(1, 2, kUndefined, &x, &y, &z));
    EXPECT_TRUE(isUndefined(z));
}
