#pragma once

#include <QString>

class QWidget;

namespace vesta::app {

// A modal message with one OK button; returns when the user has closed it.
class MessageBox {
public:
    enum class Icon { None, Information, Warning };
    virtual ~MessageBox() = default;
    virtual void show(const QString& text, const QString& title, Icon icon) = 0;
};

class QtMessageBox final : public MessageBox {
public:
    explicit QtMessageBox(QWidget* parent = nullptr)
        : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }
    void show(const QString& text, const QString& title, Icon icon) override;

private:
    QWidget* m_parent;
};

} // namespace vesta::app
