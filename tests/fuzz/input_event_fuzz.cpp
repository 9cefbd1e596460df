// Fuzzes the remote input event reader and the injection plan behind it, against a recording
// injector: any JSON value gives an event or a reader's message, and no key stays pressed.
#include <QJsonValue>
#include <QSet>

#include "fuzz_support.h"
#include "platform/fake_input_injector.h"
#include "shell/input_injection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto value = fuzz::json_value(data, size);
    if (!value) return 0;
    const auto event = shell::read_remote_input_event(*value);
    if (!event) {
        if (event.error().isEmpty()) fuzz::finding("a refused event without a message");
        return 0;
    }

    auto log = std::make_shared<platform::FakeInputInjector::Log>();
    auto now = std::chrono::steady_clock::time_point();
    const shell::InputSystem system{
        [] { return true; },
        [log]() -> fw::Result<std::unique_ptr<platform::InputInjector>> {
            return std::unique_ptr<platform::InputInjector>(
                std::make_unique<platform::FakeInputInjector>(log));
        },
        [&now] { return now += std::chrono::milliseconds(7); },
        [](std::chrono::steady_clock::duration) {}};
    const auto injected = shell::inject_input_event(*value, system);
    if (!injected)
        fuzz::finding("a read event failed against an injector that never fails", injected.error());
    if (log->opened != log->closed) fuzz::finding("the injector was left open");
    QSet<QString> held;
    for (const QString& call : log->calls) {
        if (call.startsWith(u"press ")) held.insert(call.mid(6));
        if (call.startsWith(u"release ")) held.remove(call.mid(8));
    }
    if (!held.isEmpty()) fuzz::finding("a key stays pressed after the call", log->calls.join(u';'));
    return 0;
}
