#include "Startup.h"

#include <iostream>
#include <stdexcept>

#include <QCoreApplication>
#include <QFont>

#include "DriverModule.h"
#include "Larkspan.h"
#include "LogSink.h"
#include "LoggerHelper.h"
#include "ModuleSettings.h"
#include "SettingsFile.h"
#include "Validators.h"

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
    // Lines logged from here on, while the host shuts down, reach no log file.
    if (logFileConnected_)
        host_.logLines->disconnect_all_slots();
    window_.reset();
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
    window_->show();
    QApplication::exec();
    return 0;
}
