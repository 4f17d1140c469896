/*
 * Decodes with a fresh decoder per call, so nothing carries over between texts.
 */
#include "core/utils/utf8.h"

#include <QtCore/QStringDecoder>

namespace corvane {

QString decodeUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

}  // namespace corvane
