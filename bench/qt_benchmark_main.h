#pragma once

// The main() of a benchmark whose code draws: fonts and widgets need a Qt application, which
// paints offscreen unless QT_QPA_PLATFORM says otherwise.

#include <QByteArray>
#include <QtGlobal>
#include <benchmark/benchmark.h>

namespace vesta::bench {

template <typename Application> int runBenchmarksIn(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace vesta::bench
