// The completions of device requests: the access host calls them on its worker
// or a driver thread. Each only hands the result to the GUI thread, where it is
// emitted through the widget's or dialog's signal, or dropped when that object
// is gone by then. The guarded reference is read on the GUI thread alone.
#pragma once

#include <functional>
#include <utility>

#include <QCoreApplication>
#include <QPointer>

// Queues the job to the GUI thread; it holds what it needs.
template <class Job> void deliverToGuiThread(Job job) {
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, std::move(job), Qt::QueuedConnection);
}

// Queues the job to the GUI thread; it runs there only while the target lives.
template <class Target, class Job> void deliverToWidget(const QPointer<Target>& target, Job job) {
    deliverToGuiThread([target, job] {
        if (Target* alive = target.data())
            job(alive);
    });
}

template <class Target, class... Args>
std::function<void(Args...)> guardedCompletion(Target* target, void (Target::*signal)(Args...)) {
    // Taken on the GUI thread; the worker only copies it on.
    QPointer<Target> guard(target);
    return [guard, signal](Args... values) {
        deliverToWidget(guard, [signal, values...](Target* alive) { emit(alive->*signal)(values...); });
    };
}

// A request's code as the dialogs' signals carry it: 1 for success (code 0), else 0.
template <class Target> std::function<void(long)> guardedSuccess(Target* target, void (Target::*signal)(long)) {
    auto finished = guardedCompletion(target, signal);
    return [finished](long code) { finished(code == 0 ? 1 : 0); };
}
