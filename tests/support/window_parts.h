#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace vesta::test {

// One of a window's parts, found the way any tool outside the window finds it: by its object
// name. Exactly one object of that name must exist and it must be of the type asked for;
// otherwise the test stops here with the name in its message (gtest reports the exception as a
// failure of the test that asked), rather than on a null pointer somewhere further on.
template <class T> T* control(const QObject& window, const QString& name) {
    const QList<QObject*> found = window.findChildren<QObject*>(name);
    const std::string what = typeid(T).name();
    if (found.size() != 1) {
        throw std::runtime_error(std::to_string(found.size()) + " parts named " +
                                 name.toStdString() + " in the window, not one");
    }
    // Not every part declares its own meta-object, so the language's cast decides the type.
    T* part = dynamic_cast<T*>(found.front());
    if (part == nullptr) {
        throw std::runtime_error("the part named " + name.toStdString() + " is a " +
                                 found.front()->metaObject()->className() + ", not a " + what);
    }
    return part;
}

// An element of one of the window's arrays of controls: "Checks", 3 is the part "Checks_3".
template <class T> T* control(const QObject& window, const char* array, int index) {
    return control<T>(window, QStringLiteral("%1_%2").arg(QLatin1String(array)).arg(index));
}

} // namespace vesta::test
