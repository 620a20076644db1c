/*
 * Follows settings from validation to the answer their handler gets. Values set on a container are
 * checked against the descriptors of its property sets and collected, then sealed with a handler
 * by pushParameters and taken out in order. The adjuster builds on this: it drops values that are
 * already current, passes the rest to an apply step and answers the handler with the resulting
 * code. Options given as text are converted to the declared type and take the same path, in a
 * batch without a handler. The same numeric codes run through the tests: 0 accepted, 5 undeclared
 * name, 6 refused value.
 */
#include <gtest/gtest.h>

#include "DriverInfo.h"
#include "ErrorCodes.h"
#include "ParametersContainer.h"
#include "SimpleAdjuster.h"
#include "TestHandlers.h"

namespace {

using namespace QRN8;
using namespace QRN8::GDRV;
using Utility::ParametersContainer;
using Utility::PropertySet;

PropertyIntRange intRange(int lo, int hi, int def) {
    PropertyIntRange p;
    p.range = {lo, hi, def};
    return p;
}
PropertyDoubleRange doubleRange(double lo, double hi, double def) {
    PropertyDoubleRange p;
    p.range = {lo, hi, def};
    return p;
}
// T cannot be deduced and is named by the caller, while V follows the argument. Callers therefore
// build the exact type first, such as the optional string for the path.
template <class T, class V> T plain(V value) {
    T p;
    p.value = value;
    return p;
}
PropertyStringEnum stringEnum(std::vector<std::string> values, std::string def) {
    PropertyStringEnum p;
    p.values = std::move(values);
    p.defaultValue = std::move(def);
    return p;
}
PropertyIntEnum intEnum(std::vector<int> values, int def) {
    PropertyIntEnum p;
    p.values = std::move(values);
    p.defaultValue = def;
    return p;
}

// One set with a descriptor of each kind.
PropertySet allKinds() {
    PropertySet set;
    set["level"] = intRange(0, 10, 3);
    set["scale"] = doubleRange(0.0, 10.0, 2.5);
    set["mode"] = intEnum({1, 4, 8}, 4);
    set["codec"] = stringEnum({"H264", "MJPEG"}, "H264");
    // Declared without a default, so initAllToDefault leaves "name" without a current value.
    set["name"] = PropertyStringAny();
    set["list"] = PropertyStringList();
    set["edit"] = PropertyEditableString();
    set["path"] = plain<PropertyDirectoryPathType>(boost::optional<std::string>("/tmp"));
    set["flag"] = plain<PropertyBool>(true);
    // With validation on, the container accepts no value for the three plain descriptors or the
    // double enum, not even the one they hold: "plainInt" holds 7 and refuses 7.
    set["plainInt"] = plain<PropertyInt>(7);
    set["plainDouble"] = plain<PropertyDouble>(1.5);
    set["plainString"] = plain<PropertyString>(std::string("x"));
    set["doubleEnum"] = PropertyDoubleEnum();
    return set;
}

struct ValidationCase {
    const char* name;
    // Keeps the exact C++ type of the literal, and that type is part of what is checked: 5.0 is a
    // double and does not fit an int range.
    boost::any value;
    long expected;
};

TEST(ParametersContainer, ValidationByDescriptorKind) {
    PropertySet set = allKinds();
    ParametersContainer params;
    params.addPropertySet(set);
    // Bounds are inclusive: for "level", 10 passes and 11 gives 6. Numbers are not converted, so
    // an int is refused for "scale" just as a double is for "level". Text may come as std::string
    // or const char*, and enum values are compared with regard to case, so "h264" is refused.
    const ValidationCase cases[] = {
        {"level", 0, 0},
        {"level", 10, 0},
        {"level", 11, 6},
        {"level", 5.0, 6},
        {"scale", 10.0, 0},
        {"scale", 5, 6},
        {"mode", 8, 0},
        {"mode", 2, 6},
        {"codec", std::string("MJPEG"), 0},
        {"codec", static_cast<const char*>("H264"), 0},
        {"codec", std::string("h264"), 6},
        {"codec", 1, 6},
        {"name", std::string("any"), 0},
        {"list", static_cast<const char*>("a;b"), 0},
        {"edit", 3, 6},
        {"path", std::string("/var"), 0},
        {"flag", false, 0},
        {"flag", 1, 6},
        {"plainInt", 7, 6},
        {"plainDouble", 1.5, 6},
        {"plainString", std::string("x"), 6},
        {"doubleEnum", 0.0, 6},
        {"unknown", 1, 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(params.validateValue(c.name, c.value), c.expected) << c.name;

    // The descriptor form tells type mismatches and missing descriptors apart.
    EXPECT_EQ(params.validateValue(boost::any(1), nullptr), 10);
    boost::any edit = set["edit"], plainInt = set["plainInt"];
    EXPECT_EQ(params.validateValue(boost::any(3), &edit), 7);
    EXPECT_EQ(params.validateValue(boost::any(7), &plainInt), 7);

    ParametersContainer open;
    open.addPropertySet(set);
    // With validation off even "plainInt", which otherwise refuses everything, takes a value.
    open.enableParamValidation(false);
    EXPECT_EQ(open.setValue("plainInt", boost::any(99)), 0);
}

TEST(ParametersContainer, NameInTwoSetsIsAcceptedByEither) {
    PropertySet narrow, wide;
    narrow["level"] = intRange(0, 5, 0);
    wide["level"] = intRange(0, 50, 0);
    ParametersContainer params;
    params.addPropertySet(narrow);
    params.addPropertySet(wide);
    // 20 is outside 0 to 5 but inside 0 to 50, so the second set accepts it; 60 is outside both.
    EXPECT_EQ(params.validateValue("level", boost::any(20)), 0);
    EXPECT_EQ(params.validateValue("level", boost::any(60)), 6);
    int def = -1;
    ASSERT_TRUE(params.getDefaultValue("level", def));
    // Validation looks at both sets, but a single descriptor is taken from the set added first,
    // hence the maximum of 5 and not 50.
    EXPECT_EQ(boost::any_cast<PropertyIntRange>(params.getConstantParam("level")).range.maximum, 5);
}

TEST(ParametersContainer, BlockConfigurationIsStoredAtOnceWhereUndeclared) {
    ParametersContainer params;
    EXPECT_EQ(params.setValue("anything", boost::any(1)), 5);
    // The name is known without any declaration, yet its type is still checked: an int gives 6,
    // not the 5 of an unknown name, and nothing is stored.
    EXPECT_EQ(params.setValue("blockConfiguration", boost::any(1)), 6);
    EXPECT_TRUE(params.getPersistentParam("blockConfiguration").empty());
    EXPECT_EQ(params.setValue("blockConfiguration", boost::any(true)), 0);
    EXPECT_TRUE(boost::any_cast<bool>(params.getPersistentParam("blockConfiguration")));
    // The accepted value went straight to the current values, so the batch sealed here has nothing
    // in it.
    params.pushParameters(nullptr);
    EXPECT_TRUE(params.popParameters()->first.empty());
}

TEST(ParametersContainer, BatchesPopInOrderWithTheirHandlers) {
    PropertySet set = allKinds();
    ParametersContainer params;
    params.addPropertySet(set);
    DriverTest::ActionHandler first, second;
    EXPECT_TRUE(params.empty());
    EXPECT_FALSE(params.popParameters());
    EXPECT_TRUE(params.empty());

    params.setValue("level", boost::any(1));
    // Setting a name again before the batch is sealed replaces the earlier value, so the batch
    // carries 2.
    params.setValue("level", boost::any(2));
    params.pushParameters(&first);
    // Nothing was set since the last push, but an empty batch is queued all the same, so its
    // handler also gets a turn.
    params.pushParameters(&second);
    EXPECT_FALSE(params.empty());
    auto a = params.popParameters();
    EXPECT_FALSE(params.empty());
    auto b = params.popParameters();
    EXPECT_TRUE(params.empty());
    EXPECT_EQ(a->second, &first);
    EXPECT_EQ(boost::any_cast<int>(a->first["level"]), 2);
    EXPECT_EQ(b->second, &second);
    EXPECT_TRUE(b->first.empty());
}

// Whoever holds a taken batch owes one answer: finish gives it once, a move hands it on, a drop answers 9.
TEST(BatchAnswer, FinishedExactlyOnceAndNineWhenDropped) {
    PropertySet set = allKinds();
    ParametersContainer params;
    params.addPropertySet(set);
    DriverTest::ContractOf<IContract> sender;
    DriverTest::ActionHandler finished, moved, dropped, replaced, queued;
    // Queues one batch per handler. The order of this list is the order in which the takeBatch
    // calls below receive them.
    for (DriverTest::ActionHandler* handler : {&finished, &moved, &dropped, &replaced, &queued}) {
        params.setValue("level", boost::any(3));
        params.pushParameters(handler);
    }
    {
        Utility::BatchAnswer a = params.takeBatch(&sender);
        ASSERT_TRUE(a);
        EXPECT_EQ(boost::any_cast<int>(a.values()["level"]), 3);
        a.finish(0);
        // The first finish settles the answer: the handler has heard 0 and this 4 reaches no one.
        // The values stay readable afterwards.
        a.finish(4);
        EXPECT_TRUE(a.answered());
        EXPECT_EQ(boost::any_cast<int>(a.values()["level"]), 3);

        Utility::BatchAnswer b = params.takeBatch(&sender);
        // The move takes the duty to answer along. The emptied source tests false and sends
        // nothing when it is destroyed, so the 7 is the only answer.
        Utility::BatchAnswer c(std::move(b));
        EXPECT_FALSE(b);
        c.finish(7);

        { Utility::BatchAnswer gone = params.takeBatch(&sender); }

        Utility::BatchAnswer d = params.takeBatch(&sender);
        // Assigning over a batch still unanswered drops it, so its handler hears 9 at this point.
        // The finish below then answers the newly taken one with 0.
        d = params.takeBatch(&sender);
        d.finish(0);
    }
    // Five batches were queued and five taken, so this one is empty and tests false.
    EXPECT_FALSE(params.takeBatch(&sender));
    struct Case {
        DriverTest::ActionHandler* handler;
        long code;
    } cases[] = {{&finished, 0}, {&moved, 7}, {&dropped, 9}, {&replaced, 9}, {&queued, 0}};
    for (const Case& c : cases) {
        ASSERT_EQ(c.handler->count("Finished"), 1u);
        EXPECT_EQ(c.handler->reports()[0].code, c.code);
        EXPECT_EQ(c.handler->reports()[0].source, &sender);
    }

    // A batch sealed without a handler is answered to no one; takeAll empties the queue in order.
    params.pushParameters(nullptr);
    params.pushParameters(&finished);
    std::vector<Utility::BatchAnswer> all = params.takeAll(&sender);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].batch()->second, &finished);
    // Neither batch was finished, so destroying them answers 9 where there is a handler. For this
    // handler it is the second answer, after the one from the first part.
    all.clear();
    EXPECT_EQ(finished.count("Finished"), 2u);
    EXPECT_TRUE(params.empty());
}

TEST(ParametersContainer, UpdateParamsKeepsOnlyChanges) {
    ParametersContainer params;
    params.setPersistentParam("a", boost::any(1.0));
    params.setPersistentParam("b", boost::any(std::string("x")));
    Utility::ParameterMap same{{"b", std::string("x")}};
    // Entries equal to the current value are removed from the caller's map, and the result says
    // whether anything is left. Here "b" is unchanged, so the map ends up empty.
    EXPECT_FALSE(params.updateParams(same));
    EXPECT_TRUE(same.empty());

    // "a" goes from the double 1.0 to the int 1, which counts as a change because the type
    // differs. "b" is dropped as equal and "c" is new, so two entries remain.
    Utility::ParameterMap changes{{"a", 1}, {"b", std::string("x")}, {"c", true}};
    auto batch = boost::make_shared<std::pair<Utility::ParameterMap, IAsyncActionHandler*>>(changes, nullptr);
    EXPECT_TRUE(params.isChanging(batch, "a"));
    EXPECT_FALSE(params.isChanging(batch, "b"));
    // A name with no current value is not reported as changing, although updateParams below keeps
    // it and stores it.
    EXPECT_FALSE(params.isChanging(batch, "c"));
    EXPECT_TRUE(params.updateParams(changes));
    EXPECT_EQ(changes.size(), 2u);
    // updateParams also records what it kept, so the new values are current as soon as it returns.
    EXPECT_EQ(boost::any_cast<int>(params.getPersistentParam("a")), 1);
    EXPECT_TRUE(boost::any_cast<bool>(params.getPersistentParam("c")));
}

TEST(ParametersContainer, DefaultsAndCurrentValues) {
    PropertySet set = allKinds();
    ParametersContainer params;
    params.addPropertySet(set);
    int i = 0;
    double d = 0;
    std::string s;
    bool b = false;
    EXPECT_TRUE(params.getDefaultValue("mode", i));
    EXPECT_EQ(i, 4);
    EXPECT_TRUE(params.getDefaultValue("scale", d));
    EXPECT_EQ(d, 2.5);
    EXPECT_TRUE(params.getDefaultValue("codec", s));
    EXPECT_EQ(s, "H264");
    EXPECT_TRUE(params.getDefaultValue("flag", b));
    EXPECT_TRUE(b);
    // The descriptor exists but its default is an int, so asking for a string fails just as a
    // missing name does.
    EXPECT_FALSE(params.getDefaultValue("level", s));
    EXPECT_FALSE(params.getDefaultValue("missing", i));

    params.initAllToDefault();
    EXPECT_EQ(boost::any_cast<int>(params.getPersistentParam("level")), 3);
    EXPECT_EQ(boost::any_cast<std::string>(params.getPersistentParam("path")), "/tmp");
    EXPECT_TRUE(params.getPersistentParam("name").empty());

    params.setPersistentParam("level", boost::any(9));
    params.setPersistentParam("codec", boost::any(std::string("MJPEG")));
    params.setPersistentParam("flag", boost::any(3));
    PropertySet report = allKinds();
    // Current values are written into the default fields of the descriptors, which is how a report
    // shows the present state in the same form as the declaration.
    params.UpdatePropertiesFromCurrent(report);
    EXPECT_EQ(boost::any_cast<PropertyIntRange>(report["level"]).range.defaultValue, 9);
    EXPECT_EQ(boost::any_cast<PropertyStringEnum>(report["codec"]).defaultValue, "MJPEG");
    EXPECT_TRUE(boost::any_cast<PropertyBool>(report["flag"]).value);
}

TEST(ParametersContainer, TextForms) {
    auto batch = boost::make_shared<std::pair<Utility::ParameterMap, IAsyncActionHandler*>>();
    EXPECT_EQ(Utility::settingsToString(batch), "");
    batch->first = {{"a", 1}, {"b", std::string("x")}, {"c", true}, {"d", 0.5}, {"e", -3}, {"f", 'z'}};
    // Entries come in name order, separated by commas without a space. A double is written with
    // six decimals, and a type the function does not know, such as char, becomes <?> instead of an
    // error.
    EXPECT_EQ(Utility::settingsToString(batch), "a='1',b='x',c='true',d='0.500000',e='-3',f='<?>'");
    // A lone dash stands for no value, just like the empty text. A second dash or a leading space
    // already makes it a real value.
    for (const char* empty : {"", "-"})
        EXPECT_TRUE(Utility::isStringParameterEmpty(empty));
    for (const char* text : {"--", " -", "x"})
        EXPECT_FALSE(Utility::isStringParameterEmpty(text));
    // Two empty values do not count as equal, so "nothing" never matches "nothing". Values of
    // different types are unequal even when the numbers agree.
    EXPECT_FALSE(Utility::equals(boost::any(), boost::any()));
    EXPECT_FALSE(Utility::equals(boost::any(1), boost::any(1.0)));
    EXPECT_TRUE(Utility::equals(boost::any(std::string("a")), boost::any(std::string("a"))));
}

// A channel whose apply step runs when the test says so.
class Channel : public Utility::SimpleAdjuster {
public:
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* name) const override {
        return isContractKey<IAsyncAdjuster>(name) ? static_cast<const IAsyncAdjuster*>(this) : nullptr;
    }
    void ApplySettings(IAsyncActionHandler* handler) override { SimpleAdjuster::ApplySettings(handler); }

    // Takes one batch off the queue and answers it with the given code; the result is false when
    // there was none. Tests call it by hand, so the moment of applying is fixed and no thread is
    // involved.
    bool applyOne(long code = 0) {
        return applyNextBatch([this, code](const Utility::ParameterMap& changes) {
            // Recorded before the code is returned, so this list also holds batches whose apply
            // step then fails.
            applied.push_back(changes);
            return code;
        });
    }
    using SimpleAdjuster::processAdditionalOptions;

    std::vector<Utility::ParameterMap> applied;
};

class SimpleAdjusterTest : public ::testing::Test {
protected:
    // Declared before the channel, so it is destroyed after it.
    PropertySet set = allKinds();
    Channel channel;
    DriverTest::ActionHandler h1, h2;
    void SetUp() override { channel.params().addPropertySet(set); }
};

TEST_F(SimpleAdjusterTest, SetValueChecksTypes) {
    IAsyncAdjuster& adjuster = channel;
    // The overload chosen by the literal fixes the stored type: 5 is an int and is refused for the
    // double range, while 5.0 passes.
    EXPECT_EQ(adjuster.SetValue("scale", 5), 6);
    EXPECT_EQ(adjuster.SetValue("scale", 5.0), 0);
    EXPECT_EQ(adjuster.SetValue("codec", "MJPEG"), 0);
    EXPECT_EQ(adjuster.SetValue("flag", true), 0);
    EXPECT_EQ(adjuster.SetValue("nothing", 1), 5);
}

TEST_F(SimpleAdjusterTest, BatchesAreAnsweredInOrderAndOnlyChangesAreApplied) {
    channel.SetValue("level", 5);
    channel.ApplySettings(&h1);
    // By the time the second batch is applied, 5 is already the current level. That entry is
    // filtered out and the apply step sees "scale" alone.
    channel.SetValue("level", 5);
    channel.SetValue("scale", 1.0);
    channel.ApplySettings(&h2);
    EXPECT_TRUE(channel.applyOne());
    EXPECT_TRUE(channel.applyOne());
    EXPECT_FALSE(channel.applyOne());
    // The third applyOne found an empty queue, and it must not answer either handler again.
    ASSERT_EQ(h1.reports().size(), 1u);
    ASSERT_EQ(h2.reports().size(), 1u);
    EXPECT_EQ(h1.reports()[0].code, 0);
    EXPECT_EQ(h1.reports()[0].source, static_cast<IContract*>(static_cast<IAsyncAdjuster*>(&channel)));
    ASSERT_EQ(channel.applied.size(), 2u);
    EXPECT_EQ(channel.applied[1].size(), 1u);
    EXPECT_EQ(channel.applied[1].count("scale"), 1u);

    // A null handler is applied silently.
    channel.SetValue("level", 6);
    channel.ApplySettings(nullptr);
    EXPECT_TRUE(channel.applyOne());
    EXPECT_EQ(boost::any_cast<int>(channel.params().getPersistentParam("level")), 6);
}

TEST_F(SimpleAdjusterTest, FailedApplyLeavesTheCurrentValues) {
    channel.SetValue("level", 8);
    channel.ApplySettings(&h1);
    // The handler gets the apply step's own code. The values are stored only after success, so
    // "level" still has no current value.
    channel.applyOne(4);
    EXPECT_EQ(h1.reports()[0].code, 4);
    EXPECT_TRUE(channel.params().getPersistentParam("level").empty());
}

TEST_F(SimpleAdjusterTest, BlockedConfigurationRefusesBatchesWithoutRecordingThem) {
    // No set declares this name here, so it takes effect within SetValue, before any batch is
    // sealed or applied.
    EXPECT_EQ(channel.SetValue("blockConfiguration", true), 0);
    channel.SetValue("level", 9);
    channel.ApplySettings(&h1);
    // The batch is taken off the queue and answered with 2817, without the apply step being
    // called. It is not kept for later, so the value has to be set again once the block is lifted.
    channel.applyOne();
    ASSERT_EQ(h1.reports().size(), 1u);
    EXPECT_EQ(h1.reports()[0].code, 2817);
    EXPECT_TRUE(channel.applied.empty());
    EXPECT_TRUE(channel.params().getPersistentParam("level").empty());

    EXPECT_EQ(channel.SetValue("blockConfiguration", false), 0);
    channel.SetValue("level", 9);
    channel.ApplySettings(&h2);
    channel.applyOne();
    EXPECT_EQ(h2.reports()[0].code, 0);
    EXPECT_EQ(boost::any_cast<int>(channel.params().getPersistentParam("level")), 9);
}

TEST_F(SimpleAdjusterTest, DeclaredBlockingTravelsInTheBatchAndCanLiftItself) {
    PropertySet unit;
    // Declaring the name makes it an ordinary setting: it waits in the batch and takes effect when
    // that batch is applied, not when it is set.
    unit["blockConfiguration"] = plain<PropertyBool>(false);
    Channel declared;
    declared.params().addPropertySet(unit);
    declared.params().addPropertySet(set);
    declared.SetValue("blockConfiguration", true);
    declared.ApplySettings(nullptr);
    declared.applyOne();
    // Blocking is in force at this point, but a batch that carries the release is let through.
    // "level" in the same batch is applied with it, so no separate step is needed to unblock.
    declared.SetValue("blockConfiguration", false);
    declared.SetValue("level", 2);
    declared.ApplySettings(&h1);
    declared.applyOne();
    EXPECT_EQ(h1.reports()[0].code, 0);
    EXPECT_EQ(boost::any_cast<int>(declared.params().getPersistentParam("level")), 2);
}

TEST_F(SimpleAdjusterTest, AdditionalOptionsAreConvertedAndReported) {
    std::string report = "untouched";
    // Without options the function returns at 0 and leaves the caller's report text as it was.
    EXPECT_EQ(channel.processAdditionalOptions({}, report), 0u);
    EXPECT_EQ(report, "untouched");

    // A comma is accepted as the decimal separator, so "1,5" becomes 1.5, and the words for a bool
    // may be in any case.
    std::map<std::string, std::string> options{{"level", "5"}, {"scale", "1,5"}, {"flag", "TRUE"}};
    EXPECT_EQ(channel.processAdditionalOptions(options, report), 3u);
    // Compared character by character, including the spaces before line ends. The lines follow the
    // name order of the map, not the order in which the options were written.
    EXPECT_EQ(report, "Try to set follow following additional params: \n"
                      "\t\tProperty (type bool): 'flag:1' Result: 0 \n"
                      "\t\tProperty (type int): 'level:5' Result: 0 \n"
                      "\t\tProperty (type double): 'scale:1.5' Result: 0 \n"
                      "Count of successfully parsed options are 3");
    // The options were sealed into a batch by the call itself, with a null handler, so applying
    // them answers no one.
    auto batch = channel.params().popParameters();
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->second, nullptr);
    EXPECT_EQ(boost::any_cast<double>(batch->first["scale"]), 1.5);
    EXPECT_TRUE(boost::any_cast<bool>(batch->first["flag"]));

    // Each option fails at a different stage: "ghost" is not declared, "abc" is not a number,
    // "codec" is of a kind that is not converted from text, and 3 converts but is not among 1, 4
    // and 8.
    options = {{"ghost", "1"}, {"level", "abc"}, {"codec", "H264"}, {"mode", "3"}};
    EXPECT_EQ(channel.processAdditionalOptions(options, report), 0u);
    EXPECT_NE(report.find("\t\tProperty : ': 'ghost:1' Result: 266 Property not found in repo\n"), std::string::npos);
    EXPECT_NE(report.find("\t\tERROR! Property: : 'level:abc' Result: 10 ' can't be applyed. reason: "),
              std::string::npos);
    EXPECT_NE(report.find("\t\tWARNING! Unknown property type: : 'codec:H264' Result: 8 \n"), std::string::npos);
    // Rejected by the container: reported, not counted.
    EXPECT_NE(report.find("\t\tProperty (type int): 'mode:3' Result: 6 \n"), std::string::npos);
    // The earlier batch was popped above, so an empty queue shows that a call with no accepted
    // option seals no batch.
    EXPECT_FALSE(channel.params().popParameters());
}

struct ConversionCase {
    const char* name;
    const char* text;
    // Means the option was counted, so it had to pass both the conversion and the container's
    // check.
    bool accepted;
};

TEST_F(SimpleAdjusterTest, ConversionRules) {
    // A bool takes whole numbers equal to 0 or 1, with sign or leading zeros, as well as the
    // words. A double may have a space in front but nothing after the number, and "1e1" is 10,
    // which is still inside the range of "scale". An empty text is refused for both number types,
    // as is an int too large to hold.
    const ConversionCase cases[] = {
        {"flag", "0", true},
        {"flag", "+1", true},
        {"flag", "001", true},
        {"flag", "-0", true},
        {"flag", "false", true},
        {"flag", "-1", false},
        {"flag", "2", false},
        {"flag", "yes", false},
        {"level", "+7", true},
        {"level", "-1", false},
        {"level", "", false},
        {"level", "7 ", false},
        {"level", "99999999999", false},
        {"scale", " 2.5", true},
        {"scale", "1e1", true},
        {"scale", "1e", false},
        {"scale", "3-", false},
        {"scale", "", false},
        {"scale", "2.5x", false},
    };
    for (const auto& c : cases) {
        std::string report;
        unsigned int count = channel.processAdditionalOptions({{c.name, c.text}}, report);
        EXPECT_EQ(count == 1, c.accepted) << c.name << " '" << c.text << "': " << report;
        // Removes the batch an accepted option left behind, so batches do not pile up from case to
        // case; after a refused one there is nothing to pop.
        channel.params().popParameters();
    }
    // Out of the declared range, but converted: the container's 6 is shown.
    std::string report;
    // The table shows "-1" merely as refused. The 6 in the report places the refusal in the range
    // check, 0 to 10, and not in the conversion.
    EXPECT_EQ(channel.processAdditionalOptions({{"level", "-1"}}, report), 0u);
    EXPECT_NE(report.find("Result: 6"), std::string::npos);
}

} // namespace
