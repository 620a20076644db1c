// The program's start-up and tear-down, in their fixed order; main runs it.
#pragma once

#include <functional>
#include <memory>

#include <QApplication>
#include <QString>
#include <QTranslator>

#include "DeviceAccessHost.h"

class Larkspan;

class PathmereProgram {
public:
    // The application with its style, then the translator of the stored
    // language (the first settings access, which writes the defaults when needed).
    PathmereProgram(int& argc, char** argv);
    // Disconnects the log file, then destroys the window, translator and application.
    ~PathmereProgram();
    PathmereProgram(const PathmereProgram&) = delete;
    PathmereProgram& operator=(const PathmereProgram&) = delete;

    // The device access host, the main window, the loggers and the log file. A
    // host that cannot start is reported on stderr and in a box: false.
    bool start(const std::function<DeviceAccessHost()>& startHost);
    // Shows the window and runs the event loop; 0 however the loop ends.
    int run();

    QApplication& application() { return application_; }
    QTranslator& translator() { return translator_; }
    Larkspan* window() const { return window_.get(); }

private:
    QApplication application_;
    QTranslator translator_;
    QString translationPath_;
    std::unique_ptr<Larkspan> window_;
    DeviceAccessHost host_;
    bool logFileConnected_ = false;
};
