#include <QApplication>
#include <gtest/gtest.h>

// The surface draws text through the font database and the picture box is a widget, so the
// tests run inside one QApplication; off screen unless the caller chose another platform.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
