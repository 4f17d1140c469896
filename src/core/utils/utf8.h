// UTF-8 to QString without losing a leading U+FEFF: QString::fromUtf8 drops
// it as a byte-order mark, but in stored or sent text it belongs to the text.
#pragma once

#include <QtCore/QByteArrayView>
#include <QtCore/QString>

namespace corvane {

QString decodeUtf8(QByteArrayView bytes);

}  // namespace corvane
