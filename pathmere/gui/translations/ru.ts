<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru" sourcelanguage="en">
<context>
    <name>ActivateDeviceWidget</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Activate the device</source>
        <translation>Активация устройства</translation>
    </message>
    <message>
        <source>The device is not activated!</source>
        <translation>Устройство не активировано!</translation>
    </message>
    <message>
        <source>Security Verification</source>
        <translation>Проверка безопасности</translation>
    </message>
    <message>
        <source>User:</source>
        <translation>Пользователь:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Пароль:</translation>
    </message>
    <message>
        <source>Confirm password:</source>
        <translation>Подтвердите пароль:</translation>
    </message>
    <message>
        <source>Activate</source>
        <translation>Активировать</translation>
    </message>
    <message>
        <source>Failed!</source>
        <translation>Ошибка!</translation>
    </message>
    <message>
        <source>1 checked device is already activated and is skipped.</source>
        <translation>1 отмеченное устройство уже активировано и пропускается.</translation>
    </message>
    <message>
        <source>%1 checked devices are already activated and are skipped.</source>
        <translation>Уже активированных отмеченных устройств: %1; они пропускаются.</translation>
    </message>
    <message>
        <source>%1 of %2 devices activated.</source>
        <translation>Активировано устройств: %1 из %2.</translation>
    </message>
    <message>
        <source>Failed to activate the device! Error - </source>
        <translation>Не удалось активировать устройство! Ошибка - </translation>
    </message>
    <message>
        <source>Activated!</source>
        <translation>Активировано!</translation>
    </message>
    <message>
        <source>Successfully activated!</source>
        <translation>Успешно активировано!</translation>
    </message>
</context>
<context>
    <name>DeviceTableModel</name>
    <message>
        <source>Active</source>
        <translation>Активно</translation>
    </message>
    <message>
        <source>Inactive</source>
        <translation>Неактивно</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Вкл</translation>
    </message>
    <message>
        <source>OFF</source>
        <translation>ВЫКЛ</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>№</translation>
    </message>
    <message>
        <source>Brand</source>
        <translation>Марка</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Модель</translation>
    </message>
    <message>
        <source>Firmware</source>
        <translation>Прошивка</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Статус</translation>
    </message>
    <message>
        <source>DHCP</source>
        <translation>DHCP</translation>
    </message>
    <message>
        <source>IP</source>
        <translation>IP</translation>
    </message>
    <message>
        <source>Mask</source>
        <translation>Маска</translation>
    </message>
    <message>
        <source>Gateway</source>
        <translation>Шлюз</translation>
    </message>
    <message>
        <source>HTTP Port</source>
        <translation>Порт HTTP</translation>
    </message>
    <message>
        <source>SDK Port</source>
        <translation>Порт SDK</translation>
    </message>
    <message>
        <source>Serial Number</source>
        <translation>Серийный №</translation>
    </message>
    <message>
        <source>MAC</source>
        <translation>MAC</translation>
    </message>
</context>
<context>
    <name>FilterWidget</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Type to filter</source>
        <translation>Введите текст фильтра</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
</context>
<context>
    <name>Larkspan</name>
    <message>
        <source>Norvane Pathmere</source>
        <translation>Norvane Pathmere</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Файл</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Прочее</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Язык</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Правка</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Справка</translation>
    </message>
    <message>
        <source>toolBar</source>
        <translation>Панель инструментов</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Обновить</translation>
    </message>
    <message>
        <source>F5</source>
        <translation>F5</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Экспорт</translation>
    </message>
    <message>
        <source>About</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>Russian</source>
        <translation>Русский</translation>
    </message>
    <message>
        <source>Home page</source>
        <translation>Веб-страница</translation>
    </message>
    <message>
        <source>Upgrade Firmware</source>
        <translation>Обновить прошивку</translation>
    </message>
    <message>
        <source>Upload application</source>
        <translation>Загрузить приложение</translation>
    </message>
    <message>
        <source>Snapshot</source>
        <translation>Снимок</translation>
    </message>
    <message>
        <source>Make snapshot</source>
        <translation>Сделать снимок</translation>
    </message>
    <message>
        <source>Reset Password</source>
        <translation>Сбросить пароль</translation>
    </message>
    <message>
        <source>Menu</source>
        <translation>Меню</translation>
    </message>
    <message>
        <source>logo</source>
        <translation>логотип</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Вход</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>Выход из учётной записи</translation>
    </message>
    <message>
        <source>Export to CSV file </source>
        <translation>Экспорт в файл CSV </translation>
    </message>
    <message>
        <source>export</source>
        <translation>экспорт</translation>
    </message>
    <message>
        <source>Failed!</source>
        <translation>Ошибка!</translation>
    </message>
    <message>
        <source>Could not write %1: %2</source>
        <translation>Не удалось записать %1: %2</translation>
    </message>
    <message>
        <source> devices</source>
        <translation> устройств</translation>
    </message>
    <message>
        <source>The device reports no valid address!</source>
        <translation>Устройство не сообщает действительный адрес!</translation>
    </message>
    <message>
        <source>Version </source>
        <translation>Версия </translation>
    </message>
</context>
<context>
    <name>PasswordRule</name>
    <message>
        <source>The password cannot be empty!</source>
        <translation>Пароль не может быть пустым!</translation>
    </message>
    <message>
        <source>Password mismatch!</source>
        <translation>Пароли не совпадают!</translation>
    </message>
    <message>
        <source>Password should contain 8 or more characters with at least two of lowercase, uppercase and numbers!</source>
        <translation>Пароль должен содержать не менее 8 символов и хотя бы два вида из строчных букв, прописных букв и цифр!</translation>
    </message>
</context>
<context>
    <name>ResetPasswordDialog</name>
    <message>
        <source>Select directory</source>
        <translation>Выберите папку</translation>
    </message>
    <message>
        <source>Failed!</source>
        <translation>Ошибка!</translation>
    </message>
    <message>
        <source>Failed to export device key ! Error - </source>
        <translation>Не удалось экспортировать ключ устройства ! Ошибка - </translation>
    </message>
    <message>
        <source>Failed to write the key request file!</source>
        <translation>Не удалось записать файл запроса ключа!</translation>
    </message>
    <message>
        <source>Finished.</source>
        <translation>Готово.</translation>
    </message>
    <message>
        <source>The file exported.</source>
        <translation>Файл экспортирован.</translation>
    </message>
    <message>
        <source>Select key file</source>
        <translation>Выберите файл ключа</translation>
    </message>
    <message>
        <source>The key file does not exists!</source>
        <translation>Файл ключа не существует!</translation>
    </message>
    <message>
        <source>Finished!</source>
        <translation>Готово!</translation>
    </message>
    <message>
        <source>Successfully reset!</source>
        <translation>Пароль успешно сброшен!</translation>
    </message>
    <message>
        <source>Failed to reset device password! Error - </source>
        <translation>Не удалось сбросить пароль устройства! Ошибка - </translation>
    </message>
</context>
<context>
    <name>SnapshotDialog</name>
    <message>
        <source>Save snapshot to file </source>
        <translation>Сохранить снимок в файл </translation>
    </message>
    <message>
        <source>Failed!</source>
        <translation>Ошибка!</translation>
    </message>
    <message>
        <source>Failed to save the snapshot!</source>
        <translation>Не удалось сохранить снимок!</translation>
    </message>
</context>
<context>
    <name>UpdateParamsWidget</name>
    <message>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <source>Update network params</source>
        <translation>Сетевые параметры</translation>
    </message>
    <message>
        <source>DHCP</source>
        <translation>DHCP</translation>
    </message>
    <message>
        <source>IP Address:</source>
        <translation>IP-адрес:</translation>
    </message>
    <message>
        <source>Mask:</source>
        <translation>Маска:</translation>
    </message>
    <message>
        <source>Gateway:</source>
        <translation>Шлюз:</translation>
    </message>
    <message>
        <source>SDK Port:</source>
        <translation>Порт SDK:</translation>
    </message>
    <message>
        <source>HTTP Port:</source>
        <translation>Порт HTTP:</translation>
    </message>
    <message>
        <source>Security Verification</source>
        <translation>Проверка безопасности</translation>
    </message>
    <message>
        <source>User:</source>
        <translation>Пользователь:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Пароль:</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Обновить</translation>
    </message>
    <message>
        <source>Start IP Address</source>
        <translation>Первый IP</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP-адрес</translation>
    </message>
    <message>
        <source>Invalid IP</source>
        <translation>Неверный IP-адрес</translation>
    </message>
    <message>
        <source>Invalid Mask</source>
        <translation>Неверная маска</translation>
    </message>
    <message>
        <source>Invalid Gateway</source>
        <translation>Неверный шлюз</translation>
    </message>
    <message>
        <source>Invalid Port</source>
        <translation>Неверный порт</translation>
    </message>
    <message>
        <source>Updated!</source>
        <translation>Обновлено!</translation>
    </message>
    <message>
        <source>Successfully updated!</source>
        <translation>Успешно обновлено!</translation>
    </message>
    <message>
        <source>Failed!</source>
        <translation>Ошибка!</translation>
    </message>
    <message>
        <source>Failed update settings! Error - </source>
        <translation>Не удалось обновить параметры! Ошибка - </translation>
    </message>
    <message>
        <source>%1 of %2 devices updated.</source>
        <translation>Обновлено устройств: %1 из %2.</translation>
    </message>
    <message>
        <source>%1 would take %2, the address of %3</source>
        <translation>%1 получил бы адрес %2, который уже у %3</translation>
    </message>
    <message>
        <source>%1 would be at %2: not enough addresses in the subnet</source>
        <translation>%1 оказался бы на адресе %2: в подсети недостаточно адресов</translation>
    </message>
    <message>
        <source>%1 would be at %2, which is no IPv4 host address</source>
        <translation>%1 оказался бы на адресе %2, который не является адресом узла IPv4</translation>
    </message>
    <message>
        <source>%1 would be at %2, the network address of its subnet</source>
        <translation>%1 оказался бы на адресе %2 — адресе сети своей подсети</translation>
    </message>
    <message>
        <source>%1 would be at %2, the broadcast address of its subnet</source>
        <translation>%1 оказался бы на адресе %2 — широковещательном адресе своей подсети</translation>
    </message>
    <message>
        <source>%1 would have the gateway %2, which is no host address of its subnet %3</source>
        <translation>%1 получил бы шлюз %2, который не является адресом узла его подсети %3</translation>
    </message>
    <message>
        <source>%1 would have the gateway %2, where %3 would be</source>
        <translation>%1 получил бы шлюз %2, а там оказался бы %3</translation>
    </message>
</context>
<context>
    <name>UpgradeDialog</name>
    <message>
        <source>Upgrade Firmware</source>
        <translation>Обновление прошивки</translation>
    </message>
    <message>
        <source>Select a file</source>
        <translation>Выберите файл</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>User:</source>
        <translation>Пользователь:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Пароль:</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>Обновить</translation>
    </message>
</context>
<context>
    <name>UpgradeFirmwareDialog</name>
    <message>
        <source>Select firmware image</source>
        <translation>Выберите образ прошивки</translation>
    </message>
    <message>
        <source>Failed!</source>
        <translation>Ошибка!</translation>
    </message>
    <message>
        <source>The firmware image does not exists!</source>
        <translation>Образ прошивки не существует!</translation>
    </message>
    <message>
        <source>Updated!</source>
        <translation>Обновлено!</translation>
    </message>
    <message>
        <source>Successfully updated!</source>
        <translation>Успешно обновлено!</translation>
    </message>
    <message>
        <source>Failed to upgrade device firmware! Error - </source>
        <translation>Не удалось обновить прошивку устройства! Ошибка - </translation>
    </message>
    <message>
        <source>%1 of %2 devices upgraded.</source>
        <translation>Прошивка обновлена на %1 из %2 устройств.</translation>
    </message>
</context>
<context>
    <name>UploadApplicationDialog</name>
    <message>
        <source>Uppload application</source>
        <translation>Загрузка приложения</translation>
    </message>
    <message>
        <source>Select SSH auth method:</source>
        <translation>Выберите способ авторизации SSH:</translation>
    </message>
    <message>
        <source>SSH password</source>
        <translation>Пароль SSH</translation>
    </message>
    <message>
        <source>SSH key</source>
        <translation>Ключ SSH</translation>
    </message>
    <message>
        <source>SSH key path</source>
        <translation>Путь к ключу SSH</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>SSH key passphrase</source>
        <translation>Парольная фраза ключа SSH</translation>
    </message>
    <message>
        <source>No SSH auth</source>
        <translation>Без авторизации SSH</translation>
    </message>
    <message>
        <source>User</source>
        <translation>Пользователь</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Пароль</translation>
    </message>
    <message>
        <source>Upload file</source>
        <translation>Загрузить файл</translation>
    </message>
    <message>
        <source>Upload folder</source>
        <translation>Загрузить папку</translation>
    </message>
    <message>
        <source>Select SSH key</source>
        <translation>Выберите ключ SSH</translation>
    </message>
    <message>
        <source>Select application</source>
        <translation>Выберите приложение</translation>
    </message>
    <message>
        <source>Failed!</source>
        <translation>Ошибка!</translation>
    </message>
    <message>
        <source>Application file does not exists!</source>
        <translation>Файл приложения не существует!</translation>
    </message>
    <message>
        <source>Select folder with application files</source>
        <translation>Выберите папку с файлами приложения</translation>
    </message>
    <message>
        <source>Application folder does not exists!</source>
        <translation>Папка приложения не существует!</translation>
    </message>
    <message>
        <source>Uploaded!</source>
        <translation>Загружено!</translation>
    </message>
    <message>
        <source>Application uploaded successfully!</source>
        <translation>Приложение успешно загружено!</translation>
    </message>
    <message>
        <source>Failed to upload application! Error - </source>
        <translation>Не удалось загрузить приложение! Ошибка - </translation>
    </message>
</context>
<context>
    <name>aboutDialog</name>
    <message>
        <source>About Norvane Pathmere</source>
        <translation>О программе Norvane Pathmere</translation>
    </message>
    <message>
        <source>Norvane Pathmere</source>
        <translation>Norvane Pathmere</translation>
    </message>
    <message>
        <source>Version 1.0.0</source>
        <translation>Версия 1.0.0</translation>
    </message>
    <message>
        <source>© Norvane. Made by Norvane for its devices.</source>
        <translation>© Norvane. Программа Norvane для её устройств.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
</context>
<context>
    <name>loginDialog</name>
    <message>
        <source>Enter user name and password</source>
        <translation>Введите имя пользователя и пароль</translation>
    </message>
    <message>
        <source>User name</source>
        <translation>Имя пользователя</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Пароль</translation>
    </message>
</context>
<context>
    <name>resetDialog</name>
    <message>
        <source>Reset Password</source>
        <translation>Сброс пароля</translation>
    </message>
    <message>
        <source>Step1: Click Export to download the key request file (XML file). Send the XML file to our technical engineers.</source>
        <translation>Шаг 1: нажмите «Экспорт» и сохраните файл запроса ключа (XML). Отправьте его нашим специалистам.</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Экспорт</translation>
    </message>
    <message>
        <source>Step 2: Import the key file received from the technical engineer to reset the password for the device.</source>
        <translation>Шаг 2: импортируйте полученный файл ключа, чтобы сбросить пароль устройства.</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>New password:</source>
        <translation>Новый пароль:</translation>
    </message>
    <message>
        <source>Confirm password:</source>
        <translation>Подтвердите пароль:</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Сбросить</translation>
    </message>
</context>
<context>
    <name>snapshotDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Диалог</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
</context>
</TS>
