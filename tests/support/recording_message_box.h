#pragma once

#include "app/message_box.h"

#include <QString>
#include <vector>

namespace vesta::test {

// Records every message the window would have shown, and returns at once as if OK was pressed.
class RecordingMessageBox final : public app::MessageBox {
public:
    struct Shown {
        QString text;
        QString title;
        Icon icon;
    };
    void show(const QString& text, const QString& title, Icon icon) override {
        shown.push_back({text, title, icon});
    }
    std::vector<Shown> shown;
};

} // namespace vesta::test
