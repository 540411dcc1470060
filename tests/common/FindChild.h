#pragma once
// A window's controls by their object names, as the caption table and the wiring name them.

#include <QObject>

#include <source_location>

// The one object below form that bears name and is a T. A name that is missing, or that more
// than one T bears, ends the test run with a message naming it and the caller's line.
template <class T>
T *child(const QObject &form, const char *name, std::source_location where = std::source_location::current())
{
    T *found = nullptr;
    int count = 0;
    for (QObject *object : form.findChildren<QObject *>(QLatin1String(name))) {
        if (auto *candidate = dynamic_cast<T *>(object)) {
            found = candidate;
            ++count;
        }
    }
    if (count != 1)
        qFatal("%s:%u: %s named %s of the type asked", where.file_name(), unsigned(where.line()),
               count == 0 ? "no control" : "more than one control", name);
    return found;
}
