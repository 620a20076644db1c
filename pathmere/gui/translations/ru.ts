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
        <source>The password cannot be empty!</source>
        <translation>Пароль не может быть пустым!</translation>
    </message>
    <message>
        <source>Password mismatch!</source>
        <translation>Пароли не совпадают!</translation>
    </message>
    <message>
        <source>Password should contain more than 8 characters with at least two of lowercase, uppercase and numbers!</source>
        <translation>Пароль должен содержать не менее 8 символов и хотя бы два вида из строчных, прописных букв и цифр!</translation>
    </message>
    <message>
        <source>Failed!</source>
        <translation>Ошибка!</translation>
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
        <source>Not enough addresses in the subnet</source>
        <translation>В подсети недостаточно адресов</translation>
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
</TS>
