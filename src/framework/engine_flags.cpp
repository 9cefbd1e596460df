// The Chromium switches the application adds to the ones the environment gives the engine.
#include "framework/engine_flags.h"

namespace fw {

namespace {

const QByteArray kDisableFeatures = "--disable-features=";

// Where the last --disable-features switch starts, or -1; only at the start of a word, so a value
// that merely contains the text does not count.
qsizetype last_disable_features(const QByteArray& flags) {
    for (qsizetype at = flags.lastIndexOf(kDisableFeatures); at >= 0;
         at = at ? flags.lastIndexOf(kDisableFeatures, at - 1) : -1) {
        if (at == 0 || flags.at(at - 1) == ' ' || flags.at(at - 1) == '\t') return at;
    }
    return -1;
}

}  // namespace

QByteArray with_disabled_feature(const QByteArray& flags, const QByteArray& feature) {
    const qsizetype at = last_disable_features(flags);
    if (at < 0) return (flags.trimmed() + ' ' + kDisableFeatures + feature).trimmed();
    qsizetype value = at + kDisableFeatures.size();
    if (value < flags.size() && flags.at(value) == '"') ++value;
    const bool empty = value >= flags.size() || flags.at(value) == ' ' || flags.at(value) == '\t' ||
                       flags.at(value) == '"';
    QByteArray out = flags;
    out.insert(value, empty ? feature : feature + ',');
    return out.trimmed();
}

QByteArray with_engine_flags(const QByteArray& env) {
    QByteArray flags = env.trimmed();
    for (const char* f :
         {"--disable-background-timer-throttling", "--disable-renderer-backgrounding",
          "--disable-backgrounding-occluded-windows"}) {
        if (!flags.contains(f)) flags += QByteArray(" ") + f;
    }
    // Out of process, the audio service is one more process of 5 to 9 MiB once a room is in voice,
    // and being apart bought nothing measurable: start-up (within 2 %), script speed and one
    // window's answer while another is busy stay as they were.
    const QByteArray audio = "AudioServiceOutOfProcess";
    if (!flags.contains(audio)) flags = with_disabled_feature(flags, audio);
    return flags.trimmed();
}

}  // namespace fw
