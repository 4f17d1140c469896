// How many times watched queries have run on the database workers of this
// process, first runs included: the benchmarks report the re-runs a long
// write causes.
#pragma once

#include <QtCore/QtGlobal>

namespace corvane {

quint64 watchedQueryRunCount();

}  // namespace corvane
