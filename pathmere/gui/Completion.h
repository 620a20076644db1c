// The completions of device requests: the access host calls them on its worker
// or a driver thread. Each only hands the result to the GUI thread, where it is
// emitted through the widget's or dialog's signal, or dropped when that object
// is gone by then.
#pragma once

#include <functional>

#include <QCoreApplication>
#include <QPointer>

template <class Target, class... Args>
std::function<void(Args...)> guardedCompletion(Target* target, void (Target::*signal)(Args...)) {
    // Taken on the GUI thread; the worker only copies it on.
    QPointer<Target> guard(target);
    return [guard, signal](Args... values) {
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application,
                [guard, signal, values...] {
                    if (guard)
                        emit(guard.data()->*signal)(values...);
                },
                Qt::QueuedConnection);
    };
}
