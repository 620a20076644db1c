// MetadataParser::process (a SoapWrapper of its own per document, publishing on a source's signals to a counting
// consumer) against libxml2's xmlReadMemory plus a walk that counts the same elements (NotificationMessage,
// VideoAnalytics frames), on the same bytes in the same run: documents of about 1, 5 and 50 KB. Each figure is the
// best of several rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "DynamicStreamFilter.h"
#include "ILogger.h"
#include "onvif/MetadataSource.h"
#include "soapH.h"

namespace {

typedef std::chrono::steady_clock Clock;

// Drops every line, so that no log output is part of the measured time.
class QuietLogger : public QRN8::ILogger {
public:
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override {
        return QRN8::answerContracts<QRN8::IContract, QRN8::ILogger>(this, typeName);
    }
    int GetLogLevel() override { return QRN8::LOG_LEVEL_ERROR; }
    void Log(int, const char*) override {}
    void Log(int, const char*, unsigned int, const char*, const char*) override {}
};

// Both fragments use prefixes they don't declare; the root element written by document() binds
// them. Each fragment adds exactly one to the count on either side, here the NotificationMessage,
// in FRAME its single tt:Frame.
const char* const MESSAGE =
    R"(<wsnt:NotificationMessage><wsnt:Topic Dialect="http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet">tns1:Device/Trigger/DigitalInput</wsnt:Topic><wsnt:Message><tt:Message UtcTime="2026-12-17T21:00:00Z" PropertyOperation="Changed"><tt:Source><tt:SimpleItem Name="InputToken" Value="DI0"/></tt:Source><tt:Data><tt:SimpleItem Name="LogicalState" Value="true"/></tt:Data></tt:Message></wsnt:Message></wsnt:NotificationMessage>)";
const char* const FRAME =
    R"(<tt:VideoAnalytics><tt:Frame UtcTime="2026-12-17T21:00:00.100Z"><tt:Object ObjectId="7"><tt:Appearance><tt:Shape><tt:BoundingBox left="-0.5" top="0.5" right="0.25" bottom="-0.25"/><tt:CenterOfGravity x="-0.1" y="0.1"/></tt:Shape></tt:Appearance></tt:Object></tt:Frame></tt:VideoAnalytics>)";

// A document of at least the size, alternating events and analytics frames.
std::string document(std::size_t size) {
    // The size is tested before a fragment is added, so the text overshoots by up to one fragment
    // and the closing tag. For 1,024 it takes event, frame, event: about 1,400 bytes with three
    // counted elements.
    std::string text =
        R"(<?xml version="1.0" encoding="UTF-8"?><tt:MetadataStream xmlns:tt="http://www.onvif.org/ver10/schema" xmlns:wsnt="http://docs.oasis-open.org/wsn/b-2" xmlns:tns1="http://www.onvif.org/ver10/topics">)";
    bool event = true;
    while (text.size() < size) {
        text += event ? std::string("<tt:Event>") + MESSAGE + "</tt:Event>" : std::string(FRAME);
        event = !event;
    }
    return text + "</tt:MetadataStream>";
}

// Walks the siblings and recurses into their children; a null node, such as the root of an empty
// document, gives 0. libxml2 keeps the prefix apart from the name, so the comparisons use local
// names.
std::size_t countElements(xmlNode* node) {
    std::size_t n = 0;
    for (xmlNode* e = node; e; e = e->next) {
        if (e->type != XML_ELEMENT_NODE)
            continue;
        const char* name = reinterpret_cast<const char*>(e->name);
        n += std::strcmp(name, "NotificationMessage") == 0 || std::strcmp(name, "Frame") == 0;
        // A message is counted whole and its content skipped.
        if (std::strcmp(name, "NotificationMessage") != 0)
            n += countElements(e->children);
    }
    return n;
}

// Runs the work 5 times documents in all and returns the highest rate, the round least disturbed
// by the machine. Counters inside run therefore add up over all five rounds.
template <class Run> double bestPerSecond(int documents, Run run) {
    double best = 0;
    for (int round = 0; round < 5; ++round) {
        const auto start = Clock::now();
        for (int i = 0; i < documents; ++i)
            run();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        best = std::max(best, documents / seconds);
    }
    return best;
}

} // namespace

int main() {
    QuietLogger logger;
    QRN8::Utility::DynamicStreamFilter chain(&logger);
    // The chain hands out the parser, and main never deletes it.
    OnvifUtil::MetadataParser* parser = chain.pushFilter<OnvifUtil::MetadataParser>();
    OnvifUtil::FakeEventSource source;
    std::size_t ours = 0;
    parser->setOwner(&source);
    source.notificationSignal.connect([&](const wsnt__NotificationMessageHolderType&, SoapWrapper&) { ++ours; });
    // The stream pointer can be null, which counts as no frames.
    source.videoAnalyticsSignal.connect(
        [&](const tt__VideoAnalyticsStream* a, SoapWrapper&) { ours += a ? a->Frame.size() : 0; });
    std::printf("%-8s %16s %16s %8s\n", "size", "MetadataParser/s", "libxml2/s", "ratio");
    for (const std::size_t size : {1024u, 5 * 1024u, 50 * 1024u}) {
        const std::string text = document(size);
        // Fewer runs for the 50 KB text keep its rounds short; the two smaller ones get 3,000.
        const int documents = size > 10000 ? 300 : 3000;
        std::size_t reference = 0;
        const double parsed = bestPerSecond(documents, [&] {
            // Built anew for each run, so every run starts at the beginning of the text.
            QRN8::Utility::DynamicStreamFilter::Range range(text.data(), text.data() + text.size());
            parser->process(range);
        });
        const double libxml = bestPerSecond(documents, [&] {
            xmlDoc* doc =
                xmlReadMemory(text.data(), static_cast<int>(text.size()), "metadata.xml", nullptr, XML_PARSE_NONET);
            // A failed parse adds nothing, so it shows up as a difference in the counts below;
            // xmlFreeDoc accepts null.
            reference += doc ? countElements(xmlDocGetRootElement(doc)) : 0;
            xmlFreeDoc(doc);
        });
        // Shows that both sides did the same work before their speeds are compared. For the
        // smallest text that is 3 elements x 3,000 documents x 5 rounds = 45,000.
        if (ours != reference) {
            std::fprintf(stderr, "element counts differ: %zu ours, %zu libxml2\n", ours, reference);
            return 1;
        }
        // ours lives across the sizes and must start the next one at zero.
        ours = reference = 0;
        // Prints the real length, not the one asked for. These are rates, so a ratio above 1 means
        // MetadataParser is the faster one.
        std::printf("%-8zu %16.0f %16.0f %8.2f\n", text.size(), parsed, libxml, parsed / libxml);
    }
    xmlCleanupParser();
    return 0;
}
