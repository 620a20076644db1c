#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>

#include <string>
#include <vector>

#include "InputSweeps.h"
#include "host/VisualPrimitives.h"

using namespace QRN8;
using namespace QRN8::VisualPrimitives;

namespace {

const char* const rectangleError = "Invalid rectangle format \"%s\". Should be \"0.0 0.0 0.9 0.9\"";

std::string errorOf(const std::function<void()>& parse) {
    try {
        parse();
    } catch (const boost::bad_lexical_cast&) {
        return "bad cast";
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

std::string withText(const char* format, const std::string& text) {
    std::string result = format;
    result.replace(result.find("%s"), 2, text);
    return result;
}

std::vector<std::uint8_t> maskBytes(const std::string& text) {
    auto mask = ParseMask(text, {});
    Size size = mask->GetSize();
    const std::uint8_t* bytes = mask->GetMask();
    return bytes ? std::vector<std::uint8_t>(bytes, bytes + size.width * size.height) : std::vector<std::uint8_t>();
}

} // namespace

TEST(VisualTexts, RectanglesReadFourSinglePrecisionFields) {
    auto rectangle = ParseRectangle("0.1 0.2 0.3 0.4", {{"id", std::string("3")}});
    RectangleF r = rectangle->GetRectangle();
    EXPECT_EQ(static_cast<double>(0.1f), r.x);
    EXPECT_EQ(static_cast<double>(0.2f), r.y);
    EXPECT_EQ(static_cast<double>(0.3f), r.width);
    EXPECT_EQ(static_cast<double>(0.4f), r.height);
    EXPECT_EQ(nullptr, ParseRectangle("", {}));
    auto* properties = queryContract<IPropertiesGetter>(static_cast<IRectangle*>(rectangle.get()));
    ASSERT_NE(nullptr, properties);
    char id[4];
    std::uint32_t size = sizeof id;
    EXPECT_EQ(0, properties->GetValue("id", id, &size));
    EXPECT_STREQ("3", id);

    for (std::string bad : {"0.1  0.2 0.3 0.4", "0.1 0.2 0.3", "0.1 0.2 0.3 0.4 0.5", "a 0.2 0.3 0.4", " 0.1 0.2 0.3"})
        EXPECT_EQ(withText(rectangleError, bad), errorOf([&] { ParseRectangle(bad, {}); })) << bad;
}

TEST(VisualTexts, PolylinesTakeDirectionClosingAndPoints) {
    auto closed = ParsePolyline("BC 0.1,0.1 0.9,0.1 0.9,0.9", {});
    EXPECT_EQ(NORMAL_DIRECTION_BOTH, closed->GetNormalDirection());
    EXPECT_TRUE(closed->IsClosed());
    EXPECT_EQ(3u, closed->points.size());
    auto open = ParsePolyline("L", {});
    EXPECT_EQ(NORMAL_DIRECTION_LEFT, open->GetNormalDirection());
    EXPECT_FALSE(open->IsClosed());
    EXPECT_FALSE(open->MoveNext());
    EXPECT_EQ(-1.0, open->GetCurrent().x);
    EXPECT_EQ(NORMAL_DIRECTION_RIGHT, ParsePolyline("RXC", {})->GetNormalDirection());

    const char* format = "Invalid polyline format \"%s\". Should be \"BC 0.0,0.0 0.9,0.9\"";
    for (std::string bad : {"", "X 0,0", "B 0.1;0.2", " B", "B 0.1,0.2,0.3", "B 0.1,0.2 "})
        EXPECT_EQ(withText(format, bad), errorOf([&] { ParsePolyline(bad, {}); })) << bad;
    EXPECT_EQ("bad cast", errorOf([] { ParsePolyline("B a,0.2", {}); }));
}

TEST(VisualTexts, PolylinePointsIterateLikeEnumerators) {
    auto line = ParsePolyline("B 0.1,0.2 0.3,0.4", {});
    EXPECT_EQ(-1.0, line->GetCurrent().y);
    ASSERT_TRUE(line->MoveNext());
    EXPECT_EQ(static_cast<double>(0.1f), line->GetCurrent().x);
    ASSERT_TRUE(line->MoveNext());
    EXPECT_EQ(static_cast<double>(0.3f), line->GetCurrent().x);
    EXPECT_FALSE(line->MoveNext());
    EXPECT_EQ(static_cast<double>(0.3f), line->GetCurrent().x);
    line->Reset();
    EXPECT_EQ(-1.0, line->GetCurrent().x);
}

TEST(VisualTexts, MasksRunLengthDecodeAndNeverWritePastTheirSize) {
    const struct {
        const char* text;
        std::vector<std::uint8_t> bytes;
    } good[] = {
        {"RLE 4,2 0 3 2 3", {0, 0, 0, 1, 1, 0, 0, 0}},
        {"RLE 4,2 1 1", {1, 0, 0, 0, 0, 0, 0, 0}},
        {"RLE 2,1,9 5 2", {1, 1}},
        {"RLE 2,2 0 -1 2", {1, 1, 0, 0}},
        {"RLE 0,0 0 0", {}},
        {"RLE 1280,720 0 0", std::vector<std::uint8_t>(1280 * 720, 0)},
    };
    for (const auto& c : good)
        EXPECT_EQ(c.bytes, maskBytes(c.text)) << c.text;

    for (std::string bad : {"RLE 4,2 0", "RLX 4,2 0 1", "RLE 4 0 1", "RLE -1,2 0 1", "RLE 65536,65536 0 1",
                            "RLE 2,2 0 3 2", "RLE 2,2 0 5", "RLE 1281,720 0 1", "RLE 1280,721 0 1"})
        EXPECT_EQ("bad RLE string", errorOf([&] { ParseMask(bad, {}); })) << bad;
    EXPECT_EQ("bad cast", errorOf([] { ParseMask("RLE 4,2 0 x", {}); }));
}

TEST(VisualTexts, CutTextsFailWithTheirOwnErrorsOrParse) {
    OrlanTest::forEachPrefix("0.1 0.2 0.3 0.4", [](const std::string& prefix) {
        std::string error = errorOf([&] { ParseRectangle(prefix, {}); });
        EXPECT_TRUE(error.empty() || error == withText(rectangleError, prefix)) << prefix << ": " << error;
    });
    OrlanTest::forEachPrefix("BC 0.1,0.1 0.9,0.1", [](const std::string& prefix) {
        std::string error = errorOf([&] { ParsePolyline(prefix, {}); });
        EXPECT_TRUE(error.empty() || error == "bad cast" || error.find("Invalid polyline format") == 0)
            << prefix << ": " << error;
    });
    OrlanTest::forEachPrefix("RLE 4,2 0 3 2 3", [](const std::string& prefix) {
        std::string error = errorOf([&] {
            auto mask = ParseMask(prefix, {});
            EXPECT_EQ(static_cast<std::size_t>(mask->GetSize().width * mask->GetSize().height), mask->bytes.size());
        });
        EXPECT_TRUE(error.empty() || error == "bad cast" || error == "bad RLE string") << prefix << ": " << error;
    });
}

TEST(VisualEnumerators, StartBeforeTheFirstElementAfterEveryAdd) {
    RectangleEnumerator list;
    EXPECT_FALSE(list.MoveNext());
    EXPECT_EQ(nullptr, list.GetCurrent());
    list.add(ParseRectangle("0 0 1 1", {}));
    ASSERT_TRUE(list.MoveNext());
    IRectangle* first = list.GetCurrent();
    list.add(ParseRectangle("0 0 0.5 0.5", {}));
    EXPECT_EQ(nullptr, list.GetCurrent());
    ASSERT_TRUE(list.MoveNext());
    EXPECT_EQ(first, list.GetCurrent());
    EXPECT_EQ(&list, list.QueryContract("N4QRN820IRectangleEnumeratorE"));
    EXPECT_EQ(nullptr, list.QueryContract("N4QRN819IPolylineEnumeratorE"));
}
