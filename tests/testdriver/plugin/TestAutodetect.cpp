// The test driver's autodetect tool; it answers on its own thread.
//
// Section read here:
//   "autodetect": {"create": bool (true), "answer": "found" | "failed" | "onStop" | "none" ("found"),
//                  "code": n (1), "record": record}
//   "found" reports the record (with its "description"), "failed" reports Failed(code),
//   "onStop" reports Failed(code) only once the tool is stopped, before Stop returns (a probe
//   that reaches no interruption point), "none" never reports (a probe its Stop interrupts).
#include <atomic>
#include <future>
#include <memory>

#include "Records.h"
#include "Scenario.h"
#include "TestDriver.h"
#include "TestProbe.h"
#include "Worker.h"

namespace TestDriver {

using namespace QRN8;

namespace {

enum class Answer { Found, Failed, OnStop, None };

struct AutodetectScenario {
    bool create = true;
    Answer answer = Answer::Found;
    int code = 1;
    std::shared_ptr<MMD::IpDeviceDescription> record;
} g_autodetect;

void readAutodetect(const Json::Value& section) {
    expectKeys(section, "autodetect", {"create", "answer", "code", "record"});
    AutodetectScenario parsed;
    parsed.create = flag(section, "create", true);
    parsed.code = number(section, "code", 1);
    const std::string answer = text(section, "answer", "found");
    if (answer == "failed")
        parsed.answer = Answer::Failed;
    else if (answer == "onStop")
        parsed.answer = Answer::OnStop;
    else if (answer == "none")
        parsed.answer = Answer::None;
    else if (answer != "found")
        throw ScenarioError("scenario: autodetect answer \"" + answer + "\"");
    parsed.record = makeDescription(section.isObject() ? section["record"] : Json::Value());
    g_autodetect = parsed;
}

ScenarioSection autodetectSection("autodetect", readAutodetect);

class Tool final : public GDRV::IAutodetect {
public:
    Tool(GDRV::IAutodetectHandler* handler, const AutodetectScenario& scenario)
        : handler_(handler), scenario_(scenario) {
        worker_.start();
    }

    const void* QueryConstContract(const char* typeName) const override {
        return answerContracts<ContractsAs<GDRV::IAutodetect, IContract, GDRV::IAutodetect>>(this, typeName);
    }
    QRN8_QUERY_CONTRACT_FORWARD

    void Start(const char* address, const char* brand) override {
        probe("autodetect.Start", std::string(address ? address : "(null)") + "|" + (brand ? brand : "(null)"));
        if (scenario_.answer == Answer::Found)
            worker_.post([this] { handler_->Autodetected(this, scenario_.record.get()); });
        else if (scenario_.answer == Answer::Failed)
            worker_.post([this] { fail(); });
    }
    void Stop() override {
        probe("autodetect.Stop");
        if (scenario_.answer != Answer::OnStop)
            return;
        // Reported on the tool's thread, and over when Stop returns.
        std::promise<void> reported;
        worker_.post([this, &reported] {
            fail();
            reported.set_value();
        });
        reported.get_future().wait();
    }
    void Destroy() override {
        probe("autodetect.Destroy", worker_.isCurrent() ? "on own thread" : "");
        delete this;
    }

private:
    ~Tool() override = default;

    // One answer per tool, however often it is stopped.
    void fail() {
        if (!answered_.exchange(true))
            handler_->Failed(this, scenario_.code);
    }

    GDRV::IAutodetectHandler* handler_;
    const AutodetectScenario scenario_;
    std::atomic<bool> answered_{false};
    Utility::Worker worker_;
};

} // namespace

GDRV::IAutodetect* createAutodetect(GDRV::IAutodetectHandler* handler) {
    probe("autodetect.Create");
    if (!g_autodetect.create || handler == nullptr)
        return nullptr;
    return new Tool(handler, g_autodetect);
}

} // namespace TestDriver
