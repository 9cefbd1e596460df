// The Chromium switches the application adds to the ones the environment gives the engine.
#pragma once

#include <QByteArray>

namespace fw {

// flags: QTWEBENGINE_CHROMIUM_FLAGS as the environment has it. Gives it with the application's own
// switches added: hidden and occluded windows keep their timers at full rate, and the audio service
// runs inside the browser process. A feature the environment already names in a feature list is
// left as it says.
QByteArray with_engine_flags(const QByteArray& flags);

// flags with feature added to its --disable-features list, or given one. The engine keeps only the
// last of two such switches, so a second one would drop the list the environment set.
QByteArray with_disabled_feature(const QByteArray& flags, const QByteArray& feature);

}  // namespace fw
