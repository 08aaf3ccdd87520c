#include "app/fonts.h"

#include <QApplication>
#include <gtest/gtest.h>

// The window tests need one application object for the whole run; they draw offscreen.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // The windows built here get the same stand-in faces as the program's own.
    vesta::app::installFontSubstitutions();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
