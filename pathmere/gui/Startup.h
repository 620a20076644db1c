// The program's start-up and tear-down, in their fixed order; main runs it.
#pragma once

#include <functional>
#include <memory>

#include <QApplication>
#include <QString>
#include <QTranslator>

#include "DeviceAccessHost.h"

class Larkspan;
class QSocketNotifier;

class PathmereProgram {
public:
    // The application with its style, then the translator of the stored
    // language (the first settings access, which writes the defaults when needed).
    PathmereProgram(int& argc, char** argv);
    // Destroys the window, then shuts the device access host down (an owned
    // wrapper with the log file still connected), then the translator and application.
    ~PathmereProgram();
    PathmereProgram(const PathmereProgram&) = delete;
    PathmereProgram& operator=(const PathmereProgram&) = delete;

    // The device access host, the main window, the loggers and the log file. A
    // host that cannot start is reported on stderr and in a box: false.
    bool start(const std::function<DeviceAccessHost()>& startHost);
    // Shows the window and runs the event loop; 0 however the loop ends.
    // SIGTERM and SIGINT end the loop as the menu's Exit does.
    int run();

    QApplication& application() { return application_; }
    QTranslator& translator() { return translator_; }
    Larkspan* window() const { return window_.get(); }

private:
    void quitOnSignals();
    void restoreSignals();

    QApplication application_;
    QTranslator translator_;
    QString translationPath_;
    std::unique_ptr<Larkspan> window_;
    DeviceAccessHost host_;
    bool logFileConnected_ = false;
    // The signal handler writes to [1]; the event loop reads [0].
    int quitSignal_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> quitNotifier_;
};
