#include "Startup.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <iostream>
#include <stdexcept>

#include <QCoreApplication>
#include <QFont>
#include <QSocketNotifier>

#include "DriverModule.h"
#include "Larkspan.h"
#include "LogSink.h"
#include "LoggerHelper.h"
#include "access/ModuleSettings.h"
#include "SettingsFile.h"
#include "Validators.h"

namespace {

const int QUIT_SIGNALS[] = {SIGTERM, SIGINT};
int quitSignalWriter = -1;

// Only what is safe in a signal handler: the event loop reads the byte and quits.
void onQuitSignal(int) {
    const char byte = 1;
    const ssize_t written = write(quitSignalWriter, &byte, 1);
    (void)written;
}

} // namespace

PathmereProgram::PathmereProgram(int& argc, char** argv) : application_(argc, argv) {
    QApplication::setStyle("fusion");
    // The forms draw in Calibri (Carlito on Linux, with its metrics). A widget
    // below a style sheet falls back to the application font: Calibri too.
    QFont font = QApplication::font();
    font.setFamily("Calibri");
    QApplication::setFont(font);
    QString language = SettingsFile::instance().value("options/language").toString();
    translationPath_ = QCoreApplication::applicationDirPath() + "/translations/" + language + ".qm";
    translator_.load(translationPath_);
    QCoreApplication::installTranslator(&translator_);
}

PathmereProgram::~PathmereProgram() {
    window_.reset();
    if (host_.owned) {
        // The search stops, the devices and DeviceHub go and the drivers are
        // unloaded now, before main returns; the log file still takes their
        // lines, and its slot goes with the wrapper's logger.
        host_ = DeviceAccessHost();
    } else if (logFileConnected_) {
        host_.logLines->disconnect_all_slots();
    }
    ModuleSettings& settings = ModuleSettings::instance();
    settings.loggerHolder().setHostLogger(nullptr);
    settings.setHostSettings(nullptr);
    // A signal during the shut-down above found the loop gone and changed nothing.
    restoreSignals();
}

bool PathmereProgram::start(const std::function<DeviceAccessHost()>& startHost) {
    try {
        host_ = startHost();
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        showResultBox(QMessageBox::Critical, "Pathmere", QString::fromUtf8(error.what()));
        return false;
    }
    window_ = std::make_unique<Larkspan>(&translator_, host_);

    ModuleSettings& settings = ModuleSettings::instance();
    settings.setHostSettings(host_.settings);
    settings.loggerHolder().setHostLogger(host_.settings ? host_.settings->GetLogger() : nullptr);
    settings.loggerHolder().setFileLogger(QRN8::LoggerDetail::initFileLogger());

    if (host_.logLines) {
        QString dataPath = defaultDataPath();
        host_.logLines->connect(
            [dataPath](unsigned int level, const char* file, unsigned int line, const char* function,
                       const char* text) { writeLogLine(dataPath, level, file, line, function, text); });
        logFileConnected_ = true;
    }
    return true;
}

int PathmereProgram::run() {
    quitOnSignals();
    window_->show();
    QApplication::exec();
    return 0;
}

void PathmereProgram::quitOnSignals() {
    if (quitNotifier_ || socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, quitSignal_) != 0)
        return;
    quitSignalWriter = quitSignal_[1];
    quitNotifier_ = std::make_unique<QSocketNotifier>(quitSignal_[0], QSocketNotifier::Read);
    QObject::connect(quitNotifier_.get(), &QSocketNotifier::activated, [this] {
        char byte;
        while (read(quitSignal_[0], &byte, 1) > 0) {
        }
        QApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : QUIT_SIGNALS)
        sigaction(number, &action, nullptr);
}

void PathmereProgram::restoreSignals() {
    if (!quitNotifier_)
        return;
    for (int number : QUIT_SIGNALS)
        signal(number, SIG_DFL);
    quitNotifier_.reset();
    quitSignalWriter = -1;
    close(quitSignal_[0]);
    close(quitSignal_[1]);
}
