// How a completion on a worker or driver thread reaches a widget: the job is
// queued to the GUI thread and runs there only while the widget still exists.
// The guarded reference is read on the GUI thread alone, so a widget destroyed
// in the meantime is never touched.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

template <class Widget, class Job> void deliverToWidget(const QPointer<Widget>& widget, Job job) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr)
        return;
    QMetaObject::invokeMethod(
        application,
        [widget, job] {
            if (Widget* alive = widget.data())
                job(alive);
        },
        Qt::QueuedConnection);
}
