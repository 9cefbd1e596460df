// Remote input: reading the event, the per-kind plan over a recording injector, the permission
// gate and the pacing of the engine.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "platform/fake_input_injector.h"
#include "qt_print.h"
#include "shell/input_injection.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

QJsonValue json(const char* text) {
    const auto doc = QJsonDocument::fromJson(QByteArray("[") + text + "]");
    EXPECT_TRUE(doc.isArray()) << text;
    return doc.array().at(0);
}

struct Harness {
    std::shared_ptr<platform::FakeInputInjector::Log> log =
        std::make_shared<platform::FakeInputInjector::Log>();
    bool trusted = true;
    QString open_error;
    Clock::duration clock_step = Clock::duration::zero();
    Clock::time_point clock;
    std::vector<Clock::duration> sleeps;

    shell::InputSystem system() {
        return {[this] { return trusted; },
                [this]() -> fw::Result<std::unique_ptr<platform::InputInjector>> {
                    if (!open_error.isEmpty()) return fw::err(open_error);
                    return std::unique_ptr<platform::InputInjector>(
                        std::make_unique<platform::FakeInputInjector>(log));
                },
                [this] {
                    const auto now = clock;
                    clock += clock_step;
                    return now;
                },
                [this](Clock::duration d) { sleeps.push_back(d); }};
    }
    shell::CommandResult inject(const char* event) {
        return shell::inject_input_event(json(event), system());
    }
};

TEST(RemoteInputEvent, ReadsBothFormsAndReportsTheReadersMessages) {
    struct Case {
        const char* input;
        const char* error;  // nullptr: reads
    };
    const Case cases[] = {
        {R"({"kind":"move","x":1,"y":-2,"button":"left","key":"a","deltaY":1.5,"extra":true})",
         nullptr},
        {R"(["move",1,-2,"left","a",1.5])", nullptr},
        {R"({"kind":"move","x":null,"y":null,"button":null,"key":null,"deltaY":null})", nullptr},
        {R"({"kind":"move","x":-2147483648,"y":2147483647})", nullptr},
        {R"(["move"])", nullptr},
        {R"({})", "missing field `kind`"},
        {R"({"x":1,"y":2})", "missing field `kind`"},
        {R"({"kind":null})", "invalid type: null, expected a string"},
        {R"({"kind":5})", "invalid type: integer `5`, expected a string"},
        {R"({"kind":"move","x":1.5})", "invalid type: floating point `1.5`, expected i32"},
        {R"({"kind":"move","x":3000000000})", "invalid value: integer `3000000000`, expected i32"},
        {R"({"kind":"move","y":"7"})", "invalid type: string \"7\", expected i32"},
        {R"({"kind":"down","button":3})", "invalid type: integer `3`, expected a string"},
        {R"({"kind":"keydown","key":["a"]})", "invalid type: sequence, expected a string"},
        {R"({"kind":"wheel","deltaY":"x\"y"})", "invalid type: string \"x\\\"y\", expected f64"},
        {R"({"kind":"wheel","deltaY":true})", "invalid type: boolean `true`, expected f64"},
        // Fields are read in key order, so "button" fails before "kind".
        {R"({"kind":7,"button":4})", "invalid type: integer `4`, expected a string"},
        {R"([])", "invalid length 0, expected struct RemoteInputEvent with 6 elements"},
        {R"(["move",1,2,null,null,null,7])", "invalid length 7, expected fewer elements in array"},
        {R"(["move",0.5,2,null,null,null,7])", "invalid type: floating point `0.5`, expected i32"},
        {R"([5])", "invalid type: integer `5`, expected a string"},
        {R"("move")", "invalid type: string \"move\", expected struct RemoteInputEvent"},
        {R"(null)", "invalid type: null, expected struct RemoteInputEvent"},
        {R"(true)", "invalid type: boolean `true`, expected struct RemoteInputEvent"},
    };
    for (const auto& c : cases) {
        const auto read = shell::read_remote_input_event(json(c.input));
        if (c.error) {
            ASSERT_FALSE(read.ok()) << c.input;
            EXPECT_EQ(read.error().toStdString(), c.error) << c.input;
        } else {
            EXPECT_TRUE(read.ok()) << c.input << ": " << (read ? "" : read.error().toStdString());
        }
    }

    const auto full = shell::read_remote_input_event(json(cases[1].input)).value();
    EXPECT_EQ(full.kind, "move");
    EXPECT_EQ(full.x, 1);
    EXPECT_EQ(full.y, -2);
    EXPECT_EQ(full.button, "left");
    EXPECT_EQ(full.key, "a");
    EXPECT_EQ(full.delta_y, 1.5);
    const auto bare = shell::read_remote_input_event(json(cases[2].input)).value();
    EXPECT_FALSE(bare.x || bare.y || bare.button || bare.key || bare.delta_y);
}

TEST(RemoteInputEvent, ReadFailureIsTheInvalidArgumentsText) {
    Harness h;
    h.trusted = false;  // reading comes before the permission gate
    const auto result = h.inject(R"({"kind":"move","x":1.5})");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(),
              "invalid args `event` for command `inject_input_event`: "
              "invalid type: floating point `1.5`, expected i32");
}

TEST(InjectInputEvent, PostsThePlanOfEachKind) {
    struct Case {
        const char* event;
        QStringList calls;
    };
    const Case cases[] = {
        {R"({"kind":"move","x":5,"y":6})", {"move 5 6"}},
        {R"(["move",5,6])", {"move 5 6"}},
        {R"({"kind":"move","x":5})", {}},
        {R"({"kind":"down","button":"right"})", {"down right"}},
        {R"({"kind":"down","x":10,"y":20,"button":"Middle"})", {"move 10 20", "down left"}},
        {R"({"kind":"up","x":1,"y":2,"button":"middle"})", {"move 1 2", "up middle"}},
        {R"({"kind":"up","y":2})", {"up left"}},
        {R"({"kind":"wheel","deltaY":2})", {"scroll 1"}},
        {R"({"kind":"wheel","deltaY":1})", {}},
        {R"({"kind":"wheel","deltaY":-6})", {"scroll -2"}},
        {R"({"kind":"wheel","deltaY":-400})", {"scroll -100"}},
        {R"({"kind":"wheel","deltaY":1e300})", {"scroll 2147483647"}},
        {R"({"kind":"wheel","deltaY":-1e300})", {"scroll -2147483648"}},
        {R"({"kind":"wheel"})", {}},
        {R"({"kind":"keydown","key":"a"})", {"press a", "release a"}},
        {R"({"kind":"keyup","key":"a"})", {"release a"}},
        {R"({"kind":"keydown","key":"é"})", {"press é", "release é"}},
        {R"({"kind":"keydown","key":"😀"})", {"press 😀", "release 😀"}},
        {R"({"kind":"keydown","key":"Shift"})", {"press Shift", "release Shift"}},
        {R"({"kind":"keydown","key":"Enter"})", {"press Return", "release Return"}},
        {R"({"kind":"keyup","key":" "})", {"release Space"}},
        {R"({"kind":"keydown","key":"ArrowLeft"})", {"press Left", "release Left"}},
        {R"({"kind":"keydown","key":"Meta"})", {"press Meta", "release Meta"}},
        {R"({"kind":"keydown","key":"F1"})", {}},
        {R"({"kind":"keydown","key":""})", {}},
        {R"({"kind":"keydown","key":"enter"})", {}},
        {R"({"kind":"keydown"})", {}},
        {R"({"kind":"Move","x":1,"y":1})", {}},
        {R"({"kind":"click","x":1,"y":1})", {}},
    };
    for (const auto& c : cases) {
        Harness h;
        const auto result = h.inject(c.event);
        ASSERT_TRUE(result.ok()) << c.event << ": " << result.error().toStdString();
        EXPECT_TRUE(result.value().isNull());
        EXPECT_EQ(h.log->calls, c.calls)
            << c.event << " posted " << h.log->calls.join(", ").toStdString();
        EXPECT_EQ(h.log->opened, 1);
        EXPECT_EQ(h.log->closed, 1) << "the engine lives for one call only";
    }
}

TEST(InjectInputEvent, HeldKeysDoNotOutliveTheCall) {
    Harness h;
    ASSERT_TRUE(h.inject(R"({"kind":"keydown","key":"Shift"})").ok());
    ASSERT_TRUE(h.inject(R"({"kind":"down","x":3,"y":4})").ok());
    EXPECT_EQ(h.log->calls, (QStringList{"press Shift", "release Shift", "move 3 4", "down left"}));
}

TEST(InjectInputEvent, FailuresRejectWithTheInjectorsTextAndStopThePlan) {
    Harness h;
    h.log->fail_on = "move";
    auto result = h.inject(R"({"kind":"down","x":10,"y":20})");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "simulating input failed: (failed creating event to move the mouse)");
    EXPECT_EQ(h.log->calls, QStringList{"move 10 20"});

    Harness pressing;
    pressing.log->fail_on = "press";
    result = pressing.inject(R"({"kind":"keydown","key":"a"})");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(pressing.log->calls, QStringList{"press a"})
        << "a key that was never pressed is not released";

    Harness releasing;  // the release at the end of the call is best effort
    releasing.log->fail_on = "release";
    EXPECT_TRUE(releasing.inject(R"({"kind":"keydown","key":"a"})").ok());
    EXPECT_EQ(releasing.log->calls, (QStringList{"press a", "release a"}));
}

TEST(InjectInputEvent, RefusesEveryKindWithoutPermission) {
    for (const char* event : {R"({"kind":"move","x":1,"y":1})", R"({"kind":"nothing"})"}) {
        Harness h;
        h.trusted = false;
        const auto result = h.inject(event);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), "the application does not have the permission to simulate input");
        EXPECT_EQ(h.log->opened, 0);
    }
    Harness h;
    h.open_error = "no connection could be established: (failed creating event source)";
    const auto result = h.inject(R"({"kind":"nothing"})");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), h.open_error);
}

TEST(InjectInputEvent, PacesTwentyMillisecondsPerEventLessTheTimeAlreadyPassed) {
    struct Case {
        const char* event;
        Clock::duration step;  // time passing between clock readings
        std::vector<Clock::duration> sleeps;
    };
    const Case cases[] = {
        {R"({"kind":"move","x":1,"y":1})", 0ms, {20ms}},
        {R"({"kind":"keydown","key":"a"})", 0ms, {40ms}},
        {R"({"kind":"keydown","key":"a"})", 5ms, {30ms}},
        {R"({"kind":"move","x":1,"y":1})", 30ms, {}},
        {R"({"kind":"move"})", 0ms, {}},
    };
    for (const auto& c : cases) {
        Harness h;
        h.clock_step = c.step;
        ASSERT_TRUE(h.inject(c.event).ok());
        EXPECT_EQ(h.sleeps, c.sleeps) << c.event;
    }
}

}  // namespace
