// Geometry values: the enumerator protocol, the typed property reader, the
// copies a consumer keeps of a host's elements, the mask's bounds and the
// float matrix.
#include <gtest/gtest.h>

#include <sstream>

#include "DriverInfo.h"
#include "VisualElements.h"

namespace {

using namespace QRN8;
using namespace QRN8::Utility;

RectangleF rect(double x, double y, double w, double h) {
    RectangleF r;
    r.x = x;
    r.y = y;
    r.width = w;
    r.height = h;
    return r;
}

TEST(RectangleEnumerator, StartsBeforeTheFirstAndKeepsTheLastCurrentAtTheEnd) {
    RectangleEnumerator rectangles(std::vector<RectangleF>{rect(0.1, 0, 0, 0), rect(0.2, 0, 0, 0), rect(0.3, 0, 0, 0)});
    EXPECT_EQ(rectangles.GetCurrent(), nullptr);
    for (double x : {0.1, 0.2, 0.3}) {
        ASSERT_TRUE(rectangles.MoveNext());
        EXPECT_DOUBLE_EQ(rectangles.GetCurrent()->GetRectangle().x, x);
    }
    EXPECT_FALSE(rectangles.MoveNext());
    EXPECT_DOUBLE_EQ(rectangles.GetCurrent()->GetRectangle().x, 0.3);
    rectangles.Reset();
    EXPECT_EQ(rectangles.GetCurrent(), nullptr);
    EXPECT_TRUE(rectangles.MoveNext());
}

TEST(PolylineEnumerator, GivesNullOnceItRunsOut) {
    PolylineEnumerator polylines;
    polylines.add({PointF{0.5, 0.25}}, {});
    polylines.add({}, {});
    EXPECT_EQ(polylines.GetCurrent(), nullptr);
    EXPECT_TRUE(polylines.MoveNext());
    EXPECT_TRUE(polylines.MoveNext());
    EXPECT_FALSE(polylines.MoveNext());
    EXPECT_EQ(polylines.GetCurrent(), nullptr);
    EXPECT_FALSE(polylines.MoveNext()); // stays at the end
    polylines.Reset();
    ASSERT_TRUE(polylines.MoveNext());
    IPolyline* first = polylines.GetCurrent();
    EXPECT_FALSE(first->IsClosed());
    EXPECT_EQ(first->GetNormalDirection(), NORMAL_DIRECTION_NONE);
}

TEST(PropertiesHolder, ReadsOnlyTheStoredTypeAndNegotiatesTextSize) {
    RectangleEnumerator rectangles;
    rectangles.add(rect(0, 0, 1, 1), {{"count", 3}, {"label", std::string("abc")}, {"ratio", 0.5}, {"on", true}});
    rectangles.MoveNext();
    auto* getter = static_cast<const IPropertiesGetter*>(
        rectangles.GetCurrent()->QueryConstContract(contractKey<IPropertiesGetter>()));
    ASSERT_NE(getter, nullptr);

    int number = 0;
    double real = 0;
    bool on = false;
    EXPECT_EQ(getter->GetValue("count", &number), 0);
    EXPECT_EQ(number, 3);
    EXPECT_EQ(getter->GetValue("count", &real), 10);
    EXPECT_EQ(getter->GetValue("ratio", &real), 0);
    EXPECT_EQ(getter->GetValue("on", &on), 0);
    EXPECT_TRUE(on);
    EXPECT_EQ(getter->GetValue("missing", &number), 5);
    EXPECT_EQ(getter->GetValue(nullptr, &number), 5);

    char buffer[8] = "zzzzzzz";
    unsigned int size = 3;
    EXPECT_EQ(getter->GetValue("label", buffer, &size), 11);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(buffer[0], 'z'); // nothing written
    EXPECT_EQ(getter->GetValue("label", buffer, &size), 0);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(getter->GetValue("count", buffer, &size), 10);
}

TEST(VisualElementCopies, KeepExactlyTheDeclaredPropertiesTheElementGives) {
    GDRV::PropertyMap declared;
    declared["sensitivity"] = GDRV::PropertyIntRange();
    declared["enabled"] = GDRV::PropertyBool();
    declared["mode"] = GDRV::PropertyStringEnum();
    declared["caption"] = GDRV::PropertyString();        // plain strings are never read
    declared["threshold"] = GDRV::PropertyDoubleRange(); // given as int: another type
    declared["absent"] = GDRV::PropertyIntEnum();

    RectangleEnumerator rectangles;
    rectangles.add(rect(0.1, 0.2, 0.3, 0.4), {{"sensitivity", 7},
                                              {"enabled", true},
                                              {"mode", std::string("fast")},
                                              {"caption", std::string("door")},
                                              {"threshold", 2}});
    const std::vector<Rectangle> copies = createRectArray(rectangles, declared);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_DOUBLE_EQ(copies[0].getObject().height, 0.4);
    const auto& properties = copies[0].properties();
    EXPECT_EQ(properties.size(), 3u);
    EXPECT_EQ(boost::any_cast<int>(copies[0].getProp("sensitivity")), 7);
    EXPECT_TRUE(boost::any_cast<bool>(copies[0].getProp("enabled")));
    EXPECT_EQ(boost::any_cast<std::string>(copies[0].getProp("mode")), "fast");
    EXPECT_TRUE(copies[0].getProp("caption").empty());
}

// A host's rectangle without a properties facet.
struct BareRectangle : IRectangle {
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char*) const override { return nullptr; }
    RectangleF GetRectangle() const override { return RectangleF(); }
};

struct HostRectangles : IRectangleEnumerator {
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char*) const override { return nullptr; }
    bool MoveNext() override { return ++index < 3; }
    IRectangle* GetCurrent() override { return index == 1 ? nullptr : &bare; }
    void Reset() override { index = -1; }
    int index = -1;
    BareRectangle bare;
};

TEST(VisualElementCopies, SkipNullElementsAndElementsWithoutPropertiesHaveNone) {
    GDRV::PropertyMap declared;
    declared["sensitivity"] = GDRV::PropertyIntRange();
    HostRectangles host;
    host.index = 5; // the copy resets the enumerator first
    const std::vector<Rectangle> copies = createRectArray(host, declared);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_TRUE(copies[0].properties().empty());
}

TEST(VisualElementCopies, PolylinesKeepTheirPointsAndPrintAsNestedBraces) {
    PolylineEnumerator polylines;
    polylines.add({PointF{0.5, 0.25}, PointF{1, 0}}, {});
    const std::vector<Polyline> copies = createPolylinesArray(polylines, {});
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_FALSE(copies[0].isClosed());
    EXPECT_EQ(copies[0].getNormalDirection(), NORMAL_DIRECTION_NONE);
    ASSERT_EQ(copies[0].getObject().size(), 2u);
    EXPECT_DOUBLE_EQ(copies[0].getObject()[1].x, 1.0);

    std::ostringstream text;
    text << copies;
    EXPECT_EQ(text.str(), "{{{0.5,0.25}, {1,0}}}");
    std::ostringstream empty;
    empty << std::vector<Polyline>();
    EXPECT_EQ(empty.str(), "{}");
}

TEST(Mask, RefusesBuffersThatDoNotCoverItsSize) {
    const std::vector<char> bytes(100, 1);
    Mask mask(Size{10, 10}, bytes);
    EXPECT_EQ(mask.GetMask(), reinterpret_cast<const unsigned char*>(bytes.data()));
    EXPECT_EQ(mask.GetSize().width, 10);
    EXPECT_EQ(mask.QueryConstContract(contractKey<IMask>()), static_cast<const IMask*>(&mask));

    const std::vector<char> none;
    const struct {
        Size size;
        const std::vector<char>* bytes;
        const char* message;
    } cases[] = {
        {Size{1, 1}, &none, "Empty buffer passed"},
        {Size{10, 11}, &bytes, "Mask size exceeds its buffer"},
        {Size{-1, 10}, &bytes, "Mask size exceeds its buffer"},
        {Size{65536, 65536}, &bytes, "Mask size exceeds its buffer"},
    };
    for (const auto& c : cases) {
        try {
            Mask refused(c.size, *c.bytes);
            ADD_FAILURE() << c.size.width << "x" << c.size.height;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(FloatMatrix, IsAFrameOfItsOwnData) {
    std::vector<float> data = {1, 2, 3, 4, 5, 6};
    FloatMatrix* matrix = FloatMatrix::create(77, data, 3, 2);
    data[0] = 9; // copied
    IFloatMatrix* buffer = queryContract<IFloatMatrix>(matrix);
    ASSERT_EQ(buffer, matrix);
    EXPECT_EQ(queryContract<MFF::IMultimediaBuffer>(matrix), matrix);
    EXPECT_STREQ(buffer->GetName(), "FloatMatrix");
    EXPECT_EQ(buffer->GetBufferType(), 7);
    EXPECT_EQ(buffer->GetTimeStamp(), 77u);
    EXPECT_EQ(std::vector<float>(buffer->GetData(), buffer->GetData() + 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(buffer->GetWidth() * buffer->GetHeight(), 6u);
    buffer->Destroy();
}

} // namespace
