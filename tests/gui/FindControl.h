#pragma once
// The window tests reach controls as the settings and language files name them: by object name,
// Control<QToolButton>(window, "btSaveEdits"). A name used in more than one row is given with
// the row's name before it, "EditsTab/StartFrameFlag". A missing or doubled control fails the
// test with its name and ends it (by an exception the test runner reports), so no test goes on
// with a null pointer.

#include <gtest/gtest.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <stdexcept>
#include <string>

namespace fwtest {

struct TMissingControl : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace detail {

template <class T> T* OneNamed(const QObject& scope, const QString& name, const std::string& path)
{
    const QList<T*> found = scope.findChildren<T*>(name);
    if (found.size() == 1)
        return found.front();
    const std::string what = (found.empty() ? "no control " : std::to_string(found.size()) + " controls ") + "named \"" +
                             path + "\" of type " + T::staticMetaObject.className() + " under \"" +
                             scope.objectName().toStdString() + "\"";
    ADD_FAILURE() << what;
    throw TMissingControl(what);
}

} // namespace detail

// The one control of type T named path ("Name" or "Row/Name") among root's descendants.
template <class T = QWidget> T* Control(const QObject& root, const char* path)
{
    const QStringList names = QString::fromUtf8(path).split('/');
    const QObject* scope = &root;
    for (qsizetype i = 0; i + 1 < names.size(); ++i)
        scope = detail::OneNamed<QObject>(*scope, names[i], path);
    return detail::OneNamed<T>(*scope, names.back(), path);
}

// The tool buttons are most of what the tests press.
inline QToolButton* Button(const QObject& root, const char* path)
{
    return Control<QToolButton>(root, path);
}

// The one part of type T the window keeps (a binding, a tool); parts are found by their type.
template <class T> T* Part(const QObject& root)
{
    const QList<T*> found = root.findChildren<T*>();
    if (found.size() == 1)
        return found.front();
    const std::string what = std::to_string(found.size()) + " parts of type " + T::staticMetaObject.className();
    ADD_FAILURE() << what;
    throw TMissingControl(what);
}

} // namespace fwtest
