// CORVANE_SCREENSHOT_DIR=/some/folder keeps what a view showed, for a person
// to look at; without it nothing is written.
#pragma once

#include <QtCore/QString>
#include <QtGui/QImage>

namespace corvane::testing {

void keepScreenshot(const QImage& shot, const QString& name);

}  // namespace corvane::testing
